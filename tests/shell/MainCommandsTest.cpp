// The main window's commands offscreen against the scripted server: the actions' enabled rules, the tree's
// context menu, the "新しいチャンネル" tab, the member list's selection and double click, operator status for a
// selection, kick and invite, files by DCC, and the tray icon's menu and state.
#include "MainWindowFixture.h"
#include "irc/ZavAVEText.h"
#include "platform/Socket.h"
#include "sessions/TOmbrelChatServerList.h"
#include "settings/CConnect.h"
#include "settings/IniFile.h"
#include "shell/FMainMemberList.h"
#include "shell/RichView.h"
#include "shell/TrayIcon.h"
#include "support/FakeIrcServer.h"
#include "text/CodePages.h"
#include "ui/DialogDriver.h"
#include "ui/FDCC.h"
#include "ui/FGetPrivMsg.h"
#include "ui/FJoin.h"
#include "ui/FQuitMessage.h"
#include "ui/FServerOpts.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDirIterator>
#include <QFile>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTreeView>
#include <QTreeWidget>
#include <map>
#include <optional>

using namespace ombrel;

namespace {

// The row of the member list that shows Nick, or -1.
int RowOf(const TMemberListView& members, const QString& nick)
{
    // Compares the whole caption and stops at the first match. The caption is the bare name:
    // `InChannelA` announces "@me", and the row is still found as "me".
    for (int i = 0; i < members.Count(); ++i) {
        if (members.RowCaption(i) == nick) {
            return i;
        }
    }
    return -1;
}

// Where the name of Row shows, past its icon, once the list has laid its rows out.
QPoint NameOf(const TMemberListView& members, int row)
{
    const QModelIndex index = members.model()->index(row, 0);
    // A row has an empty rectangle until the view has laid it out, so this runs the event loop
    // until there is one. On a timeout the caller gets a null point, (0, 0), which lies on no
    // particular row.
    if (!QTest::qWaitFor([&] { return !members.visualRect(index).isEmpty(); }, WaitMs)) {
        return {};
    }
    const QRect rect = members.visualRect(index);
    // The point is in viewport coordinates, as `visualRect` gives them, so clicks must go to
    // `members->viewport()` and not to the list itself. A row at left 0, top 20 and height 16
    // gives (40, 27).
    return {rect.left() + 40, rect.center().y()};
}

// The main window connected to the scripted server: server 0 ("irc1") connects, server 1 ("irc2") does not.
// Channel #a is saved and logged, #s saved and logged but never joined.
class TConnected {
public:
    // `Program` is already built when Servers.ini is written, so the file has to be in place
    // before `Form.Initialize()`, after which the sessions exist. The port comes from `Server`,
    // which is listening by then because it is declared before `Program`.
    explicit TConnected(const QString& dataDir) : Program(dataDir)
    {
        WriteFile(dataDir + QStringLiteral("/Settings/Settings/Servers.ini"),
                  "[Servers]\r\nCount=2\r\n" +
                      ServerSection(0, "irc1", Server.Port(), true,
                                    "Channels=2\r\n<0>.Name=#a\r\n<0>.SaveLog=1\r\n<1>.Name=#s\r\n<1>.SaveLog=1\r\n") +
                      ServerSection(1, "irc2", 1, false, ""));
        Form.Initialize();
        Form.show();
        // Without a connection the constructor stops here, with `Session` null and `Accepted`
        // false. That is why a test checks `Accepted` before it touches anything else.
        if (!Server.Accept()) {
            return;
        }
        Session = Form.Sessions()->Items(0);
        // Counts the lines the session receives, which is what `Feed` waits on. The handler
        // captures `this`, so the object has to stay where it was built.
        Session->IRC().OnReceive = [this](TIRCSend*, const WideString&) { ++Received; };
        // Leaves the session in the middle of its login: the server has not sent 001 yet. Tests
        // that need a ready session or a channel feed those lines themselves or call `InChannelA`.
        Accepted = QTest::qWaitFor([this] { return Session->State() == TSessionState::ssLoggingIn; }, WaitMs);
    }

    // Sends Line and waits until the session has handled it.
    bool Feed(const std::string& line)
    {
        // The target is fixed before the line goes out, so the wait is for one more line than had
        // been counted so far. With 4 received it waits for 5; the comparison is "at least", so a
        // further line arriving in the same turn does not make it miss.
        const int target = Received + 1;
        Server.Send(line);
        return QTest::qWaitFor([&] { return Received >= target; }, WaitMs);
    }
    bool FeedAll(const std::vector<std::string>& lines)
    {
        // Sends one line at a time and stops at the first that is not handled in time. An empty
        // list gives true, which the "logging in" row of the state table relies on.
        return std::all_of(lines.begin(), lines.end(), [this](const std::string& line) { return Feed(line); });
    }
    // Skips the client's lines up to Wanted; false when it does not come.
    bool Sent(const std::string& wanted)
    {
        // Lines that do not match are consumed, so successive calls must ask for lines in the
        // order the client sends them. The match is exact, including upper and lower case, and the
        // loop ends when `ReadLine` has nothing more to give.
        while (std::optional<std::string> line = Server.ReadLine()) {
            if (*line == wanted) {
                return true;
            }
        }
        return false;
    }
    bool InChannelA()
    {
        // Goes from login to membership: 376 ends the login, the JOIN under our own name opens the
        // channel, and 353 with 366 fills the member list. The marks matter to the tests: me and
        // carol are operators, bob and dave are not.
        return FeedAll({":irc.test 001 me :Welcome", ":irc.test 376 me :End of MOTD", ":me!user@local JOIN :#a",
                        ":irc.test 353 me = #a :@me bob @carol dave", ":irc.test 366 me #a :End of NAMES list"});
    }
    // Looks the action up by object name and gives null when there is none. Callers use the result
    // at once, so a renamed action ends the test program instead of failing a check.
    QAction* Action(const char* name) const { return Form.findChild<QAction*>(QLatin1String(name)); }
    // The items of a context menu that are on show, by object name with their captions.
    std::map<QString, QString> Shown(const char* menuName) const
    {
        // The visible items are those the last context menu request left visible, so the request
        // must be emitted before this call. Results are keyed by object name, which makes
        // comparisons independent of the order in the menu. The menu is hidden again so that the
        // next request starts with none open.
        auto* menu = Form.findChild<QMenu*>(QLatin1String(menuName));
        std::map<QString, QString> shown;
        for (const QAction* item : menu->actions()) {
            if (item->isVisible() && !item->isSeparator()) {
                shown[item->objectName()] = item->text();
            }
        }
        menu->hide();
        return shown;
    }
    std::map<QString, QString> TreeMenuOf(const TTreeNode* node)
    {
        QTreeView* tree = Form.TreeView();
        // The signal carries only a position, so the handler has to find the node from the middle
        // of its row. Some tests call this just for that effect and drop the result: the menu's
        // actions then apply to this node.
        emit tree->customContextMenuRequested(tree->visualRect(Form.Tree()->IndexOf(node)).center());
        return Shown("PopupMenu3");
    }
    void SelectMembers(const QStringList& nicks)
    {
        // Visits every row and either selects or deselects it, so the result is exactly `nicks`
        // whatever was selected before. Names that are not in the list are ignored, and an empty
        // list clears the selection. It goes through the selection model, so the view's selection
        // mode does not limit it as it does real clicks.
        TMemberListView* members = Form.MemberList();
        for (int i = 0; i < members->Count(); ++i) {
            members->selectionModel()->select(members->model()->index(i, 0), nicks.contains(members->RowCaption(i))
                                                                                 ? QItemSelectionModel::Select
                                                                                 : QItemSelectionModel::Deselect);
        }
    }

