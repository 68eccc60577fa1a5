#pragma once
// The questions a session asks the user, answered with the program's dialogs.
#include "sessions/SessionInterfaces.h"

class QWidget;

namespace ombrel {

class TNickChangeDialog;

class TSessionQuestions : public ISessionQuestions {
public:
    // Parent owns the input boxes while they are shown.
    TSessionQuestions(TNickChangeDialog& nickChangeDialog, QWidget* parent);

    WideString AskNickChange(TIRCConnectServer& setting, const WideString& rejectedNick) override;
    WideString InputBox(const WideString& caption, const WideString& prompt, const WideString& defaultText) override;

private:
    TNickChangeDialog& FNickChangeDialog;
    QWidget* FParent;
};

} // namespace ombrel
