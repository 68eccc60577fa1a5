/*
 * Builds a small modal dialog with one heading, one line of input and two buttons. The widgets
 * hold all its state: the setters write text into them and the getters read it back, so a value
 * set before Execute can be read again, edited, after it returns. Closing with the cancel button
 * does not clear the message, so the caller goes by Execute's answer.
 */
#include "ui/FQuitMessage.h"

#include "ui/UiHelpers.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace ombrel {

namespace {

const QString HeadingSuffix = QStringLiteral("から退出します。");

} // namespace

TQuitMessageForm::TQuitMessageForm(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("退出メッセージの確認"));
    auto* layout = new QVBoxLayout(this);
    FHeading = NewPlainLabel(HeadingSuffix);
    FHeading->setObjectName(QStringLiteral("Heading"));
    layout->addWidget(FHeading);
    layout->addWidget(new QLabel(QStringLiteral("退出時のメッセージ：")));
    FMessage = new QLineEdit;
    FMessage->setObjectName(QStringLiteral("QuitMessage"));
    FMessage->setMinimumWidth(320);
    layout->addWidget(FMessage);
    const TDialogButtons buttons =
        AddDialogButtons(layout, QStringLiteral("抜ける(&Q)"), "Quit", QStringLiteral("やめる(&C)"), "Cancel");
    connect(buttons.Confirm, &QPushButton::clicked, this, &QDialog::accept);
    connect(buttons.Cancel, &QPushButton::clicked, this, &QDialog::reject);
}

WideString TQuitMessageForm::QuitDest() const
{
    QString heading = FHeading->text();
    // Only one suffix comes off, undoing just what SetQuitDest added: "#abcから退出します。" gives "#abc".
    // Before SetQuitDest has run the heading is the suffix alone, and the answer is empty.
    if (heading.endsWith(HeadingSuffix))
        heading.chop(HeadingSuffix.size());
    return ToWide(heading);
}

void TQuitMessageForm::SetQuitDest(const WideString& value)
{
    FHeading->setText(ToQString(value) + HeadingSuffix);
}

WideString TQuitMessageForm::QuitMessage() const
{
    return ToWide(FMessage->text());
}

void TQuitMessageForm::SetQuitMessage(const WideString& value)
{
    FMessage->setText(ToQString(value));
}

bool TQuitMessageForm::Execute()
{
    return exec() == QDialog::Accepted;
}

} // namespace ombrel
