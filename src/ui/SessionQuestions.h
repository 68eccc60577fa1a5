#pragma once
// The questions a session asks the user, answered with the program's dialogs.
#include "sessions/SessionInterfaces.h"
#include "ui/OnFirstUse.h"

class QWidget;

namespace ombrel {

class TNickChangeDialog;

class TSessionQuestions : public ISessionQuestions {
public:
    // Parent owns the input boxes while they are shown; the rule dialog is made when first asked.
    TSessionQuestions(TOnFirstUse<TNickChangeDialog>& nickChangeDialog, QWidget* parent);

    // The rule dialog is shared by every session: while it is open for one, others are answered at once
    // with no confirmation.
    void AskNickChange(const WideString& rejectedNick, TNickContinuation then) override;
    void AskText(const WideString& caption, const WideString& prompt, const WideString& defaultText,
                 TNickContinuation then) override;
    // A modal text-input box for the user's own commands; cancelling returns DefaultText.
    WideString InputBox(const WideString& caption, const WideString& prompt, const WideString& defaultText);

private:
    TOnFirstUse<TNickChangeDialog>& FNickChangeDialog;
    QWidget* FParent;
};

} // namespace ombrel
