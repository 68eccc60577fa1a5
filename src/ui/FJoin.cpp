/*
 * Builds the modal join dialog and translates between its widgets and the values the caller works
 * with. The caller runs Prepare to list the usable servers, presets values through the setters,
 * calls Execute and reads the getters; the joining itself is left to the caller. Each server entry
 * carries its index in the settings, which is what ties a choice back to a server.
 */
#include "ui/FJoin.h"

#include "irc/ZavAVEText.h"
#include "sessions/TOmbrelChatServerList.h"
#include "settings/CConnect.h"
#include "ui/ChannelChoices.h"
#include "ui/NamedWidget.h"
#include "ui/UiHelpers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace ombrel {

TJoinDialog::TJoinDialog(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("入るチャンネルの設定"));
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    grid->addWidget(NewNamed<QLabel>("Label1", QStringLiteral("設定")), 0, 0);
    FServers = NewNamed<QComboBox>("ComboBox1");
    grid->addWidget(FServers, 0, 1, 1, 2);
    grid->addWidget(NewNamed<QLabel>("Label2", QStringLiteral("チャンネル")), 1, 0);
    FPrefix = NewNamed<QLabel>("Label3", QStringLiteral("#"));
    grid->addWidget(FPrefix, 1, 1);
    FChannel = NewNamed<QLineEdit>("Edit1");
    FChannel->setMinimumWidth(200);
    grid->addWidget(FChannel, 1, 2);
    FUseKey = NewNamed<QCheckBox>("CheckBox1", QStringLiteral("パスワード"));
    grid->addWidget(FUseKey, 2, 0);
    FKey = NewNamed<QLineEdit>("Edit2");
    // Matches the unticked box: toggled fires only on a change, so the starting state has to be
    // set by hand. The same goes for hiding FCodes below.
    FKey->setEnabled(false);
    grid->addWidget(FKey, 2, 1, 1, 2);
    FChooseCode = NewNamed<QCheckBox>("CheckBox2", QStringLiteral("文字コード"));
    grid->addWidget(FChooseCode, 3, 0);
    FCodes = NewNamed<QComboBox>("ComboBox2");
    FillCodePageChoices(FCodes, QStringLiteral("自動的に決める"));
    FCodes->setVisible(false);
    grid->addWidget(FCodes, 3, 1, 1, 2);
    grid->setColumnStretch(2, 1);
    layout->addLayout(grid);
    const TDialogButtons buttons =
        AddDialogButtons(layout, QStringLiteral("繋ぐ(&C)"), "Button1", QStringLiteral("やめる(&S)"), "Button2");

    FollowChannelPrefix(FChannel, FPrefix);
    connect(FUseKey, &QCheckBox::toggled, FKey, &QWidget::setEnabled);
    connect(FChooseCode, &QCheckBox::toggled, FCodes, &QWidget::setVisible);
    connect(buttons.Confirm, &QPushButton::clicked, this, &QDialog::accept);
    connect(buttons.Cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TJoinDialog::Prepare(const TIRCConnectServerList& serverSettings, const TOmbrelChatServerList& sessions)
{
    // The settings and the sessions are matched by index. The count is checked first, so a server
    // without a session is left out instead of being looked up past the end.
    Prepare(serverSettings,
            [&sessions](int index) { return index < sessions.Count() && sessions.Items(index)->IsReady(); });
}

void TJoinDialog::Prepare(const TIRCConnectServerList& serverSettings,
                          const std::function<bool(int serverIndex)>& isReady)
{
    FServers->clear();
    for (int i = 0; i < serverSettings.Count(); ++i)
        FServers->addItem(ToQString(FromHostBytes(serverSettings.Items(i)->Name())), i);
    // Runs from the last entry to the first, so a removal does not shift the entries still to be
    // checked. With servers 0, 1 and 2 and only 1 not ready, the entries left carry 0 and 2.
    for (int entry = FServers->count() - 1; entry >= 0; --entry) {
        if (!isReady(FServers->itemData(entry).toInt()))
            FServers->removeItem(entry);
    }
}

int TJoinDialog::ServerID() const
{
    // The entry's position can differ from the server index once Prepare has removed entries, so
    // the stored index is returned.
    return FServers->currentIndex() < 0 ? -1 : FServers->currentData().toInt();
}

void TJoinDialog::SetServerID(int value)
{
    // Needs the list from Prepare. A server that is not listed gives -1 from findData, which
    // clears the selection, and ServerID then returns -1.
    FServers->setCurrentIndex(FServers->findData(value));
}

WideString TJoinDialog::Channel() const
{
    return ToWide(FPrefix->text() + FChannel->text());
}

void TJoinDialog::SetChannel(const WideString& value)
{
    FChannel->setText(ToQString(value));
}

WideString TJoinDialog::Password() const
{
    // A key typed before the box was unticked stays in the field but is not returned.
    return FUseKey->isChecked() ? ToWide(FKey->text()) : WideString();
}

void TJoinDialog::SetPassword(const WideString& value)
{
    FUseKey->setChecked(!value.empty());
    FKey->setText(ToQString(value));
}

bool TJoinDialog::DefaultCode() const
{
    return !FChooseCode->isChecked();
}

void TJoinDialog::SetDefaultCode(bool value)
{
    FChooseCode->setChecked(!value);
}

int TJoinDialog::Code() const
{
    // Reads the list even while it is hidden, so check DefaultCode first to know whether this
    // choice applies.
    return ChosenCodePage(FCodes);
}

bool TJoinDialog::Execute()
{
    return exec() == QDialog::Accepted;
}

} // namespace ombrel
