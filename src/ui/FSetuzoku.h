#pragma once
// The first-run setup wizard: leads a newcomer to a saved server setting, or adds the channels of a
// channel-list file to a setting of the same network. The caller sets Source, runs Execute and, after
// true, reads SettingIndex, MessageCh and Messages.
#include "settings/DataFolders.h"
#include "settings/FSetuzokuRules.h"

#include <QDialog>
#include <string>
#include <vector>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QStackedWidget;
class QTreeWidget;
class QVBoxLayout;

namespace ombrel {

class TIRCConnectServerList;

class TStartConnectForm : public QDialog {
    Q_OBJECT
public:
    // Reads the server lists of ServerListFolder (the shipped Servers/ folder unless told otherwise).
    explicit TStartConnectForm(QWidget* parent = nullptr, const std::string& serverListFolder = GetServerListFolder());
    // With the server lists read before (at start, while the wizard itself is made on first use).
    TStartConnectForm(QWidget* parent, std::vector<TServerGroup> groups);

    // The channel destination a channel file named; setting it changes the heading.
    const WideString& DestName() const { return FDestName; }
    void SetDestName(const WideString& value);
    // Read and extended, not owned.
    TIRCConnectServerList* Source() const { return FSource; }
    void SetSource(TIRCConnectServerList* value) { FSource = value; }
    bool SoonConnect() const { return false; }
    const AnsiString& MessageCh() const { return FMessageCh; }
    const AnsiString& Messages() const { return FMessages; }
    // The setting produced or extended; -1 when none.
    int SettingIndex() const { return FSettingIndex; }

    void Reset();
    // False (and nothing changes) when the file does not exist; else true when a host is now set.
    bool LoadChannelFile(const std::string& fileName, bool loadChannels);
    // From the first page; on "OK" applies the result to Source and answers true.
    bool Execute();

    TSetupPage CurrentPage() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildPages();
    QWidget* NewPage(TSetupPage page, const QString& caption, QVBoxLayout*& layout);
    void BuildFirstPage();
    void BuildAlreadyConnected();
    void BuildDoukiChannel();
    void BuildNameOpt();
    void BuildSystemNameTab();
    void BuildNickNameTab();
    void BuildOsusumeTab();
    void BuildServerOpt();
    void BuildChannelOpt();
    void BuildSetteiNameTab();
    void BuildEndSetting();

    void ShowPage(TSetupPage page);
    void GoNext();
    void GoBack();
    void UpdateButtons();
    TSetupFlow Flow() const;
    TSetupEntries Entries() const;

    void SelectGroup(int group);
    void RefillHosts();
    void ChooseNewSetting();
    void FindMatches();
    int SelectedTreeSetting() const;

    std::vector<TSetupChannel> ChannelEntries() const;
    void SetChannelEntries(const std::vector<TSetupChannel>& channels);
    void AddChannel();
    void DeleteChannel();
    void UpdateSettingNameStatus();
    void FillSettingName();

    void ApplyResult();
    void CreateSetting();

    std::vector<TServerGroup> FGroups;
    WideString FDestName;
    TIRCConnectServerList* FSource = nullptr;
    AnsiString FMessageCh;
    AnsiString FMessages;
    int FSettingIndex = -1;
    int FSyncIndex = -1;
    std::vector<int> FMatches;

    QLabel* FHeading;
    QStackedWidget* FPages;
    QPushButton* FNext;
    QPushButton* FBack;
    QListWidget* FSyncList;
    QTreeWidget* FSyncTree;
    QLineEdit* FFullName;
    QLineEdit* FFullNick;
    QLabel* FFullNickProblem;
    QLabel* FNickProblem;
    QPushButton* FSameAsName;
    QLineEdit* FHandleName;
    QLineEdit* FNickName;
    QLineEdit* FNick9;
    QRadioButton* FRecommended;
    QComboBox* FGroupBox;
    QComboBox* FHostBox;
    QSpinBox* FPort;
    QCheckBox* FUseTLS;
    QCheckBox* FUseUTF8;
    QListWidget* FChannels;
    QLineEdit* FAddChannel;
    QLineEdit* FSettingName;
    QLabel* FSettingNameStatus;
    QCheckBox* FAutoConnect;
};

} // namespace ombrel
