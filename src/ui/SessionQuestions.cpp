#include "ui/SessionQuestions.h"

#include "ui/FNickChange.h"
#include "ui/UiHelpers.h"

#include <QInputDialog>

namespace ombrel {

TSessionQuestions::TSessionQuestions(TNickChangeDialog& nickChangeDialog, QWidget* parent)
    : FNickChangeDialog(nickChangeDialog), FParent(parent)
{
}

WideString TSessionQuestions::AskNickChange(TIRCConnectServer& setting, const WideString& rejectedNick)
{
    return FNickChangeDialog.AskNickChange(setting, rejectedNick);
}

WideString TSessionQuestions::InputBox(const WideString& caption, const WideString& prompt,
                                       const WideString& defaultText)
{
    bool confirmed = false;
    const QString text = QInputDialog::getText(FParent, ToQString(caption), ToQString(prompt), QLineEdit::Normal,
                                               ToQString(defaultText), &confirmed);
    return confirmed ? ToWide(text) : defaultText;
}

} // namespace ombrel
