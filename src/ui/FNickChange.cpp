/*
 * Asks how to go on when a nickname is already taken, and turns the answer into the next name to
 * try. AskNickChange is the way through: it shows the rejected name, runs the dialog, stores the
 * chosen rule in the server entry and returns the name from NickFor. The rule lives only in the
 * three radio buttons, which SameType and SetSameType translate to and from TSameNameType.
 */
#include "ui/FNickChange.h"

#include "settings/CConnect.h"
#include "ui/UiHelpers.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace ombrel {

namespace {

QRadioButton* AddChoice(QVBoxLayout* layout, const QString& caption, const QString& description, const char* objectName)
{
    auto* choice = new QRadioButton(caption);
    choice->setObjectName(QLatin1String(objectName));
    // Adding the button to the layout makes it a child of the dialog. Radio buttons with the same
    // parent exclude one another, which is why no button group is needed and SameType can test
    // them in turn.
    layout->addWidget(choice);
    auto* note = new QLabel(description);
    note->setContentsMargins(24, 0, 0, 0);
    layout->addWidget(note);
    return choice;
}

} // namespace

TNickChangeDialog::TNickChangeDialog(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("ニックネーム変更の設定"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("あなたの設定したニックネームは、すでに他の人が使っています。")));
    layout->addWidget(new QLabel(QStringLiteral("IRCでは、他の人と同じニックネームは使用できません。")));
    layout->addWidget(
        new QLabel(QStringLiteral("衝突が起きた時のために、ニックネームを変更するルールを設定してください。")));
    FHandleDialog = AddChoice(layout, QStringLiteral("名前変更ダイアログを開く"),
                              QStringLiteral("名前の変更ダイアログを開き、自由に名前を設定します。"), "HandleDialog");
    auto* nickRow = new QHBoxLayout;
    nickRow->setContentsMargins(24, 0, 0, 0);
    nickRow->addWidget(new QLabel(QStringLiteral("今回の名前：")));
    FNickName = new QLineEdit;
    FNickName->setObjectName(QStringLiteral("NickName"));
    nickRow->addWidget(FNickName);
    layout->addLayout(nickRow);
    FNumber = AddChoice(layout, QStringLiteral("名前の後ろに数字を付ける"),
                        QStringLiteral("名前の後ろに、1から始まる数字をつけます。"), "Number");
    FUnderBar = AddChoice(layout, QStringLiteral("名前の後ろに_を付ける"), QStringLiteral("名前の後ろに_を付けます。"),
                          "UnderBar");
    // One rule is chosen from the start, so SameType has a definite answer even if the user
    // touches nothing.
    FUnderBar->setChecked(true);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    QPushButton* ok = AddButton(buttons, QStringLiteral("OK"), "OK");
    ok->setDefault(true);
    layout->addLayout(buttons);
    // There is no cancel button; closing the window or pressing Escape rejects the dialog.
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

WideString TNickChangeDialog::NickName() const
{
    return ToWide(FNickName->text());
}

void TNickChangeDialog::SetNickName(const WideString& value)
{
    FNickName->setText(ToQString(value));
}

TSameNameType TNickChangeDialog::SameType() const
{
    if (FHandleDialog->isChecked())
        return TSameNameType::sntHandleDialog;
    if (FNumber->isChecked())
        return TSameNameType::sntNumber;
    // Stands for the third button, as one of the three is checked at any time.
    return TSameNameType::sntUnderBar;
}

void TNickChangeDialog::SetSameType(TSameNameType value)
{
    switch (value) {
    case TSameNameType::sntHandleDialog:
        FHandleDialog->setChecked(true);
        break;
    case TSameNameType::sntNumber:
        FNumber->setChecked(true);
        break;
    // Any other value falls back to the underscore rule, in line with SameType.
    default:
        FUnderBar->setChecked(true);
        break;
    }
}

bool TNickChangeDialog::Execute()
{
    return exec() == QDialog::Accepted;
}

WideString TNickChangeDialog::AskNickChange(TIRCConnectServer& setting, const WideString& rejectedNick)
{
    SetNickName(rejectedNick);
    // On a rejected dialog the setting keeps its old rule and the same nick comes back, so a
    // caller can tell by comparing.
    if (!Execute())
        return rejectedNick;
    setting.SetSameNameType(SameType());
    return NickFor(rejectedNick);
}

WideString TNickChangeDialog::NickFor(const WideString& rejectedNick) const
{
    switch (SameType()) {
    case TSameNameType::sntHandleDialog:
        // The only rule that reads the edit field. The others build on the rejected nick, so text
        // typed there has no effect on them.
        return NickName();
    case TSameNameType::sntNumber:
        return rejectedNick + u"0";
    default:
        // "taro" becomes "taro_", and if that is rejected in turn, "taro__".
        return rejectedNick + u"_";
    }
}

} // namespace ombrel
