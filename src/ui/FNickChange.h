#pragma once
// The nick-collision rule dialog: asked when the nickname is taken and the server setting has no rule
// yet. Its choice becomes the setting's rule; the nickname it gives is tried next.
#include "settings/ZIRIRove.h"
#include "text/Strings.h"

#include <QDialog>

class QLineEdit;
class QRadioButton;

namespace ombrel {

class TIRCConnectServer;

class TNickChangeDialog : public QDialog {
    Q_OBJECT
public:
    explicit TNickChangeDialog(QWidget* parent = nullptr);

    WideString NickName() const;
    void SetNickName(const WideString& value);
    // sntHandleDialog, sntNumber or sntUnderBar; writing anything else chooses sntUnderBar.
    TSameNameType SameType() const;
    void SetSameType(TSameNameType value);

    // Modal; true when closed with "OK".
    bool Execute();
    // The nickname the chosen rule gives RejectedNick.
    WideString NickFor(const WideString& rejectedNick) const;
    // Runs the dialog for RejectedNick; on "OK" the rule goes into Setting and the new nickname follows
    // it, otherwise the rejected nickname comes back and Setting is left alone.
    WideString AskNickChange(TIRCConnectServer& setting, const WideString& rejectedNick);

private:
    QRadioButton* FHandleDialog;
    QRadioButton* FNumber;
    QRadioButton* FUnderBar;
    QLineEdit* FNickName;
};

} // namespace ombrel