    // The order of these members matters. `Server` comes first because the constructor needs its
    // port, and it is destroyed last, after the program that is connected to it. `Form` refers
    // into `Program`, and `Session` points into the form's session list without owning anything.
    testing::FakeIrcServer Server;
    TProgram Program;
    TMainForm& Form = Program.Form;
    TOmbrelChatServer* Session = nullptr;
    bool Accepted = false;
    int Received = 0;
};

} // namespace

// Each test builds its own program and server as locals, so nothing carries over from one test to
// the next except through files, and those live in a directory that is new for each run.
class MainCommandsTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> FData;

private slots:
    // Qt Test calls this before each test function, and before each row of a data-driven one.
    // Replacing the pointer deletes the previous directory, which is possible because the program
    // using it was a local of the finished test.
    void init() { FData = std::make_unique<QTemporaryDir>(); }

    void actionsFollowTheSessionState()
    {
        // The rows form one story played over a single connection: each starts in the state the
        // previous one left, so they cannot be reordered. `Enabled` names just the actions a row
        // checks. For example, me joins without "@", so Kick2 is off until the MODE line of the
        // next row gives operator status.
        struct TRow {
            const char* State;
            std::vector<std::string> Lines;
            std::map<QString, bool> Enabled;
            bool CloseLink = false;
        };
        const std::vector<TRow> rows{
            {"logging in",
             {},
             {{"Connect1", false},
              {"End1", true},
              {"Join2", false},
              {"Invite2", false},
              {"Part2", false},
              {"Mode2", false},
              {"Kick2", false}}},
            {"ready",
             {":irc.test 001 me :Welcome", ":irc.test 376 me :End of MOTD"},
             {{"Join2", true}, {"Invite2", true}, {"Part2", false}, {"Mode2", false}, {"Kick2", false}}},
            {"in a channel",
             {":me!user@local JOIN :#a", ":irc.test 353 me = #a :me bob", ":irc.test 366 me #a :End"},
             {{"Join2", true}, {"Part2", true}, {"Mode2", true}, {"Kick2", false}}},
            {"operator", {":bob!b@example.org MODE #a +o me"}, {{"Part2", true}, {"Mode2", true}, {"Kick2", true}}},
            {"disconnected",
             {"ERROR :Closing Link"},
             {{"Connect1", true},
              {"End1", false},
              {"Join2", false},
              {"Invite2", false},
              {"Part2", false},
              {"Mode2", false},
              {"Kick2", false}},
             true},
        };
        TConnected f(FData->path());
        QVERIFY(f.Accepted);
        for (const TRow& row : rows) {
            // The closing row does not go through `Feed`, since the connection ends right behind
            // the line. The session's own state is the thing to wait for.
            if (row.CloseLink) {
                f.Server.Send(row.Lines[0]);
                f.Server.Close();
                QVERIFY(QTest::qWaitFor([&f] { return !f.Session->Connected(); }, WaitMs));
            } else {
                QVERIFY2(f.FeedAll(row.Lines), row.State);
            }
            emit f.Form.menuBar()->actions().at(0)->menu()->aboutToShow(); // opening a menu recomputes them
            for (const auto& [name, enabled] : row.Enabled) {
                QVERIFY2(f.Action(name.toLatin1().constData())->isEnabled() == enabled,
                         qPrintable(QStringLiteral("%1: %2").arg(row.State, name)));
            }
            // These five do not depend on the connection, so they are checked again in each state,
            // after the disconnect too.
            for (const char* always : {"Option1", "SetNick1", "ExecMacro1", "IRCOPT1", "EditMacro1"}) {
                QVERIFY2(f.Action(always)->isEnabled(), always);
            }
        }
    }

    void trayMenuShowsAndHidesTheWindowAndQuitsWithTheQuestion()
    {
        TConnected f(FData->path());
        QVERIFY(f.Accepted);
        TTrayIcon* tray = f.Form.Tray();
        QVERIFY(tray != nullptr);
        QStringList captions;
        // Separators are left out, but the order of the captions counts, because the lists are
        // compared as sequences.
        for (const QAction* item : tray->Menu()->actions()) {
            if (!item->isSeparator()) {
                captions << item->text();
            }
        }
        QCOMPARE(captions, (QStringList{"表示/隠す", "すべて接続", "すべて切断", "終了"}));
        // One action does both: the first trigger hides the window and the second brings it back.
        tray->ShowHideAction()->trigger();
        QVERIFY(!f.Form.isVisible());
        tray->ShowHideAction()->trigger();
        QVERIFY(f.Form.isVisible());

        bool closed = false;
        f.Form.OnClosed = [&closed] { closed = true; };
        // The answer has to be arranged before the trigger. A modal dialog runs its own event
        // loop, so `trigger()` would not return until something closes the dialog.
        WhenModal(*f.Program.QuitMessage, [&] { f.Program.QuitMessage->accept(); });
        tray->QuitAction()->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(closed, WaitMs);
        QVERIFY(f.Sent("QUIT :"));
    }

    // Without a notification area the setting changes nothing: closing still asks and closes.
    void closeToTrayWithoutATrayHostStillAsksToClose()
    {
        // Written before the program is built, so that the setting is already there when the
        // program starts.
        WriteFile(FData->filePath(QStringLiteral("Settings/Settings/Settings.ini")), "[Main]\r\nCloseToTray=1\r\n");
        TConnected f(FData->path());
        QVERIFY(f.Accepted);
        // The two checks set up the case: the setting has been read as on, yet the tray icon is
        // not shown. Hiding the window now would leave the user no icon to bring it back with.
        QVERIFY(f.Form.CloseToTray());
        QVERIFY(!f.Form.Tray()->IsShown());
        bool asked = false;
        WhenModal(*f.Program.QuitMessage, [&] {
            asked = true;
            f.Program.QuitMessage->reject();
        });
        // The question is asked inside `close()`, so `asked` is settled when the call returns.
        // Rejecting it must leave the window visible.
        f.Form.close();
        QVERIFY(asked);
        QVERIFY(f.Form.isVisible());
    }

    void trayConnectsEverySavedServerAndDisconnectsWithEachSavedMessage()
    {
        // Both servers are declared before the program, so they are still there while it shuts
        // down.
        testing::FakeIrcServer first;
        testing::FakeIrcServer second;
        // Neither entry connects by itself, unlike server 0 of `TConnected`. The check that both
        // sessions are offline before the tray action runs depends on that.
        QByteArray servers = "[Servers]\r\nCount=2\r\n" +
                             ServerSection(0, "irc1", first.Port(), false, "OutMessage=bye one\r\n") +
                             ServerSection(1, "irc2", second.Port(), false, "OutMessage=bye two\r\n");
        WriteFile(FData->path() + QStringLiteral("/Settings/Settings/Servers.ini"), servers);
        TProgram program(FData->path());
        program.Form.Initialize();
        program.Form.show();
        TOmbrelChatServerList& sessions = *program.Form.Sessions();
        QCOMPARE(sessions.Count(), 2);
        QVERIFY(!sessions.Items(0)->Connected() && !sessions.Items(1)->Connected());
        program.Form.Tray()->ConnectAllAction()->trigger();
        QVERIFY(first.Accept());
        QVERIFY(second.Accept());
        for (testing::FakeIrcServer* server : {&first, &second}) {
            server->Send(":irc.test 001 me :Welcome");
            server->Send(":irc.test 376 me :End of MOTD");
        }
        // Both logins have to be complete before the disconnect, so that each session is in the
        // same state when it sends its message.
        QTRY_VERIFY_WITH_TIMEOUT(sessions.Items(0)->IsReady() && sessions.Items(1)->IsReady(), WaitMs);
        program.Form.Tray()->DisconnectAllAction()->trigger();
        // Each server is paired with its own saved text, so a program that sent one message to
        // both would fail. Earlier lines such as those of the login are read and skipped.
        for (auto [server, quit] : {std::pair{&first, "QUIT :bye one"}, std::pair{&second, "QUIT :bye two"}}) {
            bool quitSeen = false;
            while (std::optional<std::string> line = server->ReadLine()) {
                if (*line == quit) {
                    quitSeen = true;
                    break;
                }
            }
            QVERIFY2(quitSeen, quit);
        }
    }

    void trayIconFollowsUnreadLinesAndCalls()
    {
        TConnected f(FData->path());
        QVERIFY(f.Accepted);
        // Both settings are turned on before any line arrives, so that a line with our own
        // nickname counts as a call.
        f.Program.Fonts.FontData().SetIsCallOwnNick(true);
        f.Program.Fonts.FontData().SetIsCallDialog(true);
        TTrayIcon* tray = f.Form.Tray();
        const QIcon normal = tray->CurrentIcon();
        QVERIFY(f.InChannelA());
        QVERIFY(f.FeedAll({":me!user@local JOIN :#b", ":irc.test 366 me #b :End"}));
        QCOMPARE(tray->State(), TTrayState::tsNormal);
        const WideString onScreen = f.Session->ActiveChannelName();
        // The test does not assume which channel the second join leaves on screen. It picks the
        // other one: with "#b" showing, the line goes to "#a", and a line in a channel out of
        // sight is what makes the state unread.
        const std::string other = onScreen == u"#a" ? "#b" : "#a";
        QVERIFY(f.Feed(":bob!b@h PRIVMSG " + other + " :over here"));
        QCOMPARE(tray->State(), TTrayState::tsUnread);
        const QIcon unread = tray->CurrentIcon();
        // `QIcon` has no equality operator, so the cache keys tell whether two icons are
        // different.
        QVERIFY(unread.cacheKey() != normal.cacheKey());
        SelectTabOf(f.Form, Utf8ToWide(other));
        QCOMPARE(tray->State(), TTrayState::tsNormal);

        // The channel is on screen by now, so a line there would not be out of sight. Another
        // active window takes the focus away, and the line with our nickname must then show as a
        // call.
        QWidget elsewhere;
        elsewhere.show();
        elsewhere.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&elsewhere));
        QVERIFY(f.Feed(":bob!b@h PRIVMSG " + other + " :me, are you there?"));
        QCOMPARE(tray->State(), TTrayState::tsCalled);
        QVERIFY(tray->CurrentIcon().cacheKey() != normal.cacheKey());
        QVERIFY(tray->CurrentIcon().cacheKey() != unread.cacheKey());
        elsewhere.hide();
        f.Form.activateWindow();
        // Window activation arrives through the event loop, so the return to normal is waited for
        // and not checked at once.
        QTRY_COMPARE_WITH_TIMEOUT(tray->State(), TTrayState::tsNormal, WaitMs);
    }

    void theIRCSettingsReachTheLiveSettingsAndTheNextLineOnlyOnOk()
    {
        TConnected f(FData->path());
        QVERIFY(f.Accepted);
        QVERIFY(f.InChannelA());
        // This is a copy, not a reference. Comparing the live settings with themselves would prove
        // nothing.
        const TOmbrelChatFontSetting before = f.Program.Fonts.FontData();
        const bool cycle = f.Form.Sessions()->CycleWhenAlone();
        TIRCOptForm& dialog = *f.Program.IRCOpt;
        // The same edits are made twice, cancelled first and then confirmed. The order makes the
        // check box a test of its own: `click()` toggles, so a tick that survived the cancelled
        // round would be undone in the second, and the final check for `!cycle` would fail.
        for (const test::TLeftOpen close : {test::TLeftOpen::Reject, test::TLeftOpen::Accept}) {
            test::WhenModal<TIRCOptForm>([close](TIRCOptForm* shown) {
                auto* events = test::Find<QTreeWidget>(shown, "TreeView2");
                // Without the recursive flag the search would cover the top-level items only.
                // `first()` needs a match, so the event's caption must be exactly "KICK".
                events->setCurrentItem(events->findItems(QStringLiteral("KICK"), Qt::MatchRecursive).first());
                test::Type(shown, "Edit2", QStringLiteral("%n removed %t"));
                test::Find<QCheckBox>(shown, "CheckBox11")->click();
                close == test::TLeftOpen::Accept ? shown->accept() : shown->reject();
            });
            f.Action("IRCOPT1")->trigger();
            if (close == test::TLeftOpen::Reject) {
                QVERIFY(f.Program.Fonts.FontData() == before);
                QCOMPARE(f.Form.Sessions()->CycleWhenAlone(), cycle);
            }
        }
        QVERIFY(f.Program.Fonts.FontData().EventStyles(esKick).Text == u"%n removed %t");
        QCOMPARE(f.Form.Sessions()->CycleWhenAlone(), !cycle);
        QVERIFY(dialog.Data() == f.Program.Fonts.FontData());
        // Shows the new text at work on the next line: with "%n removed %t", carol kicking dave
        // must read "carol removed dave". Only the end of the view is compared, so whatever stands
        // before the text on that line does not matter.
        QVERIFY(f.Feed(":carol!c@h KICK #a dave :bye"));
        auto* view = dynamic_cast<TRichView*>(f.Form.Sessions()->ActiveView);
        QVERIFY(view != nullptr);
        QTRY_VERIFY2(view->toPlainText().endsWith(QStringLiteral(" carol removed dave")),
                     qPrintable(view->toPlainText()));
    }

    void theMacroEditorsUseMarksAreSavedInServersIni()
    {
        TConnected f(FData->path());
        QVERIFY(f.Accepted);
        const std::string folder = f.Program.Macros.MacroDir();
        // The folder and the file have to exist before the dialog opens, because the dialog lists
        // what it finds. Opening the file for writing creates it, and it can stay empty since only
        // its name is used.
        QVERIFY(ForceDirectories(folder));
        QFile file(QString::fromStdString(folder + "greet.tmf"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        test::WhenModal<TMacroChooseForm>([](TMacroChooseForm* shown) {
            auto* files = test::Find<QListWidget>(shown, "CLB1");
            QCOMPARE(files->count(), 1);
            files->item(0)->setCheckState(Qt::Checked);
            test::Click(shown, "Button2");
        });
        f.Action("EditMacro1")->trigger();
        // The result is read from disk into a separate list and not from the running program, so
        // it proves that the mark was saved. The name is kept without its extension, "greet.tmf"
        // becoming "greet", and server 1 must stay without macros.
        TIRCConnectServerList saved;
        saved.LoadFromIni((FData->path() + QStringLiteral("/Settings/Settings/Servers.ini")).toStdString(),
                          f.Program.Credentials);
        QVERIFY(saved.Items(0)->UseMacros() == std::vector<AnsiString>{"greet"});
        QVERIFY(saved.Items(1)->UseMacros().empty());
    }

    void treeMenuOffersWhatTheNodeAllows()
    {
        TConnected f(FData->path());
        QVERIFY(f.Accepted);
        QVERIFY(f.FeedAll({":irc.test 001 me :Welcome", ":irc.test 376 me :End of MOTD"}));
        const TTreeNode* connected = f.Form.Tree()->TopLevel(0);
        using TShown = std::map<QString, QString>;
        QCOMPARE(f.TreeMenuOf(connected), TShown({{"Q1", "サーバーから抜ける(&Q)"}}));
        QCOMPARE(f.TreeMenuOf(f.Form.Tree()->TopLevel(1)), TShown({{"J2", "サーバーに入る(&J)"}}));
        // A saved channel that is not joined offers entering, its settings and its log. After the
        // join below, leaving takes the place of entering and the log item is gone. The node is
        // looked up again after the join instead of being kept.
        const TTreeNode* saved = f.Form.FindNode(0, u"#s");
        QCOMPARE(f.TreeMenuOf(saved),
                 TShown({{"J1", "#sに入る(&J)"}, {"M7", "#sの設定を変える(&M)"}, {"O4", "ログを見る(&O)"}}));
        QVERIFY(f.FeedAll({":me!user@local JOIN :#s", ":irc.test 353 me = #s :me", ":irc.test 366 me #s :End"}));
        QCOMPARE(f.TreeMenuOf(f.Form.FindNode(0, u"#s")),
                 TShown({{"L2", "#sから抜ける(&L)"}, {"M7", "#sの設定を変える(&M)"}}));
    }

    void tabAndMemberMenusOfferWhatTheyAllow()
    {
        TConnected f(FData->path());
        QVERIFY(f.Accepted);
        QVERIFY(f.InChannelA());
        using TShown = std::map<QString, QString>;
        QTabBar* tabs = f.Form.ChannelTabs();
        // Position decides here: the request is made in the middle of the given tab. Tab 0 is the
        // server, 1 is "#a", and the last one, for a new channel, must offer nothing.
        auto tabMenuOf = [&f, tabs](int tab) {
            emit tabs->customContextMenuRequested(tabs->tabRect(tab).center());
            return f.Shown("PopupMenu4");
        };
        QCOMPARE(tabMenuOf(0), TShown({{"L1", "サーバーから抜ける(&L)"}}));
        QCOMPARE(
            tabMenuOf(1),
            TShown({{"MenuItem2", "#aから抜ける(&L)"}, {"L3", "#aのログを見る(&O)"}, {"M6", "#aの設定を変える(&M)"}}));
        QCOMPARE(tabMenuOf(2), TShown()); // "新しいチャンネル"

        TMemberListView* members = f.Form.MemberList();
        // The position is the same for each request while the expected menus differ, so the menu
        // has to follow the selection and not the row under the pointer.
        auto memberMenuOf = [&f, members](const QStringList& nicks) {
            f.SelectMembers(nicks);
            emit members->customContextMenuRequested(QPoint(4, 4));
            return f.Shown("PopupMenu1");
        };
        // Each expectation is this pair plus what the selection allows: three more items for one
        // other member, one more for ourselves, none for two members. Once carol takes our
        // operator status away, the pair goes too and the menu for two members is empty.
        const TShown operatorItems{{"o2", "(+&o)オペレータ権限を与える"}, {"N01", "(-o)オペレータ権限を奪う(&d)"}};
        TShown one = operatorItems;
        one.insert(
            {{"A5", "自動オペレータ権限の設定(&A)"}, {"W1", "情報を取得する(&W)"}, {"F1", "ファイルを送る(&F)"}});
        QCOMPARE(memberMenuOf({"bob"}), one);
        TShown own = operatorItems;
        own.insert({"W1", "情報を取得する(&W)"});
        QCOMPARE(memberMenuOf({"me"}), own);
        QCOMPARE(memberMenuOf({"bob", "dave"}), operatorItems);
        QVERIFY(f.Feed(":carol!c@example.org MODE #a -o me"));
        QCOMPARE(memberMenuOf({"bob", "dave"}), TShown());
    }

    void choosingAPartnerInTheServerViewShowsTheTalk()
    {
        TConnected f(FData->path());
        QVERIFY(f.Accepted);
        QVERIFY(f.InChannelA());
        // A private message is what puts carol among the partners listed in the server view, tab
        // 0.
        QVERIFY(f.Feed(":carol!c@example.org PRIVMSG me :こんにちは"));
        f.Form.ChannelTabs()->setCurrentIndex(0);
        TOmbrelChatServer* active = f.Form.Sessions()->Active();
        QCOMPARE(active->ActiveTarget(), WideString()); // the partner highlighted on the way stays off screen
        TMemberListView* members = f.Form.MemberList();
        const int carol = RowOf(*members, "carol");
        QVERIFY(carol >= 0);
        // Clearing first makes the next call a real change of selection, since the partner may
        // already be highlighted.
        members->clearSelection();
        members->SelectRow(carol);
        QCOMPARE(active->ActiveTarget(), WideString(u"carol"));
        // Deselecting is the way back: with no partner selected, the server view has no target
        // again.
        members->selectionModel()->select(members->model()->index(carol, 0), QItemSelectionModel::Deselect);
        QCOMPARE(active->ActiveTarget(), WideString());
    }

    void doubleClickOnAnotherMemberOpensTheTalk_data()
    {
        QTest::addColumn<QString>("nick");
        QTest::addColumn<QString>("target");
        QTest::addColumn<int>("tab");
        // A talk is shown in the server view, hence tab 0 with the partner as target. A double
        // click on oneself must change nothing, so "#a" stays on screen at tab 1.
        QTest::newRow("another member") << "bob"
                                        << "bob" << 0;
        QTest::newRow("oneself") << "me"
                                 << "#a" << 1;
    }

    void doubleClickOnAnotherMemberOpensTheTalk()
    {
        QFETCH(QString, nick);
        QFETCH(QString, target);
        QFETCH(int, tab);
        TConnected f(FData->path());
        QVERIFY(f.Accepted);
        QVERIFY(f.InChannelA());
        TMemberListView* members = f.Form.MemberList();
        const int row = RowOf(*members, nick);
        QVERIFY(row >= 0);
        const QPoint name = NameOf(*members, row);
        QTest::mouseClick(members->viewport(), Qt::LeftButton, {}, name); // a double click starts as one
        QTest::mouseDClick(members->viewport(), Qt::LeftButton, {}, name);
        QTest::mouseRelease(members->viewport(), Qt::LeftButton, {}, name);
        QCOMPARE(f.Form.Sessions()->Active()->ActiveTarget(), ToWide(target));
        QCOMPARE(f.Form.ChannelTabs()->currentIndex(), tab);
    }

    // Several members at once in a channel's list, one partner at a time in the server view's.
    void memberSelectionFollowsTheTab()
    {
        TConnected f(FData->path());
        QVERIFY(f.Accepted);
        QVERIFY(f.InChannelA());
        // Two partners are needed to show that the server view takes only one at a time. Dave is
        // also a member of "#a", so the same name can be clicked in both lists.
        QVERIFY(f.Feed(":carol!c@example.org PRIVMSG me :こんにちは"));
        QVERIFY(f.Feed(":dave!d@example.org PRIVMSG me :やあ"));
        TMemberListView* members = f.Form.MemberList();
        // Real mouse events are used here because the view's selection mode applies to them.
        // Selecting through the selection model, as `SelectMembers` does, would bypass the rule
        // under test.
        auto click = [members](const QString& nick, Qt::KeyboardModifiers modifiers) {
            QTest::mouseClick(members->viewport(), Qt::LeftButton, modifiers, NameOf(*members, RowOf(*members, nick)));
        };
        // The second click holds Ctrl, which adds to the selection where several rows are allowed
        // and replaces it where only one is. So bob and dave both stay in the channel, while carol
        // gives way to dave in the server view.
        auto clickTwo = [members, &click](const QString& first, const QString& second) {
            members->clearSelection();
            click(first, {});
            click(second, Qt::ControlModifier);
            QStringList selected;
            for (int row : members->SelectedRows()) {
                selected << members->RowCaption(row);
            }
            return selected;
        };
        QCOMPARE(clickTwo("bob", "dave"), QStringList({"bob", "dave"}));
        f.Form.ChannelTabs()->setCurrentIndex(0);
        QCOMPARE(clickTwo("carol", "dave"), QStringList({"dave"}));
        // Going back to the channel checks that several rows can be selected again, and not just
        // that the limit was set once.
        SelectTabOf(f.Form, u"#a");
        QCOMPARE(clickTwo("bob", "dave"), QStringList({"bob", "dave"}));
    }

    void nicknameBoxTakesOnlyValidNicknames_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("sent");
        QTest::newRow("valid") << "me_2" << true;
        QTest::newRow("starts with a digit") << "2me" << false;
        QTest::newRow("a blank inside") << "m e" << false;
    }

    void nicknameBoxTakesOnlyValidNicknames()
    {
        QFETCH(QString, typed);
        QFETCH(bool, sent);
        TConnected f(FData->path());
        QVERIFY(f.Accepted);
        QVERIFY(f.FeedAll({":irc.test 001 me :Welcome", ":irc.test 376 me :End of MOTD"}));
        QString prefilled;
        // The box is filled and accepted even for a bad name, so it is the program that has to
        // refuse it after the dialog. The initial text is kept to check that the current nickname
        // is offered.
        test::WhenModal<QInputDialog>([&](QInputDialog* box) {
            prefilled = box->textValue();
            box->setTextValue(typed);
            box->accept();
        });
        f.Action("SetNick1")->trigger();
        QCOMPARE(prefilled, QStringLiteral("me"));
        bool nickSent = false;
        // Reads until the client has been quiet for 300 ms and does not stop at a match. The rows
        // that expect no NICK need that wait, since a missing line can only be told by time.
        while (std::optional<std::string> line = f.Server.ReadLine(std::chrono::milliseconds(300))) {
            nickSent = nickSent || *line == "NICK " + typed.toStdString();
        }
        QCOMPARE(nickSent, sent);
    }

    void cancellingTheNewChannelTabGoesBack()
    {
        TConnected f(FData->path());
        QVERIFY(f.Accepted);
        QVERIFY(f.InChannelA());
        QCOMPARE(TabTexts(f.Form.ChannelTabs()), QStringList({"サーバー", "#a", "新しいチャンネル"}));
        QCOMPARE(f.Form.ChannelTabs()->currentIndex(), 1);
        bool asked = false;
        WhenModal(*f.Program.Join, [&] {
            asked = true;
            f.Program.Join->reject();
        });
        // Changing to the last tab opens the question within this call, so when it returns the
        // dialog has been answered and the tab must already be back at 1.
        f.Form.ChannelTabs()->setCurrentIndex(2);
        QVERIFY(asked);
        QCOMPARE(f.Form.ChannelTabs()->currentIndex(), 1);
        QCOMPARE(f.Form.Sessions()->Active()->ActiveChannelName(), WideString(u"#a"));
    }

    // The start makes no window that is not on screen. A first use makes the window, after the ones it
    // needs, each in the program's order; a second use makes nothing.
    void hiddenWindowsAreMadeOnFirstUseInTheirOrder()
    {
        TConnected f(FData->path());
        QVERIFY(f.Accepted);
        auto made = [&f] {
            QStringList classes;
            // Direct children come in the order they were added to their parent, so for windows
            // created with the main window as parent this list shows the order of their making.
            // The namespace is cut from the class names to keep the expectations short.
            for (const QDialog* dialog : f.Form.findChildren<QDialog*>(Qt::FindDirectChildrenOnly)) {
                classes << QString::fromLatin1(dialog->metaObject()->className()).remove(QStringLiteral("ombrel::"));
            }
            return classes;
        };
        QCOMPARE(made(), QStringList());
        QVERIFY(f.InChannelA());
        QCOMPARE(made(), QStringList());

        const QStringList serverList{QStringLiteral("TStartConnectForm"), QStringLiteral("TTopicModeDialog"),
                                     QStringLiteral("TServerSetupForm"), QStringLiteral("TServerOptForm")};
        for (int use = 0; use < 2; ++use) {
            // The answer is arranged by type and not through the program's own window object, so
            // that arranging it does not count as a first use.
            test::WhenModal<TServerOptForm>([](TServerOptForm* shown) { shown->reject(); });
            f.Action("Option1")->trigger();
            QCOMPARE(made(), serverList);
        }
        for (int use = 0; use < 2; ++use) {
            test::WhenModal<TJoinDialog>([](TJoinDialog* shown) { shown->reject(); });
            f.Action("Join2")->trigger();
            QCOMPARE(made(), serverList + QStringList{QStringLiteral("TJoinDialog")});
        }
        // A window made by a line from the server, with the main window's events on it.
        QVERIFY(f.Feed(":carol!c@example.org PRIVMSG me :こんにちは"));
        // Two more than the server list's four: the join dialog from before and the talk window
        // that the private message has just made.
        QCOMPARE(made().size(), serverList.size() + 2);
        TGetPrivForm* talk = f.Form.findChild<TGetPrivForm*>();
        QVERIFY(talk != nullptr);
        QVERIFY(talk->OnPushActive);
    }

    // The download folder read at start stays in Settings.ini when the DCC window was never made, and is
    // the window's folder once it is.
    void theDownloadFolderOutlivesAStartWithoutTheDCCWindow()
    {
        const QString settings = FData->filePath(QStringLiteral("Settings/Settings/Settings.ini"));
        WriteFile(settings, "[DCC]\r\nDir=/srv/downloads/\r\n");
        {
            TConnected f(FData->path());
            QVERIFY(f.Accepted);
            f.Form.CloseWithoutQuestion();
            QVERIFY(f.Form.findChild<TDCCForm*>() == nullptr);
        }
        QCOMPARE(TIniFile(settings.toStdString()).ReadString(u"DCC", u"Dir", u""), WideString(u"/srv/downloads/"));
        // The second start shares the directory. `TConnected` rewrites Servers.ini only, so
        // Settings.ini is as the first run left it. Using `Program.DCC` here is what makes the
        // window.
        TConnected f(FData->path());
        QVERIFY(f.Accepted);
        QCOMPARE(f.Program.DCC->DownloadDir(), WideString(u"/srv/downloads/"));
    }

    void aFileGoesToTheSelectedMemberAndAnOfferWaitsInTheDCCWindow()
    {
        TConnected f(FData->path());
        QVERIFY(f.Accepted);
        QVERIFY(f.InChannelA());
        f.SelectMembers({"bob"});
        f.Action("F1")->trigger();
        TDCCForm& dcc = *f.Program.DCC;
        QVERIFY(dcc.isVisible());
        QCOMPARE(dcc.Records().Count(), 1);
        QVERIFY(dcc.Records().Items(0)->IsSend);
        QCOMPARE(QString::fromStdU16String(dcc.Records().Items(0)->DestName), QStringLiteral("bob"));
        // The blank in the name is deliberate: the offer has to put such a name in quotes. The
        // three bytes written are the 3 at the end of the expected line.
        const QString file = FData->filePath(QStringLiteral("my notes.txt"));
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write("abc");
        out.close();
        dcc.FileEdit()->setText(file);
        // The system picks the port, and the listener closes again before the number goes into the
        // window, because the window has to listen on that port itself.
        TTcpListener probe; // a port that is free now
        QVERIFY(probe.Listen("", 0));
        const std::uint16_t port = probe.Port();
        probe.Close();
        dcc.PortBox()->setValue(port);
        dcc.ActionClick();
        // The literal is split after \x01 because a hex escape takes as many hex digits as follow,
        // and D and C are hex digits. Joined up, it would no longer be one control character and
        // the word DCC.
        QVERIFY(f.Sent("Privmsg bob :\x01"
                       "DCC SEND \"my notes.txt\" 2130706433 " +
                       std::to_string(port) + " 3\x01"));
        dcc.StopClick();

        // An offer whose name contains a path must not choose its own folder. From
        // "../../.profile" only "profile" is kept, without the directories and the leading dot.
        // The last number, 10, is the file size, and the offer becomes the second record, at index
        // 1.
        QVERIFY(f.Feed(":carol!c@example.org PRIVMSG me :\x01"
                       "DCC SEND ../../.profile 2130706433 5000 10\x01"));
        QCOMPARE(dcc.Records().Count(), 2);
        const TOmbrelIRCDCCData& offer = *dcc.Records().Items(1);
        QCOMPARE(QString::fromStdU16String(offer.DestName), QStringLiteral("carol"));
        QCOMPARE(QString::fromStdU16String(offer.ServerName), QStringLiteral("irc1"));
        QCOMPARE(QString::fromStdU16String(offer.DestFile), QStringLiteral("profile"));
        QCOMPARE(offer.FileSize, std::int64_t{10});
        QVERIFY(!offer.Started()); // waits for the user's click
    }

    void operatorStatusGoesToTheSelectedMembersWithoutIt()
    {
        TConnected f(FData->path());
        QVERIFY(f.Accepted);
        QVERIFY(f.InChannelA());
        // Carol is already an operator, so giving goes to bob and dave in one line, with one "o"
        // per name, and taking goes to carol alone. The server never confirms the first change, so
        // bob and dave still count as members without the status at the second action.
        f.SelectMembers({"bob", "carol", "dave"});
        f.Action("o2")->trigger();
        QVERIFY(f.Sent("MODE #a +oo bob dave"));
        f.Action("N01")->trigger();
        QVERIFY(f.Sent("MODE #a -o carol"));
        QVERIFY(f.Server.ExpectSilence(std::chrono::milliseconds(200))); // one line each
    }

    // The server list dialog and the channel dialog of a saved channel offer only automatic, JIS and
    // UTF-8: confirming either keeps a code page learned from a join.
    void confirmedDialogsKeepLearnedCodePages()
    {
        TConnected f(FData->path());
        QVERIFY(f.Accepted);
        QVERIFY(f.InChannelA());
        // Looks the channel up again on each call, so the value is the one in force after a dialog
        // and not one remembered from before.
        auto codePageOf = [&f](const char* channel) {
            return f.Form.ServerSettings()->Items(0)->FindChannel(channel)->Codepage();
        };
        QCOMPARE(codePageOf("#a"), cpJIS);
        // Set directly, because this code page is one the dialogs cannot show. Confirming must not
        // replace it with one that they can.
        f.Form.ServerSettings()->Items(0)->FindChannel("#s")->SetCodepage(cpShiftJIS);
        WhenModal(*f.Program.ServerOpt, [&f] { f.Program.ServerOpt->accept(); });
        f.Action("Option1")->trigger();
        QCOMPARE(codePageOf("#a"), cpJIS);
        QCOMPARE(codePageOf("#s"), cpShiftJIS);
        // Compares pointers: after the dialog is confirmed, the session must still use the very
        // entry that is in the server list and not a stale one.
        QCOMPARE(f.Form.Sessions()->Items(0)->Setting(), f.Form.ServerSettings()->Items(0));

        // Called for its effect only. The settings action works on the node whose menu was opened
        // last, and the topic checked below shows that it was "#s".
        f.TreeMenuOf(f.Form.FindNode(0, u"#s"));
        WhenModal(*f.Program.TopicMode, [&f] {
            f.Program.TopicMode->SetTopic(u"新しい話題");
            f.Program.TopicMode->accept();
        });
        f.Action("M7")->trigger();
        QCOMPARE(f.Form.ServerSettings()->Items(0)->FindChannel("#s")->DefaultTopic(), ToHostBytes(u"新しい話題"));
        QCOMPARE(codePageOf("#s"), cpShiftJIS);
    }

    // What a start after a crash reads: the files as they are on disk while the window still runs.
    void confirmedDialogsAreOnDiskAtOnce()
    {
        TConnected f(FData->path());
        QVERIFY(f.Accepted);
        const std::string serversFile = FData->filePath(QStringLiteral("Settings/Settings/Servers.ini")).toStdString();
        // Loads the file anew on each call, so the result is never what the program holds in
        // memory. The "?" stands for a file that does not have both servers and matches none of
        // the expected topics.
        auto onDisk = [&] {
            TIRCConnectServerList saved;
            saved.LoadFromIni(serversFile, f.Program.Credentials);
            return saved.Count() == 2 ? FromHostBytes(saved.Items(0)->FindChannel("#s")->DefaultTopic()) : u"?";
        };
        f.TreeMenuOf(f.Form.FindNode(0, u"#s"));
        WhenModal(*f.Program.TopicMode, [&f] {
            f.Program.TopicMode->SetTopic(u"保存済みの話題");
            f.Program.TopicMode->accept();
        });
        f.Action("M7")->trigger();
        QCOMPARE(onDisk(), WideString(u"保存済みの話題"));

        // Changes the topic in memory only. The dialog is then confirmed without an edit, so the
        // new text can reach the file only if confirming writes the list.
        f.Form.ServerSettings()->Items(0)->FindChannel("#s")->SetDefaultTopic(ToHostBytes(u"一覧から"));
        WhenModal(*f.Program.ServerOpt, [&f] { f.Program.ServerOpt->accept(); });
        f.Action("Option1")->trigger();
        QCOMPARE(onDisk(), WideString(u"一覧から"));

        f.Form.findChild<QAction*>(QStringLiteral("ToolBarNone"))->trigger();
        TIniFile settings(FData->filePath(QStringLiteral("Settings/Settings/Settings.ini")).toStdString());
        // The default of -1 keeps a missing key apart from the expected 2.
        QCOMPARE(settings.ReadInteger(u"Visible", u"ToolBar", -1), 2);

        const bool ownNickCalls = f.Program.Fonts.FontData().IsCallOwnNick();
        // Each value is given in a way that can be told from an unsaved one. The nickname call is
        // the opposite of what it was, and `AutoNaruto` is set to false while the read below
        // defaults to true, so a missing key fails.
        WhenModal(*f.Program.IRCOpt, [&f, ownNickCalls] {
            TOmbrelChatFontSetting changed = f.Program.IRCOpt->Data();
            changed.SetIsCallOwnNick(!ownNickCalls);
            f.Program.IRCOpt->SetData(changed);
            f.Program.IRCOpt->SetAutoNaruto(false);
            f.Program.IRCOpt->SetSlashMode(TSlashMode::smText);
            f.Program.IRCOpt->accept();
        });
        f.Action("IRCOPT1")->trigger();
        TOmbrelChatFontSetting styles;
        styles.LoadFromFile(FData->filePath(QStringLiteral("Settings/Settings/Styles.ini")).toStdString());
        QCOMPARE(styles.IsCallOwnNick(), !ownNickCalls);
        // Opened anew after the dialog, as `settings` above was opened before these changes were
        // made.
        TIniFile afterDialog(FData->filePath(QStringLiteral("Settings/Settings/Settings.ini")).toStdString());
        QCOMPARE(afterDialog.ReadBool(u"Naruto", u"AutoNaruto", true), false);
        QCOMPARE(f.Form.SlashMode(), TSlashMode::smText);
        QCOMPARE(ReadSlashMode(afterDialog), TSlashMode::smText);
    }

    // Kicked from a channel that is not saved: the server view says who and why, the channel's log has the
    // kick, the channel stays in the tree, and a double click on it joins it again.
    void beingKickedSaysWhoAndWhyAndADoubleClickRejoins()
    {
        TConnected f(FData->path());
        QVERIFY(f.Accepted);
        // Turned on before the joins, so that the kick is already covered by the log.
        f.Program.Fonts.FontData().SetSaveTextLog(true);
        QVERIFY(f.InChannelA());
        QVERIFY(f.FeedAll({":me!user@local JOIN :#x", ":irc.test 353 me = #x :me bob",
                           ":irc.test 366 me #x :End of NAMES list", ":bob!b@h KICK #x me :spam"}));
        // The logs have to be finished before they are read below. Without this wait the kick
        // could still be missing from the file.
        f.Program.Fonts.WaitForLogs();
        const QString said = QStringLiteral("bob により #x から追い出されました (spam)");
        auto* server = dynamic_cast<QPlainTextEdit*>(f.Session->ExistingServerView());
        QVERIFY(server != nullptr);
        QTRY_VERIFY2(server->toPlainText().contains(said), qPrintable(server->toPlainText()));
        QString logs;
        // Collects each text file below the log folder, so the test does not depend on how logs
        // are named or sorted into folders. The pattern allows other characters around the names
        // for the same reason.
        QDirIterator files(FData->filePath(QStringLiteral("Logs")), {QStringLiteral("*.txt")}, QDir::Files,
                           QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile file(files.next());
            QVERIFY(file.open(QIODevice::ReadOnly));
            logs += QString::fromUtf8(file.readAll());
        }
        QVERIFY2(
            logs.contains(QRegularExpression(QStringLiteral("bob.* has Kicked .*me.* out from .*#x.* \\(spam\\)"))),
            qPrintable(logs));

        // The parent is checked as well because the count at the end goes through its children.
        const TTreeNode* node = f.Form.FindNode(0, u"#x");
        QVERIFY(node != nullptr && node->Parent() != nullptr);
        QVERIFY(!f.Session->IsJoined(u"#x"));
        emit f.Form.TreeView()->doubleClicked(f.Form.Tree()->IndexOf(node));
        QVERIFY(f.Sent("JOIN #x"));
        QVERIFY(f.FeedAll(
            {":me!user@local JOIN :#x", ":irc.test 353 me = #x :me", ":irc.test 366 me #x :End of NAMES list"}));
        QVERIFY(f.Session->IsJoined(u"#x"));
        // Joining again must reuse the node that stayed behind. A second node with the same text
        // would make this 2.
        int nodes = 0;
        for (int i = 0; i < node->Parent()->ChildCount(); ++i) {
            nodes += node->Parent()->Child(i)->Text == QStringLiteral("#x") ? 1 : 0;
        }
        QCOMPARE(nodes, 1);
    }

    void topicAJoinBringsShowsAtOnce()
    {
        TConnected f(FData->path());
        QVERIFY(f.Accepted);
        QVERIFY(f.InChannelA());
        QCOMPARE(f.Session->ActiveChannelName(), WideString(u"#a"));
        QVERIFY(f.Feed(":irc.test 332 me #a :plans for the weekend"));
        // There is no wait after `Feed`: once the line has been handled, the status line must
        // already have the topic.
        QVERIFY2(f.Form.StatusLine()->text().contains(QStringLiteral("plans for the weekend")),
                 qPrintable(f.Form.StatusLine()->text()));
    }

    void kickAndInviteSendTheirLines()
    {
        TConnected f(FData->path());
        QVERIFY(f.Accepted);
        QVERIFY(f.InChannelA());
        // The dialog is filled through its own controls. The line then needs three things: the
        // channel on screen, the chosen name and the reason, giving "Kick #a bob :bye".
        WhenModal(*f.Program.Kick, [&f] {
            f.Program.Kick->findChild<QComboBox*>(QStringLiteral("KickUser"))->setCurrentText(QStringLiteral("bob"));
            f.Program.Kick->SetReason(u"bye");
            f.Program.Kick->accept();
        });
        f.Action("Kick2")->trigger();
        QVERIFY(f.Sent("Kick #a bob :bye")); // the command word as the engine writes it
        WhenModal(*f.Program.Invite, [&f] {
            f.Program.Invite->SetInviteName(u"eve");
            f.Program.Invite->SetInviteChannel(u"#a");
            f.Program.Invite->accept();
        });
        f.Action("Invite2")->trigger();
        QVERIFY(f.Sent("INVITE eve :#a"));
    }
};

// Supplies `main` with an application object and runs the private slots as tests. The moc output
// is included below because a class with `Q_OBJECT` is declared in this source file and not in a
// header.
QTEST_MAIN(MainCommandsTest)
#include "MainCommandsTest.moc"
