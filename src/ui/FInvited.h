#pragma once
// The invitations received, newest first; "入る！" joins the selected one.
#include "records/ListClone.h"
#include "text/Strings.h"

#include <QDialog>
#include <functional>

class QTreeWidget;

namespace ombrel {

class TInvitedForm : public QDialog {
    Q_OBJECT
public:
    explicit TInvitedForm(QWidget* parent = nullptr);

    // Inserts the invitation as the top row, selects it and shows the window without waiting.
    void AddInvitation(const WideString& serverName, const WideString& nick, int codePage, const WideString& channel);

    // Of the selected row: empty, empty and -1 without a selection.
    WideString ServerName() const;
    WideString Channel() const;
    int Code() const;

    std::function<void(TInvitedForm* sender)> OnAcceptInvite;

private:
    void AcceptClick();

    QTreeWidget* FList;
    TNumericList FCodes; // the code page of each row, in row order
};

} // namespace ombrel
