/*
 * Builds a modal dialog with two editable drop-downs, one for the person and one for the channel.
 * The caller fills the choices, may preset the texts, runs Execute and then reads the texts back.
 * The dialog sends no invitation itself, and its only state is what the two boxes hold.
 */
#include "ui/FInvite.h"

#include "ui/UiHelpers.h"

#include <QComboBox>
#include <QCompleter>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace ombrel {

namespace {

// An editable drop-down whose choices pop up while typing.
QComboBox* AddChoiceGroup(QVBoxLayout* layout, const QString& title, const char* objectName)
{
    auto* group = new QGroupBox(title);
    auto* box = new QComboBox;
    box->setObjectName(QLatin1String(objectName));
    // A combo box has a completer only once it is editable, so this must come before the
    // completer() calls below, which would otherwise return null.
    box->setEditable(true);
    // Pressing Enter on unlisted text does not add it, so the list keeps just the choices the
    // caller set.
    box->setInsertPolicy(QComboBox::NoInsert);
    box->completer()->setCompletionMode(QCompleter::PopupCompletion);
    box->completer()->setCaseSensitivity(Qt::CaseInsensitive);
    box->setMinimumWidth(240);
    (new QVBoxLayout(group))->addWidget(box);
    layout->addWidget(group);
    return box;
}

} // namespace

TInviteForm::TInviteForm(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("チャンネルへの呼び出し"));
    auto* layout = new QVBoxLayout(this);
    FName = AddChoiceGroup(layout, QStringLiteral("招待したい人"), "InviteName");
    FChannel = AddChoiceGroup(layout, QStringLiteral("呼びたいチャンネル"), "InviteChannel");
    const TDialogButtons buttons =
        AddDialogButtons(layout, QStringLiteral("呼び出す！"), "Invite", QStringLiteral("キャンセル"), "Cancel");
    connect(buttons.Confirm, &QPushButton::clicked, this, &QDialog::accept);
    connect(buttons.Cancel, &QPushButton::clicked, this, &QDialog::reject);
}

std::vector<WideString> TInviteForm::Names() const
{
    return Choices(FName);
}

void TInviteForm::SetNames(const std::vector<WideString>& value)
{
    FillChoices(FName, value);
}

std::vector<WideString> TInviteForm::Channels() const
{
    return Choices(FChannel);
}

void TInviteForm::SetChannels(const std::vector<WideString>& value)
{
    FillChoices(FChannel, value);
}

WideString TInviteForm::InviteName() const
{
    return ToWide(FName->currentText());
}

void TInviteForm::SetInviteName(const WideString& value)
{
    // Changes the edit line but not the current entry, so a name that is not among the choices is
    // shown as well.
    FName->setEditText(ToQString(value));
}

WideString TInviteForm::InviteChannel() const
{
    return ToWide(FChannel->currentText());
}

void TInviteForm::SetInviteChannel(const WideString& value)
{
    FChannel->setEditText(ToQString(value));
}

bool TInviteForm::Execute()
{
    // Escape and the window's close button count as a rejection, so they return false too.
    return exec() == QDialog::Accepted;
}

} // namespace ombrel
