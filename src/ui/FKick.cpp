/*
 * Asks for a member to kick and a reason, holding both in the dialog's own widgets rather than in
 * separate fields. The caller sets the server, channel, member list and reason first, then calls
 * Execute, and reads KickUser and Reason once it returns true. Setters and getters convert between
 * WideString and Qt text on the way, so a getter gives back what the widget shows at that moment.
 */
#include "ui/FKick.h"

#include "ui/UiHelpers.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace ombrel {

TKickDialog::TKickDialog(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("参加者の蹴りだし"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    FServerName = NewPlainLabel();
    FServerName->setObjectName(QStringLiteral("ServerName"));
    form->addRow(QStringLiteral("サーバー"), FServerName);
    FChannel = NewPlainLabel();
    FChannel->setObjectName(QStringLiteral("Channel"));
    form->addRow(QStringLiteral("チャンネル"), FChannel);
    FUsers = new QComboBox;
    FUsers->setObjectName(QStringLiteral("KickUser"));
    form->addRow(QStringLiteral("蹴る人"), FUsers);
    FReason = new QLineEdit;
    FReason->setObjectName(QStringLiteral("Reason"));
    FReason->setMinimumWidth(240);
    form->addRow(QStringLiteral("メッセージ"), FReason);
    layout->addLayout(form);
    const TDialogButtons buttons =
        AddDialogButtons(layout, QStringLiteral("蹴りだす"), "Kick", QStringLiteral("キャンセル"), "Cancel");
    connect(buttons.Confirm, &QPushButton::clicked, this, &QDialog::accept);
    connect(buttons.Cancel, &QPushButton::clicked, this, &QDialog::reject);
}

std::vector<WideString> TKickDialog::KickableUsers() const
{
    return Choices(FUsers);
}

void TKickDialog::SetKickableUsers(const std::vector<WideString>& value)
{
    FillChoices(FUsers, value);
}

WideString TKickDialog::ServerName() const
{
    return ToWide(FServerName->text());
}

void TKickDialog::SetServerName(const WideString& value)
{
    FServerName->setText(ToQString(value));
}

WideString TKickDialog::Channel() const
{
    return ToWide(FChannel->text());
}

void TKickDialog::SetChannel(const WideString& value)
{
    FChannel->setText(ToQString(value));
}

WideString TKickDialog::KickUser() const
{
    // Empty when the list holds no members, since the box then has no current entry.
    return ToWide(FUsers->currentText());
}

WideString TKickDialog::Reason() const
{
    return ToWide(FReason->text());
}

void TKickDialog::SetReason(const WideString& value)
{
    FReason->setText(ToQString(value));
}

bool TKickDialog::Execute()
{
    // Drops the choice left from an earlier run. With no members the index is -1, meaning no
    // entry. The reason is not reset here, so text from the last run stays until SetReason
    // replaces it.
    FUsers->setCurrentIndex(FUsers->count() > 0 ? 0 : -1);
    return exec() == QDialog::Accepted;
}

} // namespace ombrel
