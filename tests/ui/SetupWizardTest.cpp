// The setup wizard: its page flow, the settings it creates or extends, channel-list files and the scan
// of a folder for them.
#include "DialogDriver.h"
#include "irc/ZavAVEText.h"
#include "settings/CConnect.h"
#include "settings/ChannelLists.h"
#include "settings/IniFile.h"
#include "ui/AnsiText.h"
#include "ui/FSetuzoku.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <cstdlib>
#include <fstream>

using namespace ombrel;
using namespace ombrel::test;

// Lets the page enum travel through a QVariant, which the PageFlow table needs for its page, next
// and back columns.
Q_DECLARE_METATYPE(TSetupPage)

namespace {

// The path ends in a slash, so callers append a subfolder such as "Servers/" directly.
std::string Fixtures()
{
    return std::string(std::getenv("OMBREL_TEST_DATA")) + "/";
}

std::string WriteFile(const QTemporaryDir& dir, const std::string& name, const std::string& text)
{
    const std::string path = dir.path().toStdString() + "/" + name;
    // Binary mode keeps the bytes and line ends as given. The stream is a temporary that closes at
    // the end of this statement, so the file is complete when the path is returned. A file of the
    // same name is overwritten.
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

// The channel file shared by several tests. Its server belongs to the IRCnet group of the fixture
// lists, and its two channels differ in AutoConnect, so tests can tell whether the flag is taken
// from the file.
const std::string kLobbyFile = "[Dest]\nName=ロビー\nServer=irc.ircnet.ne.jp\nPort=6667\n"
                               "[Channels]\nCount=2\nName.1=#lobby\nAutoConnect.1=1\nName.2=#new\nAutoConnect.2=0\n"
                               "[Start]\nChannel=#lobby\nMessage=こんにちは\n";

// The stacked widget's pages carry object names that match the enumerators of TSetupPage, so the
// page lists in the tests read like the flow itself.
QString PageName(const TStartConnectForm& wizard)
{
    return wizard.findChild<QStackedWidget*>()->currentWidget()->objectName();
}

// Works on labels. The text of an edit field has to be fetched through Find with QLineEdit
// instead.
QString Text(const TStartConnectForm& wizard, const char* name)
{
    return Find<QLabel>(&wizard, name)->text();
}

QStringList Items(const QListWidget* list)
{
    QStringList items;
    for (int i = 0; i < list->count(); ++i)
        items << list->item(i)->text();
    return items;
}

// The channels get nothing but a name. The returned server is the one inside the list, so a caller
// can go on setting it up there.
TIRCConnectServer* AddSetting(TIRCConnectServerList& list, const AnsiString& name, const AnsiString& host,
                              const std::vector<AnsiString>& channels = {})
{
    TIRCConnectServer* server = list.Add();
    server->SetName(name);
    server->SetServer(host);
    for (const AnsiString& channel : channels)
        server->Add()->SetName(channel);
    return server;
}

std::vector<AnsiString> ChannelNames(const TIRCConnectServer& server)
{
    std::vector<AnsiString> names;
    for (int i = 0; i < server.Count(); ++i)
        names.push_back(server.Items(i)->Name());
    return names;
}

// Runs the wizard with User acting on it; whatever User leaves open is cancelled.
bool Run(TStartConnectForm& wizard, const std::function<void()>& user)
{
    // Because an open wizard is cancelled, a result of true shows that the steps in User really
    // went through to the end and finished it with its own button.
    return RunModal(wizard, TLeftOpen::Reject, user);
}

// Clicks the next or the back button and records the page it leads to.
void Move(TStartConnectForm& wizard, const char* button, QStringList& pages)
{
    Click(&wizard, button);
    // The next button on the last page and the cancel button on the first one close the wizard,
    // and then there is no page to record. Two steps from the setting-name page therefore add a
    // single entry, "EndSetting".
    if (wizard.isVisible())
        pages << PageName(wizard);
}

// Times counts clicks, not pages: the click that finishes the wizard is included but adds no entry
// to pages.
void Next(TStartConnectForm& wizard, QStringList& pages, int times = 1)
{
    for (int i = 0; i < times; ++i)
        Move(wizard, "Button1", pages);
}

void Back(TStartConnectForm& wizard, QStringList& pages)
{
    Move(wizard, "Button2", pages);
}

// A wizard on the fixture server lists, extending Source.
struct TWizardFixture {
    QTemporaryDir Dir;
    // Declared before Wizard, which keeps a pointer to it, so that the list is destroyed after the
    // wizard. Dir removes its folder when the fixture goes, so the channel file lasts as long as
    // the wizard.
    TIRCConnectServerList Source;
    TStartConnectForm Wizard{nullptr, Fixtures() + "Servers/"};

    TWizardFixture() { Wizard.SetSource(&Source); }
    // Uses one fixed file name, so a second call in the same test would overwrite the first file.
    // Returns what the wizard says about the load.
    bool LoadChannelFile(const std::string& text)
    {
        return Wizard.LoadChannelFile(WriteFile(Dir, "test.ochannel", text), true);
    }
};

} // namespace

// Some of these tests call plain functions such as IsValidNick or NextSetupPage, others work on
// the wizard's widgets without showing it, and the rest run it as a modal dialog. In those runs
// the callback just clicks and notes values, and the checks follow after Run, since a failed check
// inside the callback would not end the test.
class SetupWizardTest : public QObject {
    Q_OBJECT
private slots:
    void ValidNicks_data();
    void ValidNicks();
    void PageFlow_data();
    void PageFlow();
    void NewSettingNames_data();
    void NewSettingNames();
    void ValidHandleSkipsNicknamePage();
    void TlsBoxSetsItsPort();
    void JapaneseHandleLeadsToNicknamePage();
    void OtherServerChannelCodePagesAndEnter();
    void RecommendedPathNumbersTheName_data();
    void RecommendedPathNumbersTheName();
    void ChannelFileServerInNoList();
    void SyncWithOneSetting();
    void SyncWithSeveralSettings();
    void NewSettingInsteadOfSync();
    void CancelLeavesTheListUntouched();
    void ServerLists();
    void GroupChoiceRefillsTheHosts();
    void ChannelFileFromOutside();
    void MissingChannelFile();
    void ScanChannelListsSkipsRemembered();
    void SkipListInSettings();
};

void SetupWizardTest::ValidNicks_data()
{
    QTest::addColumn<QString>("nick");
    QTest::addColumn<bool>("valid");
    QTest::newRow("letters") << "taro" << true;
    // This row and the next fix the length limit: 15 characters pass and 16 do not.
    QTest::newRow("15 characters") << "taro_1234567890" << true;
    QTest::newRow("16 characters") << "taro_12345678901" << false;
    // A backtick, an underscore or a caret may come first. A digit or a minus may not, though both
    // are accepted further on in a nickname.
    QTest::newRow("symbols") << "`_^-a" << true;
    QTest::newRow("first a digit") << "9taro" << false;
    QTest::newRow("first a minus") << "-taro" << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("Japanese") << "たろう" << false;
    // Brackets are refused here even though the IRC protocol allows them in nicknames.
    QTest::newRow("bracket") << "[taro]" << false;
    QTest::newRow("blank") << "ta ro" << false;
}

void SetupWizardTest::ValidNicks()
{
    QFETCH(QString, nick);
    QFETCH(bool, valid);
    // The check takes UTF-16, so Japanese letters reach it as characters and not as bytes of some
    // encoding.
    QCOMPARE(IsValidNick(nick.toStdU16String()), valid);
}

void SetupWizardTest::PageFlow_data()
{
    using enum TSetupPage;
    // The columns page to handleDiffers describe the situation, next and back are the expected
    // pages, and handleIsNick, though it stands last, is an input again.
    QTest::addColumn<TSetupPage>("page");
    QTest::addColumn<bool>("hasDest");
    QTest::addColumn<int>("matches");
    QTest::addColumn<bool>("creatingNew");
    QTest::addColumn<bool>("handleDiffers");
    QTest::addColumn<TSetupPage>("next");
    QTest::addColumn<TSetupPage>("back");
    QTest::addColumn<bool>("handleIsNick");
    QTest::newRow("first run: names lead to the server")
        << SystemNameTab << false << 0 << true << false << ServerOpt << FirstPage << true;
    QTest::newRow("channel file: names lead to the choice")
        << SystemNameTab << true << 0 << true << false << OsusumeTab << FirstPage << true;
    // Here the handle cannot serve as a nickname, so the nickname page comes between the names and
    // the server. It is the one row with handleIsNick false.
    QTest::newRow("handle not a nickname")
        << SystemNameTab << false << 0 << true << true << NickNameTab << FirstPage << false;
    // EndSetting in the next column of this page is a filler: PageFlow checks that there is no
    // next page and does not compare the value.
    QTest::newRow("end of a new setting")
        << EndSetting << false << 0 << true << false << EndSetting << SetteiNameTab << true;
    // The way back from the choice depends on how it was reached. Without a matching setting it is
    // the nickname page if handle and nickname differ and the handle page if not; with a match it
    // is the page for the full names.
    QTest::newRow("choice back to the nickname")
        << OsusumeTab << true << 0 << true << true << EndSetting << NickNameTab << true;
    QTest::newRow("choice back to the handle")
        << OsusumeTab << true << 0 << true << false << EndSetting << SystemNameTab << true;
    QTest::newRow("choice back to the full names")
        << OsusumeTab << true << 1 << true << true << EndSetting << NameOpt << true;
    QTest::newRow("server back on a first run")
        << ServerOpt << false << 0 << true << true << ChannelOpt << NickNameTab << true;
    QTest::newRow("server back with a file")
        << ServerOpt << true << 0 << true << false << ChannelOpt << OsusumeTab << true;
    // One match leaves nothing to choose, so the channels follow directly. With two, the tree
    // comes first to pick the setting.
    QTest::newRow("one match goes to the channels")
        << AlreadyConnected << true << 1 << true << false << ChannelOpt << FirstPage << true;
    QTest::newRow("several matches go to the tree")
        << AlreadyConnected << true << 2 << true << false << DoukiChannel << FirstPage << true;
    // When an existing setting is being extended, the channel page goes straight to the end, since
    // no new name is needed. Its way back mirrors the way in, through the tree if there were
    // several matches.
    QTest::newRow("synchronised channels, one match")
        << ChannelOpt << true << 1 << false << false << EndSetting << AlreadyConnected << true;
    QTest::newRow("synchronised channels, several")
        << ChannelOpt << true << 2 << false << false << EndSetting << DoukiChannel << true;
    QTest::newRow("new channels") << ChannelOpt << false << 0 << true << false << SetteiNameTab << ServerOpt << true;
    QTest::newRow("end of a synchronised setting")
        << EndSetting << true << 1 << false << false << EndSetting << ChannelOpt << true;
}

void SetupWizardTest::PageFlow()
{
    QFETCH(TSetupPage, page);
    QFETCH(bool, hasDest);
    QFETCH(int, matches);
    QFETCH(bool, creatingNew);
    QFETCH(bool, handleDiffers);
    QFETCH(TSetupPage, next);
    QFETCH(TSetupPage, back);
    QFETCH(bool, handleIsNick);
    TSetupFlow flow;
    flow.HasDest = hasDest;
    // Derived from the count, so that the two fields cannot contradict each other in a row of the
    // table.
    flow.MatchesFound = matches > 0;
    flow.MatchCount = matches;
    flow.CreatingNew = creatingNew;
    flow.SourceEmpty = false;
    flow.HandleDiffersFromNick = handleDiffers;
    flow.HandleIsNick = handleIsNick;
    // NextSetupPage returns an optional page, and at the end it holds none.
    if (page == TSetupPage::EndSetting)
        QVERIFY(!NextSetupPage(page, flow));
    else
        QVERIFY(NextSetupPage(page, flow) == next);
    QVERIFY(PreviousSetupPage(page, flow) == back);
}

void SetupWizardTest::NewSettingNames_data()
{
    QTest::addColumn<QStringList>("existing");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("expected");
    // With nothing typed the group's name is used, and a taken name gets the first free number.
    // With "IRCnet" and "IRCnet_1" present the result is "IRCnet_2".
    QTest::newRow("group free") << QStringList{"OFTC"} << ""
                                << "IRCnet";
    QTest::newRow("group taken") << QStringList{"IRCnet"} << ""
                                 << "IRCnet_1";
    QTest::newRow("first number taken") << QStringList{"IRCnet", "IRCnet_1"} << ""
                                        << "IRCnet_2";
    // Setting names are compared exactly, unlike hosts and channels, so "ircnet" does not occupy
    // "IRCnet".
    QTest::newRow("case matters") << QStringList{"ircnet"} << ""
                                  << "IRCnet";
    QTest::newRow("typed name") << QStringList{"IRCnet"} << "Mine"
                                << "Mine";
    QTest::newRow("typed name taken") << QStringList{"Mine"} << "Mine"
                                      << "Mine_1";
}

void SetupWizardTest::NewSettingNames()
{
    QFETCH(QStringList, existing);
    QFETCH(QString, typed);
    QFETCH(QString, expected);
    TIRCConnectServerList list;
    for (const QString& name : existing)
        AddSetting(list, name.toStdString(), "irc.example.net");
    // The group name is fixed to "IRCnet" for all rows; an empty typed name makes the function
    // fall back to it. The host given to the existing settings plays no part in the naming.
    QCOMPARE(QString::fromStdString(NewSettingName(list, typed.toStdString(), "IRCnet")), expected);
}

void SetupWizardTest::TlsBoxSetsItsPort()
{
    TWizardFixture f;
    auto* tls = Find<QCheckBox>(&f.Wizard, "UseTLS");
    auto* port = Find<QSpinBox>(&f.Wizard, "Port");
    // Ticking and clearing the box switches the port both ways, 6667 to 6697 and back, without the
    // wizard being shown.
    tls->setChecked(true);
    QCOMPARE(port->value(), 6697);
    tls->setChecked(false);
    QCOMPARE(port->value(), 6667);
}

void SetupWizardTest::ValidHandleSkipsNicknamePage()
{
    TWizardFixture f;
    TIRCConnectServerList& source = f.Source;
    // Takes the name "IRCnet" and so forces the suggested name to be numbered. No channel file is
    // loaded, so the run follows the path for a new setting despite this entry.
    AddSetting(source, "IRCnet", "irc.elsewhere.example");
    TStartConnectForm& wizard = f.Wizard;
    QStringList pages;
    QString heading, nameFilled, nameStatusFilled, nameStatusEmpty, nameStatusTaken;
    QStringList channels;
    // The four flags start opposite to what is expected, so each must really be set during the
    // run.
    bool nextWithFilledName = false, nextWithoutName = true, nextWithTakenName = true, nextWithName = false;
    QCOMPARE(Run(wizard,
                 [&] {
                     heading = Text(wizard, "Heading");
                     pages << PageName(wizard);
                     Next(wizard, pages);
                     Type(&wizard, "HandleName", "taro");
                     Next(wizard, pages, 2);
                     // "lobby" gets a leading "#", "&ops" keeps its own prefix, "#LOBBY" is a
                     // duplicate when case is ignored and the empty text adds nothing. Two
                     // channels remain.
                     for (const char* typed : {"lobby", "&ops", "#LOBBY", ""}) {
                         Type(&wizard, "AddChannel", typed);
                         Click(&wizard, "AddChannelButton");
                     }
                     channels = Items(Find<QListWidget>(&wizard, "Channels"));
                     Next(wizard, pages);
                     nameFilled = Find<QLineEdit>(&wizard, "SettingName")->text();
                     nameStatusFilled = Text(wizard, "SettingNameStatus");
                     nextWithFilledName = Enabled(&wizard, "Button1");
                     Type(&wizard, "SettingName", "");
                     nameStatusEmpty = Text(wizard, "SettingNameStatus");
                     nextWithoutName = Enabled(&wizard, "Button1");
                     // A taken name typed on this page is refused with a message and a disabled
                     // next button. It is not quietly numbered, as the suggested name is.
                     Type(&wizard, "SettingName", "IRCnet");
                     nameStatusTaken = Text(wizard, "SettingNameStatus");
                     nextWithTakenName = Enabled(&wizard, "Button1");
                     Type(&wizard, "SettingName", "Mine");
                     nextWithName = Enabled(&wizard, "Button1");
                     // The first click leads to the end page and the second finishes, which is
                     // when the setting reaches the source list.
                     Next(wizard, pages, 2);
                 }),
             true);
    QCOMPARE(heading, QStringLiteral("OmbrelIRCをお選びいただき、誠にありがとうございます。"));
    // "NickNameTab" is missing because "taro" is a valid nickname and is used as one.
    QCOMPARE(pages,
             (QStringList{"FirstPage", "SystemNameTab", "ServerOpt", "ChannelOpt", "SetteiNameTab", "EndSetting"}));
    QCOMPARE(channels, (QStringList{"#lobby", "&ops"}));
    // "そのまま次へ" works: the group's name, numbered as IRCnet is taken.
    QCOMPARE(nameFilled, QStringLiteral("IRCnet_1"));
    QVERIFY(nameStatusFilled.isEmpty());
    QVERIFY(nextWithFilledName);
    QCOMPARE(nameStatusEmpty, QStringLiteral("設定名が空欄です"));
    QVERIFY(!nextWithoutName);
    QCOMPARE(nameStatusTaken, QStringLiteral("名前が重複しています。"));
    QVERIFY(!nextWithTakenName);
    QVERIFY(nextWithName);

    QCOMPARE(source.Count(), 2);
    // The index counts within the source list, where the new setting follows the existing one.
    QCOMPARE(wizard.SettingIndex(), 1);
    const TIRCConnectServer& made = *source.Items(1);
    QCOMPARE(made.Name(), AnsiString("Mine"));
    QCOMPARE(made.Handle(), AnsiString("taro"));
    // Nothing but the handle was typed, and it also fills the user name and the real name.
    QCOMPARE(made.UserName(), AnsiString("taro"));
    QCOMPARE(made.RealName(), AnsiString("taro"));
    QCOMPARE(made.Server(), AnsiString("irc.ircnet.ne.jp"));
    QCOMPARE(int(made.Port()), 6667);
    // All hosts of the chosen group become alternatives in the order of the list, the connected
    // host included, and each gets the port shown on the server page.
    QVERIFY(made.Servers() == (std::vector<TServerAddress>{{"irc.ircnet.ne.jp", 6667},
                                                           {"irc.media.kyoto-u.ac.jp", 6667},
                                                           {"irc.huie.hokudai.ac.jp", 6667}}));
    QVERIFY(made.AutoConnect());
    QVERIFY(!made.UseUTF8());
    QVERIFY(made.SameNameType() == TSameNameType::sntFirstConfirm);
    QCOMPARE(made.Count(), 2);
    const TIRCConnectChannel& lobby = *made.Items(0);
    QCOMPARE(lobby.Name(), AnsiString("#lobby"));
    QVERIFY2(lobby.AutoConnect(), "added to be joined");
    QVERIFY(lobby.Logged());
    QVERIFY(lobby.CheckCall());
    QCOMPARE(lobby.DefaultMode(), AnsiString("+sn"));
    QVERIFY(lobby.PassWord().empty());
}

void SetupWizardTest::JapaneseHandleLeadsToNicknamePage()
{
    TWizardFixture f;
    TIRCConnectServerList& source = f.Source;
    TStartConnectForm& wizard = f.Wizard;
    QStringList pages;
    bool emptyNick = true, digitFirst = true, longNick = false;
    QString nine, japaneseWhy, digitWhy, emptyWhy;
    QCOMPARE(Run(wizard,
                 [&] {
                     Next(wizard, pages);
                     Type(&wizard, "HandleName", QStringLiteral("たろう"));
                     Next(wizard, pages);
                     // An empty nickname disables the next button without giving a reason. A
                     // message appears once something unusable has been typed, as with the
                     // Japanese text and the leading digit below.
                     emptyNick = Enabled(&wizard, "Button1");
                     emptyWhy = Text(wizard, "NickNameProblem");
                     Type(&wizard, "NickName", QStringLiteral("たろう"));
                     japaneseWhy = Text(wizard, "NickNameProblem");
                     Type(&wizard, "NickName", "9taro");
                     digitFirst = Enabled(&wizard, "Button1");
                     digitWhy = Text(wizard, "NickNameProblem");
                     // Fifteen characters are accepted; the preview Nick9 shows the first nine,
                     // "taro_1234", while the full text goes into the setting.
                     Type(&wizard, "NickName", "taro_1234567890");
                     longNick = Enabled(&wizard, "Button1");
                     nine = Find<QLineEdit>(&wizard, "Nick9")->text();
                     Next(wizard, pages);
                     // Going back from the server page has to lead to the nickname page, as it was
                     // part of this path, and the nickname must still be there for the next click
                     // to work.
                     Back(wizard, pages);
                     Next(wizard, pages, 3);
                     Type(&wizard, "SettingName", "Mine");
                     Next(wizard, pages, 2);
                 }),
             true);
    QCOMPARE(pages, (QStringList{"SystemNameTab", "NickNameTab", "ServerOpt", "NickNameTab", "ServerOpt", "ChannelOpt",
                                 "SetteiNameTab", "EndSetting"}));
    QVERIFY(!emptyNick);
    QVERIFY(emptyWhy.isEmpty());
    QVERIFY2(japaneseWhy.contains(QStringLiteral("全角文字は使えません")), qPrintable(japaneseWhy));
    QVERIFY(!digitFirst);
    QVERIFY2(digitWhy.contains(QStringLiteral("先頭に数字")), qPrintable(digitWhy));
    QVERIFY(longNick);
    QCOMPARE(nine, QStringLiteral("taro_1234"));
    QCOMPARE(source.Items(0)->Handle(), AnsiString("taro_1234567890"));
    // The Japanese handle is not lost: it becomes the real name, stored in the host encoding,
    // while the typed nickname becomes the handle of the setting.
    QVERIFY(FromHostBytes(source.Items(0)->RealName()) == u"たろう");
}

// A host in no list, channels typed with code-page prefixes and added with Enter, and "そのまま次へ" on the
// setting-name page.
void SetupWizardTest::OtherServerChannelCodePagesAndEnter()
{
    TWizardFixture f;
    TIRCConnectServerList& source = f.Source;
    TStartConnectForm& wizard = f.Wizard;
    QStringList pages;
    QString page, filled;
    QCOMPARE(Run(wizard,
                 [&] {
                     Next(wizard, pages);
                     Type(&wizard, "HandleName", "taro");
                     Next(wizard, pages);
                     auto* group = Find<QComboBox>(&wizard, "ServerGroup");
                     // The last entry of the group box is the one for other servers. It is chosen
                     // before the host is typed, because it brings its own empty host list.
                     group->setCurrentIndex(group->count() - 1);
                     Find<QComboBox>(&wizard, "ServerHost")->setEditText(QStringLiteral("irc.typed.example"));
                     Next(wizard, pages);
                     auto* add = Find<QLineEdit>(&wizard, "AddChannel");
                     for (const QString& typed :
                          {QStringLiteral("_UTF8#chan"), QStringLiteral("_jis日本"), QStringLiteral("#plain")}) {
                         add->setText(typed);
                         // Enter has to add the channel and nothing more. If it also pressed the
                         // next button, the page noted after the loop would not be "ChannelOpt".
                         QTest::keyClick(add, Qt::Key_Return);
                     }
                     page = PageName(wizard);
                     Next(wizard, pages);
                     // There is no group to take a name from, so the typed host is suggested as
                     // the setting name.
                     filled = Find<QLineEdit>(&wizard, "SettingName")->text();
                     Next(wizard, pages, 2);
                 }),
             true);
    QCOMPARE(page, QStringLiteral("ChannelOpt"));
    QCOMPARE(filled, QStringLiteral("irc.typed.example"));
    QCOMPARE(source.Count(), 1);
    const TIRCConnectServer& made = *source.Items(0);
    QCOMPARE(made.Name(), AnsiString("irc.typed.example"));
    QStringList names;
    for (const AnsiString& name : ChannelNames(made))
        names << FromAnsi(name);
    QCOMPARE(names, (QStringList{"#chan", "#日本", "#plain"}));
    QCOMPARE(made.Items(0)->Codepage(), 65001);
    QCOMPARE(made.Items(1)->Codepage(), 50220);
    QCOMPARE(made.Items(2)->Codepage(), 0);
    for (int i = 0; i < made.Count(); ++i)
        QVERIFY(made.Items(i)->AutoConnect());
}

void SetupWizardTest::RecommendedPathNumbersTheName_data()
{
    QTest::addColumn<QStringList>("existing");
    QTest::addColumn<QString>("expected");
    QTest::newRow("IRCnet taken") << QStringList{"IRCnet"} << "IRCnet_1";
    QTest::newRow("IRCnet_1 taken too") << QStringList{"IRCnet", "IRCnet_1"} << "IRCnet_2";
}

void SetupWizardTest::RecommendedPathNumbersTheName()
{
    QFETCH(QStringList, existing);
    QFETCH(QString, expected);
    TWizardFixture f;
    TIRCConnectServerList& source = f.Source;
    // These settings take the names but use a host outside the file's group, so the wizard finds
    // nothing to synchronise with and offers the recommended path.
    for (const QString& name : existing)
        AddSetting(source, name.toStdString(), "irc.elsewhere.example");
    TStartConnectForm& wizard = f.Wizard;
    QVERIFY(f.LoadChannelFile(kLobbyFile));
    QStringList pages;
    QString heading;
    QCOMPARE(Run(wizard,
                 [&] {
                     heading = Text(wizard, "Heading");
                     Next(wizard, pages);
                     Type(&wizard, "HandleName", "taro");
                     // From the handle to the recommended choice, to the end page and out. The
                     // choice is left as it stands, so the server, channel and name pages are
                     // skipped and the name is numbered without asking.
                     Next(wizard, pages, 3);
                 }),
             true);
    QCOMPARE(heading, QStringLiteral("ロビー チャンネルにつなぎます。"));
    QCOMPARE(pages, (QStringList{"SystemNameTab", "OsusumeTab", "EndSetting"}));
    const TIRCConnectServer& made = *source.Items(source.Count() - 1);
    QCOMPARE(QString::fromStdString(made.Name()), expected);
    // The file's channels are taken over in order, and AutoConnect comes from the file for each:
    // set for "#lobby", not for "#new".
    QVERIFY(ChannelNames(made) == (std::vector<AnsiString>{"#lobby", "#new"}));
    QVERIFY(made.Items(0)->AutoConnect());
    QVERIFY(!made.Items(1)->AutoConnect());
    QCOMPARE(wizard.SettingIndex(), source.Count() - 1);
    // Channel and message come from the file's [Start] section and are available after the run for
    // sending the opening message.
    QCOMPARE(wizard.MessageCh(), AnsiString("#lobby"));
    QVERIFY(FromHostBytes(wizard.Messages()) == u"こんにちは");
    QVERIFY(!wizard.SoonConnect());
}

void SetupWizardTest::ChannelFileServerInNoList()
{
    TWizardFixture f;
    TIRCConnectServerList& source = f.Source;
    TStartConnectForm& wizard = f.Wizard;
    // The file names no channels, and its server is in none of the fixture lists. The checks below
    // look at the widgets before the wizard is run, so they show what loading alone has set.
    QVERIFY(f.LoadChannelFile("[Dest]\nName=X\nServer=irc.example.net\nPort=6668\nUseUTF8=1\n"));
    const auto* group = Find<QComboBox>(&wizard, "ServerGroup");
    const auto* host = Find<QComboBox>(&wizard, "ServerHost");
    QCOMPARE(group->currentText(), QStringLiteral("その他のサーバー"));
    QCOMPARE(host->currentText(), QStringLiteral("irc.example.net"));
    // Loading selects the entry for other servers, which has no hosts to offer; the file's host
    // stands there as typed text.
    QCOMPARE(host->count(), 0);
    QVERIFY(Find<QLineEdit>(&wizard, "SettingName")->text().isEmpty());
    QCOMPARE(Find<QSpinBox>(&wizard, "Port")->value(), 6668);
    QVERIFY(Find<QCheckBox>(&wizard, "UseUTF8")->isChecked());
    QCOMPARE(wizard.SettingIndex(), -1);
    QStringList pages;
    QCOMPARE(Run(wizard,
                 [&] {
                     Next(wizard, pages);
                     Type(&wizard, "HandleName", "taro");
                     Next(wizard, pages);
                     // Leaves the recommended path for the pages of server, channels and name,
                     // where the values from the file are already filled in.
                     Find<QRadioButton>(&wizard, "Manual")->setChecked(true);
                     Next(wizard, pages, 3);
                     Type(&wizard, "SettingName", "Example");
                     Next(wizard, pages, 2);
                 }),
             true);
    QCOMPARE(pages,
             (QStringList{"SystemNameTab", "OsusumeTab", "ServerOpt", "ChannelOpt", "SetteiNameTab", "EndSetting"}));
    const TIRCConnectServer& made = *source.Items(0);
    QCOMPARE(made.Server(), AnsiString("irc.example.net"));
    QCOMPARE(int(made.Port()), 6668);
    QVERIFY(made.UseUTF8());
    // IRCnet's hosts, listed before the file chose another server, are not this network's alternatives.
    QVERIFY(made.Servers().empty());
}

void SetupWizardTest::SyncWithOneSetting()
{
    TWizardFixture f;
    TIRCConnectServerList& source = f.Source;
    // The host differs from the one in the file, but both are in the IRCnet group, and that makes
    // this setting a match. The OFTC setting belongs to another group and has to stay untouched.
    AddSetting(source, "IRCnet", "irc.media.kyoto-u.ac.jp", {"#Lobby"});
    AddSetting(source, "OFTC", "irc.oftc.net", {"#debian"});
    TStartConnectForm& wizard = f.Wizard;
    QVERIFY(f.LoadChannelFile(kLobbyFile));
    QStringList pages, offered;
    QCOMPARE(Run(wizard,
                 [&] {
                     Next(wizard, pages);
                     offered = Items(Find<QListWidget>(&wizard, "SyncList"));
                     // With one match the tree is skipped: the clicks lead to the channels, to the
                     // end page and out.
                     Next(wizard, pages, 3);
                 }),
             true);
    QCOMPARE(pages, (QStringList{"AlreadyConnected", "ChannelOpt", "EndSetting"}));
    QCOMPARE(offered, QStringList{"#Lobby"});
    QCOMPARE(source.Count(), 2);
    QCOMPARE(wizard.SettingIndex(), 0);
    // "#lobby" from the file is recognised as the existing "#Lobby", whose spelling stays. Just
    // "#new" is added, at the end and with the default mode "+sn".
    QVERIFY(ChannelNames(*source.Items(0)) == (std::vector<AnsiString>{"#Lobby", "#new"}));
    QCOMPARE(source.Items(0)->Items(1)->DefaultMode(), AnsiString("+sn"));
    QVERIFY(ChannelNames(*source.Items(1)) == std::vector<AnsiString>{"#debian"});
}

void SetupWizardTest::SyncWithSeveralSettings()
{
    TWizardFixture f;
    TIRCConnectServerList& source = f.Source;
    AddSetting(source, "IRCnet", "irc.media.kyoto-u.ac.jp", {"#b"});
    // The host matches in spite of its capitals. This setting already has both channels of the
    // file, so synchronising with it has nothing to add.
    AddSetting(source, "Home", "IRC.IRCNET.NE.JP", {"#new", "#a", "#lobby"});
    AddSetting(source, "OFTC", "irc.oftc.net", {"#debian"});
    TStartConnectForm& wizard = f.Wizard;
    QVERIFY(f.LoadChannelFile(kLobbyFile));
    QStringList pages, offered;
    bool nextWithoutNode = true, nextWithNode = false;
    QCOMPARE(Run(wizard,
                 [&] {
                     Next(wizard, pages);
                     offered = Items(Find<QListWidget>(&wizard, "SyncList"));
                     Next(wizard, pages);
                     nextWithoutNode = Enabled(&wizard, "Button1");
                     auto* tree = Find<QTreeWidget>(&wizard, "SyncTree");
                     // The second top-level entry stands for "Home", and a channel below it is
                     // chosen. Choosing a channel selects the setting it belongs to, as the index
                     // 1 at the end shows.
                     tree->setCurrentItem(tree->topLevelItem(1)->child(1));
                     nextWithNode = Enabled(&wizard, "Button1");
                     Next(wizard, pages);
                     // Going back leads to the tree again, and the next click works without a new
                     // choice, so the chosen node is kept.
                     Back(wizard, pages);
                     Next(wizard, pages, 3);
                 }),
             true);
    QCOMPARE(pages, (QStringList{"AlreadyConnected", "DoukiChannel", "ChannelOpt", "DoukiChannel", "ChannelOpt",
                                 "EndSetting"}));
    // The channels of both matching settings are merged and sorted; "#debian" is left out because
    // OFTC is no match.
    QCOMPARE(offered, (QStringList{"#a", "#b", "#lobby", "#new"}));
    QVERIFY(!nextWithoutNode);
    QVERIFY(nextWithNode);
    QCOMPARE(source.Count(), 3);
    QCOMPARE(source.Items(1)->Count(), 3);
    QCOMPARE(source.Items(0)->Count(), 1);
    // Nothing was missing, but the setting is still reported so the opening message finds its server.
    QCOMPARE(wizard.SettingIndex(), 1);
}

void SetupWizardTest::NewSettingInsteadOfSync()
{
    TWizardFixture f;
    TIRCConnectServerList& source = f.Source;
    AddSetting(source, "IRCnet", "irc.media.kyoto-u.ac.jp");
    TStartConnectForm& wizard = f.Wizard;
    QVERIFY(f.LoadChannelFile(kLobbyFile));
    QStringList pages;
    bool nextEmpty = true, nextBadNick = true, sameAsJapanese = true, nextGood = false;
    QCOMPARE(Run(wizard,
                 [&] {
                     Next(wizard, pages);
                     // This button turns away from the matching setting and opens the page for the
                     // full names. It is not one of the two page buttons that Next and Back click,
                     // so the page is recorded by hand.
                     Click(&wizard, "NewSetting");
                     pages << PageName(wizard);
                     nextEmpty = Enabled(&wizard, "Button1");
                     Type(&wizard, "FullName", QStringLiteral("山田太郎"));
                     // A Japanese name cannot be a nickname, so taking it over as one is not
                     // offered.
                     sameAsJapanese = Enabled(&wizard, "SameAsName");
                     Type(&wizard, "FullNick", "9x");
                     nextBadNick = Enabled(&wizard, "Button1");
                     Type(&wizard, "FullNick", "taro");
                     nextGood = Enabled(&wizard, "Button1");
                     Next(wizard, pages);
                     Back(wizard, pages);
                     // Returning to the names page and going on again has to keep what was typed;
                     // the three clicks end with the one that finishes.
                     Next(wizard, pages, 3);
                 }),
             true);
    QCOMPARE(pages, (QStringList{"AlreadyConnected", "NameOpt", "OsusumeTab", "NameOpt", "OsusumeTab", "EndSetting"}));
    QVERIFY(!nextEmpty);
    QVERIFY(!sameAsJapanese);
    QVERIFY(!nextBadNick);
    QVERIFY(nextGood);
    QCOMPARE(source.Count(), 2);
    const TIRCConnectServer& made = *source.Items(1);
    QCOMPARE(made.Handle(), AnsiString("taro"));
    QVERIFY(FromHostBytes(made.RealName()) == u"山田太郎");
    // "IRCnet" is taken by the setting that was not synchronised, so the new one is numbered.
    QCOMPARE(made.Name(), AnsiString("IRCnet_1"));
    QCOMPARE(made.Count(), 2);
    QCOMPARE(wizard.SettingIndex(), 1);
}

void SetupWizardTest::CancelLeavesTheListUntouched()
{
    TWizardFixture f;
    TIRCConnectServerList& source = f.Source;
    AddSetting(source, "IRCnet", "irc.ircnet.ne.jp", {"#a"});
    TStartConnectForm& wizard = f.Wizard;
    QStringList pages;
    QString cancelCaption, lastCaption;
    QCOMPARE(Run(wizard,
                 [&] {
                     Next(wizard, pages);
                     Type(&wizard, "HandleName", "taro");
                     Next(wizard, pages, 2);
                     Type(&wizard, "AddChannel", "#b");
                     Click(&wizard, "AddChannelButton");
                     // Three steps back from the channels lead over the server and the handle to
                     // the first page, where the back button serves as the cancel button.
                     for (int i = 0; i < 3; ++i)
                         Back(wizard, pages);
                     cancelCaption = Find<QPushButton>(&wizard, "Button2")->text();
                     Click(&wizard, "Button2");
                 }),
             false);
    QCOMPARE(pages,
             (QStringList{"SystemNameTab", "ServerOpt", "ChannelOpt", "ServerOpt", "SystemNameTab", "FirstPage"}));
    QCOMPARE(cancelCaption, QStringLiteral("キャンセル"));
    // A channel was added and a handle typed, but the list is written to when the wizard is
    // finished, so cancelling leaves it as it was and the index stays at -1.
    QCOMPARE(source.Count(), 1);
    QVERIFY(ChannelNames(*source.Items(0)) == std::vector<AnsiString>{"#a"});
    QCOMPARE(wizard.SettingIndex(), -1);
}

void SetupWizardTest::ServerLists()
{
    const std::vector<TServerGroup> fixture = LoadServerGroups(Fixtures() + "Servers/");
    QCOMPARE(fixture.size(), std::size_t(2));
    QVERIFY(fixture[0].Name == u"IRCnet");
    QVERIFY(fixture[0].Hosts ==
            (std::vector<AnsiString>{"irc.ircnet.ne.jp", "irc.media.kyoto-u.ac.jp", "irc.huie.hokudai.ac.jp"}));
    // The lookup ignores case and returns the position of the group, here OFTC as the second one.
    QCOMPARE(FindServerGroup(fixture, "IRC.OFTC.NET"), 1);

    // A folder that does not exist is no failure: the box then offers just the entry for other
    // servers, so a host can still be typed.
    TStartConnectForm missing(nullptr, "/nonexistent/Servers/");
    const auto* groups = Find<QComboBox>(&missing, "ServerGroup");
    QCOMPARE(groups->count(), 1);
    QCOMPARE(groups->itemText(0), QStringLiteral("その他のサーバー"));

    // Uses the server lists of the program itself, with the path set at build time. This guards
    // the defaults a new user meets: IRCnet first, irc.ircnet.ne.jp as its first host and the
    // other servers last.
    TStartConnectForm shipped(nullptr, OMBREL_SHIPPED_SERVERS);
    QCOMPARE(Find<QComboBox>(&shipped, "ServerGroup")->currentText(), QStringLiteral("IRCnet"));
    QCOMPARE(Find<QComboBox>(&shipped, "ServerHost")->currentText(), QStringLiteral("irc.ircnet.ne.jp"));
    QCOMPARE(Find<QComboBox>(&shipped, "ServerGroup")->itemText(Find<QComboBox>(&shipped, "ServerGroup")->count() - 1),
             QStringLiteral("その他のサーバー"));
}

void SetupWizardTest::GroupChoiceRefillsTheHosts()
{
    TWizardFixture f;
    auto* group = Find<QComboBox>(&f.Wizard, "ServerGroup");
    auto* host = Find<QComboBox>(&f.Wizard, "ServerHost");
    QCOMPARE(host->count(), 3);
    group->setCurrentIndex(1);
    QCOMPARE(host->count(), 1);
    QCOMPARE(host->currentText(), QStringLiteral("irc.oftc.net"));
    group->setCurrentIndex(0);
    host->setCurrentIndex(2);
    QCOMPARE(host->currentText(), QStringLiteral("irc.huie.hokudai.ac.jp"));
    // Text typed over a listed host stays as it is, although the box still has its list.
    host->setEditText(QStringLiteral("irc.typed.example"));
    QCOMPARE(host->currentText(), QStringLiteral("irc.typed.example"));
    // The entry for other servers empties the host list but keeps the typed host, whereas choosing
    // a listed group replaces it with that group's first host.
    group->setCurrentIndex(2);
    QCOMPARE(host->count(), 0);
    QCOMPARE(host->currentText(), QStringLiteral("irc.typed.example"));
    // Reset drops both the chosen group and the typed host and returns to the first entry of each.
    f.Wizard.Reset();
    QCOMPARE(group->currentIndex(), 0);
    QCOMPARE(host->currentText(), QStringLiteral("irc.ircnet.ne.jp"));
}

void SetupWizardTest::ChannelFileFromOutside()
{
    QTemporaryDir dir;
    // The port is above 65535, the largest possible, so 6667 is used. The count is far larger than
    // the number of entries and must not make the reader run that long or reserve that much. In
    // "\x07z" the letter after the escape has to be one that is not a hex digit, or it would
    // become part of the number.
    const std::string file = WriteFile(dir, "bad.ochannel",
                                       "[Dest]\nServer= irc.example.net \nPort=70000\n"
                                       "[Channels]\nCount=2000000000\nName.1=#ok\nName.2=#a,#b\nName.3=#a b\n"
                                       "Name.4=0\nName.5=lobby\nName.6=#a\x07z\nAutoConnect.5=0\n"
                                       "[Start]\nChannel=#ok,NickServ\nMessage=hi\n");
    const std::optional<TChannelFile> read = ReadChannelFile(file);
    QVERIFY(read);
    // The blanks around the host are trimmed.
    QCOMPARE(read->Server, AnsiString("irc.example.net"));
    QCOMPARE(read->Port, 6667);
    std::vector<AnsiString> names;
    for (const TSetupChannel& channel : read->Channels)
        names.push_back(channel.Name);
    // Names with a comma, a blank or a control character are dropped, as they could not be a
    // single channel in a JOIN. A bare "0", which in JOIN means leaving all channels, becomes
    // "#0", and "lobby" becomes "#lobby".
    QVERIFY(names == (std::vector<AnsiString>{"#ok", "#0", "#lobby"}));
    // AutoConnect.5 stays with its own entry: after two names were dropped, "#lobby" is the third
    // channel read.
    QVERIFY(!read->Channels[2].AutoConnect);
    // The target for the opening message holds a comma, which would address two receivers, so it
    // is discarded as a whole.
    QVERIFY(read->MessageCh.empty());
}

void SetupWizardTest::MissingChannelFile()
{
    TWizardFixture f;
    TStartConnectForm& wizard = f.Wizard;
    QVERIFY(!wizard.LoadChannelFile("/nonexistent/x.ochannel", true));
    // A failed load leaves no trace: there is no destination name and the group box still stands
    // at its first entry.
    QVERIFY(wizard.DestName().empty());
    QCOMPARE(Find<QComboBox>(&wizard, "ServerGroup")->currentIndex(), 0);
}

void SetupWizardTest::ScanChannelListsSkipsRemembered()
{
    QTemporaryDir dir;
    for (const char* name : {"c.ochannel", "a.ochannel", "B.OCHANNEL", "notes.txt"})
        WriteFile(dir, name, "[Dest]\n");
    // A folder with the right ending must not be taken for a channel list.
    QVERIFY(QDir(dir.path()).mkdir("d.ochannel"));
    const std::string folder = dir.path().toStdString() + "/";
    std::vector<WideString> skip{u"b"};
    QStringList offered;
    bool serversSaved = false;
    // Stands in for the question to the user: notes the file name without its folder and accepts
    // just "a.ochannel".
    const auto offer = [&](const std::string& file) {
        offered << QString::fromStdString(file.substr(folder.size()));
        return file.ends_with("a.ochannel");
    };
    // Captured by reference, so the change to serversSaved further down is seen by the second
    // scan.
    const auto saved = [&] { return serversSaved; };

    QVERIFY(ScanChannelLists(folder, &skip, offer, saved));
    // "B.OCHANNEL" is left out because the remembered "b" matches it without ending and without
    // regard to case. The other two come in alphabetical order, not in the order they were
    // written.
    QCOMPARE(offered, (QStringList{"a.ochannel", "c.ochannel"}));
    // The accepted file is remembered. "c" was turned down while no servers had been saved, so it
    // stays off the list and is offered again next time.
    QVERIFY(skip == (std::vector<WideString>{u"b", u"a"}));

    offered.clear();
    serversSaved = true;
    QVERIFY(ScanChannelLists(folder, &skip, offer, saved));
    QCOMPARE(offered, QStringList{"c.ochannel"});
    // Now that servers are saved, "c" is remembered even though it was turned down again.
    QVERIFY(skip == (std::vector<WideString>{u"b", u"a", u"c"}));

    offered.clear();
    // With all three names remembered nothing is left to offer, and the scan reports false.
    QVERIFY(!ScanChannelLists(folder, &skip, offer, saved));
    QVERIFY(offered.isEmpty());
    // Without a skip list all three files are found, including the one with the ending in
    // capitals; the text file and the folder are still left out.
    QCOMPARE(FindChannelLists(folder, nullptr).size(), std::size_t(3));
}

void SetupWizardTest::SkipListInSettings()
{
    QTemporaryDir dir;
    const std::string path = dir.path().toStdString() + "/Settings.ini";
    {
        // Lives in its own block, so the object is gone before the file is read back through a new
        // one. The second block does the same before the file is replaced.
        TIniFile settings(path);
        WriteChannelListSkipList(settings, {u"lobby", u"ロビー"});
    }
    {
        const TIniFile settings(path);
        QVERIFY(ReadChannelListSkipList(settings) == (std::vector<WideString>{u"lobby", u"ロビー"}));
    }
    // The count claims far more entries than the one present. Reading has to end with the entry
    // that exists and not build a list of that length.
    WriteFile(dir, "Settings.ini", "[Main]\nChannelLists=2000000000\n[ChList]\n0=x\n");
    const TIniFile settings(path);
    QVERIFY(ReadChannelListSkipList(settings) == std::vector<WideString>{u"x"});
}

// The wizard's widgets need the application object that this main creates. The moc include must
// stay in step with the name of this source file.
QTEST_MAIN(SetupWizardTest)
#include "SetupWizardTest.moc"
