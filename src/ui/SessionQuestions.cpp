/*
 * Puts a session's questions to the user and passes the answers back. AskNickChange and AskText
 * open non-modal windows and return; their continuation gets the answer when the window finishes.
 * InputBox instead blocks until its box is closed. AskNickChange reuses one dialog, while AskText
 * makes a box for each question.
 */
#include "ui/SessionQuestions.h"

#include "ui/FNickChange.h"
#include "ui/UiHelpers.h"

#include <QInputDialog>

namespace ombrel {

TSessionQuestions::TSessionQuestions(TOnFirstUse<TNickChangeDialog>& nickChangeDialog, QWidget* parent)
    : FNickChangeDialog(nickChangeDialog), FParent(parent)
{
}

void TSessionQuestions::AskNickChange(const WideString& rejectedNick, TNickContinuation then)
{
    TNickChangeDialog& dialog = FNickChangeDialog.Get();
    if (dialog.isVisible()) {
        // Here the continuation runs before AskNickChange returns, so the caller must be ready for
        // an immediate answer.
        then(TNickAnswer());
        return;
    }
    dialog.SetNickName(rejectedNick);
    // The dialog outlives the question, so the connection is single-shot; otherwise the next
    // finish would answer this question again. The nick is captured by value because the argument
    // may be gone by then.
    QObject::connect(
        &dialog, &QDialog::finished, &dialog,
        [&dialog, rejectedNick, then = std::move(then)](int result) {
            if (result != QDialog::Accepted) {
                then(TNickAnswer());
                return;
            }
            then({true, dialog.SameType(), dialog.NickFor(rejectedNick)});
        },
        Qt::SingleShotConnection);
    dialog.setModal(false);
    dialog.show();
}

void TSessionQuestions::AskText(const WideString& caption, const WideString& prompt, const WideString& defaultText,
                                TNickContinuation then)
{
    auto* box = new QInputDialog(FParent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowTitle(ToQString(caption));
    box->setLabelText(ToQString(prompt));
    box->setTextValue(ToQString(defaultText));
    QObject::connect(box, &QDialog::finished, box, [box, then = std::move(then)](int result) {
        TNickAnswer answer;
        answer.Confirmed = result == QDialog::Accepted;
        // The text is passed on even after a cancel, so the receiver has to look at Confirmed
        // first.
        answer.Nick = ToWide(box->textValue());
        then(answer);
    });
    box->setModal(false);
    box->show();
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
