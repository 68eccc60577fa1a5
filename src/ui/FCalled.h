#pragma once
// The call window: the last ten calls, newest first; "アクティブにする" jumps to the selected one.
#include "text/Strings.h"

#include <QDialog>
#include <functional>

class QTreeWidget;

namespace ombrel {

class TCalledForm : public QDialog {
    Q_OBJECT
public:
    static constexpr int MaxCalls = 10;

    explicit TCalledForm(QWidget* parent = nullptr);

    // A row at the top (the oldest beyond ten drops out), focused, and the window shown without waiting.
    void AddCall(int serverID, const WideString& serverName, const WideString& channel, const WideString& nick);

    // Of the selected row: empty, -1 and empty without a selection.
    WideString ServerName() const;
    int ServerID() const;
    WideString Channel() const;

    std::function<void(TCalledForm* sender)> OnPushActive;

    QTreeWidget* List() const { return FList; }

private:
    void ActivateClick();

    QTreeWidget* FList;
};

} // namespace ombrel
