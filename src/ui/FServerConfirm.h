#pragma once
// Edits one saved server on five pages: connection, after connection, channels, alternative servers,
// encryption and login.
// Works on its own copy (Result); the caller copies Result back after true.
#include "settings/ServerSettingRules.h"

#include <QDialog>
#include <memory>
#include <vector>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QTreeWidget;

namespace ombrel {

class TTopicModeDialog;

class TServerSetupForm : public QDialog {
    Q_OBJECT
public:
    // ChannelDialog edits the channel rows; not owned.
    explicit TServerSetupForm(TTopicModeDialog* channelDialog, QWidget* parent = nullptr);
    ~TServerSetupForm() override;

    const TIRCConnectServer& Result() const { return *FResult; }
    // Copies the setting in (null: an empty one) and fills the controls from it.
    void SetResult(const TIRCConnectServer* value);
    bool CanChangeName() const;
    void SetCanChangeName(bool value);

    // From the first page; on "OK" copies the controls into Result and answers true.
    bool Execute();

private:
    QWidget* NewConnectPage();
    QWidget* NewAfterConnectPage();
    QWidget* NewChannelPage();
    QWidget* NewServerPage();
    QWidget* NewSecurityPage();
    void TlsToggled(bool checked);

    void FillControls();
    void ApplyControls();
    void SetSameNameType(TSameNameType type);
    TSameNameType ChosenSameNameType() const;

    void ShowChannelRows(int selected);
    int SelectedChannelRow() const;
    void PrepareChannelDialog();
    void AddChannel();
    void EditChannel();
    void DeleteChannel();
    void MoveChannel(TMoveDirection direction);
    void UpdateChannelButtons();

    void ShowServerRows(int selected);
    int SelectedServerRow() const;
    TServerAddress TypedServer() const;
    void ServerRowChosen();
    void AddServerRow();
    void ReplaceServerRow();
    void DeleteServerRow();
    void MoveServerRow(TMoveDirection direction);
    void UpdateServerButtons();

    TTopicModeDialog* FChannelDialog;
    std::unique_ptr<TIRCConnectServer> FResult;
    // The rows carry whole channels, so what the columns do not show (key, masks, code page) survives.
    std::vector<TIRCConnectChannel> FChannels;
    std::vector<TServerAddress> FServers;

    QTabWidget* FPages;
    QLineEdit* FName;
    QComboBox* FServer;
    QSpinBox* FPort;
    QCheckBox* FUsePassword;
    QLineEdit* FPassword;
    QLineEdit* FHandle;
    QLineEdit* FHandle9;
    QButtonGroup* FSameName;
    QLineEdit* FRealName;
    QLineEdit* FUserName;
    QCheckBox* FUseTLS;
    QLineEdit* FClientCertificate;
    QLineEdit* FTrustedFingerprint;
    QComboBox* FSaslMechanism;
    QLineEdit* FSaslAccount;
    QLineEdit* FSaslPassword;
    QCheckBox* FSaslFailDisconnect;
    QCheckBox* FUseUTF8;
    QCheckBox* FAutoConnect;
    QLineEdit* FOutMessage;
    QCheckBox* FHiddenMode;
    QPlainTextEdit* FLoginCommand;
    QTreeWidget* FChannelRows;
    QPushButton* FEditChannel;
    QPushButton* FDeleteChannel;
    QPushButton* FChannelUp;
    QPushButton* FChannelDown;
    QTreeWidget* FServerRows;
    QLineEdit* FAltHost;
    QSpinBox* FAltPort;
    QPushButton* FReplaceServer;
    QPushButton* FAddServer;
    QPushButton* FDeleteServer;
    QPushButton* FServerUp;
    QPushButton* FServerDown;
};

} // namespace ombrel
