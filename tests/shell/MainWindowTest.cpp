// The main window offscreen: the input area's modes, keys and history; the visibility options and the
// settings written at close; the tree and the tabs following a session against the scripted server.
#include "MainWindowFixture.h"
#include "sessions/TOmbrelChatServerList.h"
#include "settings/CConnect.h"
#include "settings/IniFile.h"
#include "shell/FError.h"
#include "shell/FMainMemberList.h"
#include "shell/InputArea.h"
#include "shell/ProgramStart.h"
#include "shell/RichView.h"
#include "support/FakeIrcServer.h"
#include "text/CodePages.h"

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QTreeView>
#include <climits>
#include <functional>

using namespace ombrel;

namespace {

// A tree row as text: indented by depth, then the image, and the unread mark.
QString RowText(const QString& text, int depth, int image, bool unread)
{
    // Two spaces stand for each level, so depth 1, "#y", image 3 and unread give "  #y 3 unread".
    // NodeRows and ViewRows both build their rows here, which lets one expected list be compared
    // with the model and with the view.
    return QString(depth * 2, u' ') + text + u' ' + QString::number(image) +
           (unread ? QStringLiteral(" unread") : QString());
}

// The node's own row goes in before its children's, so the list runs in the order an expanded tree
// has on screen from top to bottom.
void AddNodeRows(const TTreeNode& node, int depth, QStringList& rows)
{
    rows << RowText(node.Text, depth, node.Image, node.Unread);
    for (int i = 0; i < node.ChildCount(); ++i) {
        AddNodeRows(*node.Child(i), depth + 1, rows);
    }
}

// The rows come from the model alone, so this also works while the tree is hidden and has no view.
// Top-level nodes start at depth 0; an empty tree gives an empty list.
QStringList NodeRows(const TChannelTreeModel& tree)
{
    QStringList rows;
    for (int i = 0; i < tree.TopLevelCount(); ++i) {
        AddNodeRows(*tree.TopLevel(i), 0, rows);
    }
    return rows;
}

// The rows a tree view shows, top to bottom, as the view lays them out.
QStringList ViewRows(const QTreeView& view)
{
    QStringList rows;
    // The walk starts at the row under the top left corner, so the view has to be scrolled to its
    // top. An empty view gives an invalid index there and so an empty list. indexBelow steps over
    // the children of collapsed nodes, which therefore count as not shown.
    for (QModelIndex row = view.indexAt(QPoint(1, 1)); row.isValid(); row = view.indexBelow(row)) {
        // A row with an empty rectangle has no place on screen yet. The list ends there, so a
        // polled comparison sees too few rows and tries again once the layout is done.
        if (view.visualRect(row).isEmpty()) {
            break;
        }
        int depth = 0;
        // A top-level row has an invalid parent, so it gets depth 0, and a channel under a server
        // gets depth 1, the same depths AddNodeRows counts.
        for (QModelIndex up = row.parent(); up.isValid(); up = up.parent()) {
            ++depth;
        }
        // The image number is taken from the node behind the row, but the text and the unread mark
        // are what the model hands the view. Bold type is the unread mark here, so a node whose
        // flag is set without a bold font would show up as a difference from NodeRows.
        const int image = TChannelTreeModel::NodeAt(row)->Image;
        rows << RowText(row.data().toString(), depth, image, row.data(Qt::FontRole).value<QFont>().bold());
    }
    return rows;
}

// One call of the input area's SayToActive. Kind is 0 for a message, 1 for a notice and 2 for an
// action, as the rows of enterSendsByModifiers_data list them.
struct TSaid {
    int Kind;
    QString Text;
};

// The conversation views on screen, the other channels' view aside.
QList<TRichView*> ViewsOnScreen(TMainForm& form)
{
    // isVisibleTo asks whether a view would be seen if the form were, so the answer does not
    // depend on the form itself being shown. A view hidden by a parent between it and the form is
    // left out as well.
    QList<TRichView*> onScreen;
    for (TRichView* view : form.findChildren<TRichView*>()) {
        if (view->isVisibleTo(&form) && view != form.OtherChannels())
            onScreen << view;
    }
    return onScreen;
}

// Sends a scripted server's line and waits until the engine has read it.
class TLineFeed {
public:
    // Takes over the session's OnReceive handler to count the lines read. The handler keeps the
    // address of this object, so it has to stay where it was made. Lines read before the
    // construction are not counted.
    TLineFeed(testing::FakeIrcServer& server, TOmbrelChatServer& session) : FServer(server)
    {
        session.IRC().OnReceive = [this](TIRCSend*, const WideString&) { ++FReceived; };
    }
    void operator()(const std::string& line)
    {
        // The target is fixed before the line is sent: with 4 lines read so far, the wait ends at
        // 5. The wait runs the event loop, which is what lets the client, living on the same
        // thread, read the line at all.
        const int target = FReceived + 1;
        FServer.Send(line);
        // A failure here leaves only this operator; the test is marked as failed but goes on with
        // its next statement. The line is the failure message, to tell which of many feeds got
        // stuck.
        QVERIFY2(QTest::qWaitFor([&] { return FReceived >= target; }, WaitMs), line.c_str());
    }

private:
    // Held by reference, so the scripted server has to outlive the feed; the tests declare it
    // first.
    testing::FakeIrcServer& FServer;
    // Counts on over a reconnect, because the session object and its handler stay the same;
    // rejoinedChannelShowsItsKeptView feeds both connections through one object.
    int FReceived = 0;
};

} // namespace

// Qt Test runs each private slot as a test, with a slot of the same name plus "_data" supplying
// its rows. The tests of the input area build a TInputFixture and need no files; the others write
// ini files under Settings(), then start a TProgram on the same folder, since the files are read
// by Initialize.
class MainWindowTest : public QObject {
    Q_OBJECT

private:
    // An input area in a shown window with what it says recorded.
    struct TInputFixture {
        // SayToActive is replaced by a recorder, so what would go to a channel ends up in Said and
        // no session is needed. The window is shown at once because focus and visibility are
        // tested on its boxes.
        TInputFixture()
        {
            Input.SayToActive = [this](int kind, const WideString& text) { Said.push_back({kind, ToQString(text)}); };
            Input.ColorForm = &Color;
            Window.resize(300, 200);
            Window.show();
        }
        // Gives a box the keyboard focus and waits until it really has it. The window has to be
        // active first, since QApplication::focusWidget reports a widget of the active window
        // only. The first focus also clears the placeholder text, so typing starts in an empty
        // box.
        void Focus(QWidget* box)
        {
            Window.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&Window));
            box->setFocus();
            QVERIFY(QTest::qWaitFor([box] { return QApplication::focusWidget() == box; }, WaitMs));
        }
        // The order of the members matters: Input is built with the address of Window and is given
        // that of Color, so both come before it. Destruction runs the other way round, and Input
        // goes while both still exist.
        QWidget Window;
        TOnFirstUse<TColorForm> Color;
        TInputArea Input{&Window};
        std::vector<TSaid> Said;
    };

    // The trailing slash lets a file name be appended directly. FData has to be set, so this can
    // be called only after init has run.
    QString Settings() const { return FData->path() + QStringLiteral("/Settings/Settings/"); }

    // The data folder of the running test. A test that starts the program twice uses the same
    // folder both times, which is how settings get from one start to the next.
    std::unique_ptr<QTemporaryDir> FData;

private slots:
    // Qt Test calls this before each test and before each data row. Replacing the pointer deletes
    // the previous folder with its files, so no row sees the ini files of the one before.
    void init() { FData = std::make_unique<QTemporaryDir>(); }

    void enterSendsByModifiers_data()
    {
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("kind");
        QTest::newRow("Enter: PRIVMSG") << int(Qt::NoModifier) << 0;
        QTest::newRow("Shift+Enter: NOTICE") << int(Qt::ShiftModifier) << 1;
        QTest::newRow("Shift+Ctrl+Enter: ACTION") << int(Qt::ShiftModifier | Qt::ControlModifier) << 2;
        // -1 stands for "nothing is sent"; the test takes a different branch for it.
        QTest::newRow("Ctrl+Enter: a line break") << int(Qt::ControlModifier) << -1;
    }

    void enterSendsByModifiers()
    {
        QFETCH(int, modifiers);
        QFETCH(int, kind);
        TInputFixture f;
        f.Input.SetMode(TTalkMode::tmMultiLine);
        f.Focus(f.Input.RichEdit2);
        QTest::keyClicks(f.Input.RichEdit2, QStringLiteral("a"));
        QTest::keyClick(f.Input.RichEdit2, Qt::Key_Return, Qt::KeyboardModifiers(modifiers));
        // In the line break row the text has to stay in the box with the break added, "a\n", and
        // the recorder has to stay empty.
        if (kind < 0) {
            QVERIFY(f.Said.empty());
            QCOMPARE(f.Input.RichEdit2->toPlainText(), QStringLiteral("a\n"));
            return;
        }
        QCOMPARE(f.Said.size(), std::size_t(1));
        QCOMPARE(f.Said[0].Kind, kind);
        QCOMPARE(f.Said[0].Text, QStringLiteral("a"));
        // Sending empties the box, which is what separates this mode from tmPollek, where the text
        // stays.
        QVERIFY(f.Input.RichEdit2->toPlainText().isEmpty());
    }

    void enterDuringCompositionBelongsToTheInputMethod()
    {
        TInputFixture f;
        f.Input.SetMode(TTalkMode::tmOneLine);
        f.Focus(f.Input.Edit1);
        // The text goes in as the composition (preedit) part of the event with nothing committed,
        // so the box holds it only provisionally. Return now confirms the conversion for the input
        // method and must not send.
        QInputMethodEvent composing(QStringLiteral("にほんご"), {});
        QApplication::sendEvent(f.Input.Edit1, &composing);
        QTest::keyClick(f.Input.Edit1, Qt::Key_Return);
        QVERIFY(f.Said.empty());
        // An event with an empty composition part and a commit string ends the composition and
        // puts the final text into the box. The next Return is then an ordinary one and sends it.
        QInputMethodEvent committed;
        committed.setCommitString(QStringLiteral("日本語"));
        QApplication::sendEvent(f.Input.Edit1, &committed);
        QTest::keyClick(f.Input.Edit1, Qt::Key_Return);
        QCOMPARE(f.Said.size(), std::size_t(1));
        QCOMPARE(f.Said[0].Text, QStringLiteral("日本語"));
    }

    void multiLineSendsBothLinesAsOneHistoryEntry()
    {
        TInputFixture f;
        f.Input.SetMode(TTalkMode::tmMultiLine);
        f.Focus(f.Input.RichEdit2);
        QTest::keyClicks(f.Input.RichEdit2, QStringLiteral("a"));
        // Ctrl+Enter breaks the line without sending, so the Return further down finds "a" and
        // "/b" in one text.
        QTest::keyClick(f.Input.RichEdit2, Qt::Key_Return, Qt::ControlModifier);
        QTest::keyClicks(f.Input.RichEdit2, QStringLiteral("/b"));
        QTest::keyClick(f.Input.RichEdit2, Qt::Key_Return);
        QCOMPARE(f.Said.size(), std::size_t(1));
        QCOMPARE(f.Said[0].Text, QStringLiteral("a\n/b")); // a slash is message text too
        QCOMPARE(f.Input.History().Count(), 1);
        // In the multi-line box the history is reached with Ctrl+Up, and the entry comes back with
        // its line break.
        QTest::keyClick(f.Input.RichEdit2, Qt::Key_Up, Qt::ControlModifier);
        QCOMPARE(f.Input.RichEdit2->toPlainText(), QStringLiteral("a\n/b"));
    }

    void pollekSendsTheCaretLineAndKeepsTheText()
    {
        TInputFixture f;
        f.Input.SetMode(TTalkMode::tmPollek);
        f.Focus(f.Input.RichEdit2);
        // Positions in this text: "one" is 0 to 2, its break 3, "two" 4 to 6, its break 7, and
        // "three" starts at 8. So 5 lies in the second line, and after sending it the caret has
        // moved on to 8.
        f.Input.RichEdit2->setPlainText(QStringLiteral("one\ntwo\nthree"));
        QTextCursor cursor = f.Input.RichEdit2->textCursor();
        cursor.setPosition(5); // inside "two"
        f.Input.RichEdit2->setTextCursor(cursor);
        QTest::keyClick(f.Input.RichEdit2, Qt::Key_Return);
        QCOMPARE(f.Said.size(), std::size_t(1));
        QCOMPARE(f.Said[0].Text, QStringLiteral("two"));
        QCOMPARE(f.Input.RichEdit2->textCursor().position(), 8); // start of "three"
        QTest::keyClick(f.Input.RichEdit2, Qt::Key_Backspace);   // lines are not joined
        QCOMPARE(f.Input.RichEdit2->toPlainText(), QStringLiteral("one\ntwo\nthree"));
        // The caret is on the last line now and there is no next one to go to, so a line break is
        // added after "three" and the caret ends on the new empty line.
        QTest::keyClick(f.Input.RichEdit2, Qt::Key_Return);
        QCOMPARE(f.Said.back().Text, QStringLiteral("three"));
        QCOMPARE(f.Input.RichEdit2->toPlainText(), QStringLiteral("one\ntwo\nthree\n"));
        QTest::keyClick(f.Input.RichEdit2, Qt::Key_Return); // an empty line sends nothing
        QCOMPARE(f.Said.size(), std::size_t(2));
        // Sent lines stay in the box in this mode, and none of them goes into the history.
        QCOMPARE(f.Input.History().Count(), 0);
    }

    void historyKeepsTheLastElevenAndBrowsesBack()
    {
        TInputFixture f;
        f.Input.SetMode(TTalkMode::tmOneLine);
        f.Focus(f.Input.Edit1);
        QTest::keyClick(f.Input.Edit1, Qt::Key_Down); // not browsing: the empty unsent text
        QVERIFY(f.Input.Edit1->text().isEmpty());
        // Twelve entries are sent into a history that holds eleven, so "1" drops out and "2" to
        // "12" remain.
        for (int i = 1; i <= 12; ++i) {
            f.Input.Edit1->setText(QString::number(i));
            QTest::keyClick(f.Input.Edit1, Qt::Key_Return);
        }
        QCOMPARE(f.Said.size(), std::size_t(12));
        f.Input.Edit1->setText(QStringLiteral("draft"));
        // The first Up shows "12" and the eleventh shows "2" (12 - 10). Going back from the draft
        // takes one step more than moving between the oldest and newest entries.
        for (int i = 0; i < 11; ++i) {
            QTest::keyClick(f.Input.Edit1, Qt::Key_Up);
        }
        QCOMPARE(f.Input.Edit1->text(), QStringLiteral("2"));
        // At the oldest entry a further Up changes nothing; it neither wraps round nor empties the
        // box.
        QTest::keyClick(f.Input.Edit1, Qt::Key_Up);
        QCOMPARE(f.Input.Edit1->text(), QStringLiteral("2"));
        QTest::keyClick(f.Input.Edit1, Qt::Key_Down);
        QCOMPARE(f.Input.Edit1->text(), QStringLiteral("3"));
        // From "3", nine steps lead to "12" and the tenth leaves the history, bringing back the
        // unsent text that was in the box when browsing began.
        for (int i = 0; i < 10; ++i) {
            QTest::keyClick(f.Input.Edit1, Qt::Key_Down);
        }
        QCOMPARE(f.Input.Edit1->text(), QStringLiteral("draft"));
    }

    void modesShowTheirBoxAndStyleCodesGoToTheFocusedOne()
    {
        TInputFixture f;
        f.Input.SetMode(TTalkMode::tmMultiLine);
        QVERIFY(!f.Input.Edit1->isVisible());
        QVERIFY(f.Input.RichEdit2->isVisible());
        f.Focus(f.Input.RichEdit2);
        QVERIFY(f.Input.RichEdit2->toPlainText().isEmpty()); // the placeholder went with the first focus
        f.Input.RichEdit2->insertPlainText(QStringLiteral("x"));
        // The bold action puts the code \x02 into the box that has the focus, here behind the "x".
        // The text is looked at again after two mode changes, to show that neither of them loses
        // it.
        f.Input.AscBold1->trigger();
        f.Input.SetMode(TTalkMode::tmOneLine);
        QVERIFY(f.Input.Edit1->isVisible());
        QVERIFY(!f.Input.RichEdit2->isVisible());
        f.Focus(f.Input.Edit1);
        QVERIFY(f.Input.Edit1->text().isEmpty());
        f.Input.SetMode(TTalkMode::tmMultiLine);
        f.Focus(f.Input.RichEdit2);
        QCOMPARE(f.Input.RichEdit2->toPlainText(), QStringLiteral("x\x02")); // cleared the first time only

        f.Input.SetMode(TTalkMode::tmOneLine);
        f.Focus(f.Input.Edit1);
        f.Input.AscUnderLine->trigger();
        f.Input.AscItalic->trigger();
        // The check has to be armed before the colour action is triggered, because the dialog runs
        // inside that trigger and nothing after it is reached until the dialog closes.
        WhenModal(*f.Color, [&f] {
            // Entry 2 of the list is the colour "[1]", so the list index is one more than the
            // number written. Together with cell 4 this gives "04,01", foreground first, both with
            // two digits.
            f.Color->BackgroundList()->setCurrentIndex(2); // "[1]"
            f.Color->Cell(4)->click();
        });
        f.Input.AscColor->trigger();
        // The literal is split behind \x03 because a hexadecimal escape takes in all hex digits
        // that follow; unsplit, "\x0304" would be read as one number. The codes stand in the order
        // the actions were triggered.
        QCOMPARE(f.Input.Edit1->text(), QStringLiteral("\x1f\x16\x03"
                                                       "04,01"));
    }

    void keyringServiceOfTheProgram()
    {
        QCOMPARE(KeyringService(QString()), QStringLiteral("OmbrelIRC"));
        // The path is normalised before it becomes part of the name: "/tmp/a/../b/" turns into
        // "/tmp/b". Two spellings of one folder thus share their passwords, while different
        // folders keep theirs apart.
        QCOMPARE(KeyringService(QStringLiteral("/tmp/a/../b/")), QStringLiteral("OmbrelIRC /tmp/b"));
        QVERIFY(KeyringService(QStringLiteral("/tmp/b")) != KeyringService(QStringLiteral("/tmp/c")));
    }

    void firstStartWithoutServersOpensTheWizard()
    {
        TProgram program(FData->path());
        bool wizardShown = false;
        // No Servers.ini exists in the new folder, so Initialize runs the wizard modally and
        // returns only after it is closed. Without this check armed beforehand the test would hang
        // there.
        WhenModal(*program.Wizard, [&] {
            wizardShown = true;
            program.Wizard->reject();
        });
        program.Form.Initialize();
        QVERIFY(wizardShown);
        program.Form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&program.Form));
        QVERIFY(program.Form.Placeholder()->isVisible()); // no view to cover it
        QVERIFY(program.Form.Placeholder()->text().startsWith(QStringLiteral("初期設定画面を間違って")));
        // Cancelling the wizard adds no server; the program goes on with an empty list.
        QCOMPARE(program.Form.ServerSettings()->Count(), 0);
    }

    void visibilityAndSettingsAreReadAndWrittenBack()
    {
        // With AutoConnect off neither server is dialled, so port 1 is never used. Two entries are
        // needed because some parts of the window are shown only when there are several servers.
        WriteFile(Settings() + QStringLiteral("Servers.ini"), "[Servers]\r\nCount=2\r\n" +
                                                                  ServerSection(0, "irc1", 1, false, "") +
                                                                  ServerSection(1, "irc2", 1, false, ""));
        // These values give each part a different outcome: ToolBar=0 shows the tool bar,
        // ServerTree=2 hides the tree, and OtherChannel=1 shows the other channels because there
        // are two servers. TalkMode=2 is tmPollek.
        WriteFile(Settings() + QStringLiteral("Settings.ini"),
                  "[Main]\r\nTalkMode=2\r\n[Visible]\r\nToolBar=0\r\nServerTree=2\r\nOtherChannel=1\r\n"
                  "[Naruto]\r\nAutoNaruto=0\r\n[MainForm]\r\nUserAreaWidth=150\r\n");
        {
            // The program lives in an inner block, so it is completely gone before its files are
            // read back.
            TProgram program(FData->path());
            program.Form.Initialize();
            program.Form.show();
            QVERIFY(QTest::qWaitForWindowExposed(&program.Form));
            QVERIFY(program.Form.ToolBar()->isVisible());
            QVERIFY(!TreeShown(program.Form));
            QVERIFY(program.Form.OtherChannels()->isVisible()); // two servers: "several"
            QCOMPARE(program.Form.Input()->Mode(), TTalkMode::tmPollek);
            QVERIFY(!program.Form.Sessions()->CycleWhenAlone());
            // The model has both servers although the tree is not on screen.
            QCOMPARE(program.Form.Tree()->TopLevelCount(), 2);
            QCOMPARE(program.Form.ChannelTabs()->tabText(0), QStringLiteral("サーバー"));
            QVERIFY(program.Form.close()); // nothing connected: no question
        }
        TIniFile ini((Settings() + QStringLiteral("Settings.ini")).toStdString());
        // Each default differs from the value expected, here -1 against 2, so a key that was not
        // written fails the comparison instead of passing by its default.
        QCOMPARE(ini.ReadInteger(u"Main", u"TalkMode", -1), 2);
        QCOMPARE(ini.ReadInteger(u"Visible", u"ToolBar", -1), 0);
        QCOMPARE(ini.ReadInteger(u"Visible", u"ServerTree", -1), 2);
        QCOMPARE(ini.ReadInteger(u"Visible", u"OtherChannel", -1), 1);
        QCOMPARE(ini.ReadBool(u"Naruto", u"AutoNaruto", true), false);
        QCOMPARE(ini.ReadInteger(u"MainForm", u"UserAreaWidth", -1), 150);
        // This key was not in the file the test wrote, so the 101 comes from the program itself:
        // unset values are written out too.
        QCOMPARE(ini.ReadInteger(u"MainForm", u"TalkRichHeight", -1), 101);
        TIRCConnectServerList servers;
        TMemoryCredentials credentials;
        servers.LoadFromIni((Settings() + QStringLiteral("Servers.ini")).toStdString(), credentials);
        QCOMPARE(servers.Count(), 2);
    }

    void oneServerHidesTheSeveralServerParts()
    {
        // No Settings.ini is written here, so the visibility options and the input mode are the
        // program's defaults, seen with a single server.
        WriteFile(Settings() + QStringLiteral("Servers.ini"),
                  "[Servers]\r\nCount=1\r\n" + ServerSection(0, "irc1", 1, false, ""));
        TProgram program(FData->path());
        program.Form.Initialize();
        program.Form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&program.Form));
        QVERIFY(!program.Form.ToolBar()->isVisible());
        QVERIFY(!TreeShown(program.Form));
        QVERIFY(!program.Form.OtherChannels()->isVisible());
        QCOMPARE(program.Form.Input()->Mode(), TTalkMode::tmOneLine); // the default
    }

    // The placeholder text fills the conversation area only while no view is shown over it; behind a view
    // it is out of the layout.
    void placeholderShowsOnlyWhileNoViewCoversTheArea()
    {
        WriteFile(Settings() + QStringLiteral("Servers.ini"),
                  "[Servers]\r\nCount=1\r\n" + ServerSection(0, "irc1", 1, false, ""));
        TProgram program(FData->path());
        TMainForm& form = program.Form;
        QLabel* placeholder = form.Placeholder();
        const QString notConnected = QStringLiteral("このチャンネルには接続されていません。\r\n"
                                                    "繋ぎたい時は、この画面の上に書かれている指示に従ってください。");
        form.Initialize();
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QCOMPARE(ViewsOnScreen(form).size(), 1); // the server view
        QVERIFY(placeholder->isHidden());

        // The first argument is the index of the server and the second the channel name; an empty
        // name, as further down, means the server's own view.
        form.SwitchTo(0, u"#none"); // a channel without a view
        QVERIFY(ViewsOnScreen(form).isEmpty());
        QVERIFY(placeholder->isVisible());
        QCOMPARE(placeholder->text(), notConnected);
        // Polled because the layout gives the label its size only when the event loop runs, after
        // it has become visible.
        QTRY_COMPARE(placeholder->geometry(), placeholder->parentWidget()->rect());

        form.SwitchTo(0, u"");
        QCOMPARE(ViewsOnScreen(form).size(), 1);
        QVERIFY(placeholder->isHidden());

        EditServers(program, "irc1"); // the last view goes with its server
        // The view of the other channels belongs to the window and not to a server. Being found,
        // and being the only one found, it proves that the server's view was deleted and not just
        // hidden.
        QVERIFY(form.findChildren<TRichView*>().contains(form.OtherChannels()));
        QCOMPARE(form.findChildren<TRichView*>().size(), 1);
        QVERIFY(placeholder->isVisible());
        QCOMPARE(placeholder->text(), notConnected);
    }

    // "&" channels keep their names in tabs and menus, a server without a MOTD still joins, and a
    // bouncer's repeated welcome adds no second "新しいチャンネル" tab.
    void ampersandChannelsAndARepeatedWelcome()
    {
        testing::FakeIrcServer server;
        WriteFile(Settings() + QStringLiteral("Servers.ini"),
                  "[Servers]\r\nCount=1\r\n" +
                      ServerSection(0, "irc1", server.Port(), true, "Channels=1\r\n<0>.Name=&test\r\n"));
        TProgram program(FData->path());
        TMainForm& form = program.Form;
        form.Initialize();
        form.show();
        QVERIFY(server.Accept());
        TOmbrelChatServer* session = form.Sessions()->Items(0);
        TLineFeed feed(server, *session);
        QVERIFY(QTest::qWaitFor([&] { return session->State() == TSessionState::ssLoggingIn; }, WaitMs));
        // The lines the client sent up to its answer to a PING. The answer comes from this (the GUI) thread, so
        // the PING is handled before the blocking reads start.
        auto sentUntilPong = [&] {
            feed("PING :mark");
            QStringList lines;
            // ReadLine blocks and takes lines off the connection, so each call sees only what was
            // sent since the last one. An empty result ends the loop as well, so a missing PONG
            // cannot keep it running.
            while (std::optional<std::string> line = server.ReadLine()) {
                if (*line == "PONG :mark") {
                    break;
                }
                lines << QString::fromStdString(*line);
            }
            // The login lines such as NICK are dropped here, so an expected list has to name the
            // joins only.
            return lines.filter(QStringLiteral("JOIN"));
        };
        feed(":irc.test 001 me :Welcome");
        // 422 says that there is no MOTD. It has to start the automatic joins just as the end of a
        // MOTD (376) does, or a server without one would leave the user in no channel.
        feed(":irc.test 422 me :MOTD File is missing");
        QCOMPARE(sentUntilPong(), QStringList({"JOIN &test"}));
        feed(":me!user@local JOIN :&test");
        feed(":irc.test 353 me = &test :@me %saburo");
        feed(":irc.test 366 me &test :End of NAMES list");
        // A tab bar takes a single "&" as the mark of a shortcut key, so the caption doubles it:
        // "&test" becomes "&&test". The tree and the session keep the plain name.
        QCOMPARE(TabTexts(form.ChannelTabs()), QStringList({"サーバー", "&&test", "新しいチャンネル"}));
        QCOMPARE(form.Tree()->TopLevel(0)->Child(0)->Text, QStringLiteral("&test"));
        QCOMPARE(form.Sessions()->Active()->ActiveChannelName(), WideString(u"&test"));
        QCOMPARE(form.MemberList()->Caption(0), WideString(u"me"));
        QCOMPARE(form.MemberList()->Caption(1), WideString(u"saburo"));
        // "%" in front of a name in the 353 reply is shown by image 3; the tree test further down
        // has 0 for "@" and 1 for "+".
        QCOMPARE(form.MemberList()->ImageIndex(1), 3);

        // Emits the signal a right click on the tab gives, with a point inside tab 1, so that the
        // menu is made for "&test".
        emit form.ChannelTabs()->customContextMenuRequested(form.ChannelTabs()->tabRect(1).center());
        auto* leave = form.findChild<QAction*>(QStringLiteral("MenuItem2"));
        QVERIFY(leave != nullptr && leave->isVisible());
        QCOMPARE(leave->text(), QStringLiteral("&&testから抜ける(&L)"));
        // An open popup takes the mouse and keyboard input of the whole program, so it is closed
        // before the test goes on.
        if (QWidget* popup = QApplication::activePopupWidget()) {
            popup->close();
        }

        for (const char* line : {":irc.test 001 me :Welcome again", ":irc.test 005 me PREFIX=(ov)@+ :are supported",
                                 ":irc.test 375 me :- MOTD -", ":irc.test 376 me :End of MOTD"}) {
            feed(line);
        }
        // The second welcome and MOTD must not join the saved channel again, since the session is
        // still in it.
        QVERIFY(sentUntilPong().isEmpty());
        QCOMPARE(TabTexts(form.ChannelTabs()), QStringList({"サーバー", "&&test", "新しいチャンネル"}));
        // The first tab is chosen in between, because selecting the tab that is already current
        // emits no change and would prove nothing.
        form.ChannelTabs()->setCurrentIndex(0);
        SelectTabOf(form, u"&test");
        QCOMPARE(form.Sessions()->Active()->ActiveChannelName(), WideString(u"&test"));
    }

    void treeAndTabsFollowJoinsPartsAndDisconnect()
    {
        testing::FakeIrcServer server;
        WriteFile(
            Settings() + QStringLiteral("Servers.ini"),
            "[Servers]\r\nCount=2\r\n" +
                ServerSection(0, "irc1", server.Port(), true, "Channels=1\r\n<0>.Name=#a\r\n<0>.AutoConnect=0\r\n") +
                ServerSection(1, "irc2", 1, false, ""));
        TProgram program(FData->path());
        TMainForm& form = program.Form;
        form.Initialize();
        form.show();
        QVERIFY(server.Accept());
        TOmbrelChatServer* session = form.Sessions()->Items(0);
        TLineFeed feed(server, *session);
        QVERIFY(QTest::qWaitFor([&] { return session->State() == TSessionState::ssLoggingIn; }, WaitMs));
        // Reads on until the wanted line turns up and throws away those before it. The checks
        // therefore have to be made in the order the client sends its lines; an earlier line
        // cannot be found afterwards.
        auto sent = [&server](const std::string& wanted) {
            while (std::optional<std::string> line = server.ReadLine()) {
                if (*line == wanted) {
                    return true;
                }
            }
            return false;
        };
        feed(":irc.test 001 me :Welcome");
        QTRY_COMPARE_WITH_TIMEOUT(ImageOf(form.Tree()->TopLevel(0)), tiServerConnected, WaitMs);
        feed(":irc.test 376 me :End of MOTD");
        QCOMPARE(TabTexts(form.ChannelTabs()), QStringList({"サーバー", "新しいチャンネル"}));

        feed(":me!user@local JOIN :#a");
        feed(":irc.test 353 me = #a :@me bob +carol");
        feed(":irc.test 366 me #a :End of NAMES list");
        feed(":me!user@local JOIN :#x");
        QCOMPARE(TabTexts(form.ChannelTabs()), QStringList({"サーバー", "#a", "#x", "新しいチャンネル"}));
        // This pointer is used until the link is dropped near the end, so it also shows that the
        // server's node is kept, not made anew, through joins and parts.
        TTreeNode* node = form.Tree()->TopLevel(0);
        QCOMPARE(node->ChildCount(), 2);
        QCOMPARE(node->Child(0)->Text, QStringLiteral("#a")); // saved channels sort first
        QCOMPARE(ImageOf(node->Child(0)), tiChannelJoined);
        QCOMPARE(node->Child(1)->Text, QStringLiteral("#x"));
        QCOMPARE(ImageOf(node->Child(1)), tiChannelJoined);
        // Nothing was selected, so the first join came on screen with its members.
        QCOMPARE(form.Sessions()->Active()->ActiveChannelName(), WideString(u"#a"));
        QCOMPARE(form.ChannelTabs()->currentIndex(), 1);
        // The members are in the order of their names and not of their status: bob, carol, me. So
        // "me" with "@" is at 2 with image 0, and carol with "+" at 1 with image 1.
        QCOMPARE(form.MemberList()->Count(), 3);
        QCOMPARE(form.MemberList()->Caption(2), WideString(u"me"));
        QCOMPARE(form.MemberList()->ImageIndex(2), 0);
        QCOMPARE(form.MemberList()->ImageIndex(1), 1);

        feed(":irc.test 311 me bob bobuser example.org * :Bob Example");
        QCOMPARE(program.Whois->UserNick(), WideString(u"bob")); // replies go to the whois window

        // Only the answer to our own automatic-operator host query opens that dialog, and it does not wait;
        // replies nobody asked for change no window.
        feed(":bob!bobuser@example.org NOTICE me :\x01PING 0\x01");
        feed(":eve!e@evil.example NOTICE me :\x01VERSION Evil 6.6\x01");
        QVERIFY(!program.AutoOP->isVisible());
        QVERIFY(!program.Whois->isVisible());
        QCOMPARE(program.Whois->UserNick(), WideString(u"bob"));
        // Sends the query of our own that the following reply answers. The reply has the same text
        // as the one ignored before, so the query alone makes the difference.
        form.Sessions()->Active()->SendCTCP(u"bob", u"PING", u"0");
        feed(":bob!bobuser@example.org NOTICE me :\x01PING 0\x01");
        QVERIFY(program.AutoOP->isVisible());
        QVERIFY(!program.AutoOP->isModal());
        program.AutoOP->reject();

        // As operator, a click on the icon column of a member without status gives it.
        TMemberListView* members = form.MemberList();
        // Row 0 is bob, the one member without a status. The click goes 4 pixels from the left
        // edge, inside the icon column, at the middle height of his row.
        const QRect bob = members->visualRect(members->model()->index(0, 0));
        QTest::mouseClick(members->viewport(), Qt::LeftButton, {}, QPoint(4, bob.center().y()));
        QVERIFY(sent("MODE #a +o bob"));

        // A private message off screen lands in the private-message window, which jumps to the talk.
        feed(":carol!c@example.org PRIVMSG me :内緒の話");
        QCOMPARE(program.GetPriv->UserName(), WideString(u"carol"));
        // Calls the handler of the window's button directly. The talk with carol comes on screen
        // without a tab of its own, which is why the target is checked on the session and not on
        // the tabs.
        program.GetPriv->OnPushActive(&*program.GetPriv);
        QCOMPARE(form.Sessions()->Active()->ActiveTarget(), WideString(u"carol"));
        SelectTabOf(form, u"#a");

        // An invitation goes to the invitation window; accepting it joins on that server.
        feed(":bob!bobuser@example.org INVITE me :#inv");
        QCOMPARE(program.Invited->Channel(), WideString(u"#inv"));
        program.Invited->OnAcceptInvite(&*program.Invited);
        QVERIFY(sent("JOIN #inv"));

        feed(":bob!bobuser@example.org TOPIC #a :R&D の話題");
        // The topic is shown with its "&" as it was sent, not doubled as in a tab caption.
        QCOMPARE(form.StatusLine()->text(), QStringLiteral("R&D の話題"));
        // A long topic is cut off at the window's edge; it does not widen the window.
        const int minimumWidth = form.minimumSizeHint().width();
        // The topic goes out in JIS bytes and arrives as 300 characters. The status line keeps all
        // of them in its text, so the cutting off happens only in the drawing and the smallest
        // width of the window stays the same.
        feed(":bob!bobuser@example.org TOPIC #a :" + EncodeText(cpJIS, std::u16string(300, u'話')));
        QCOMPARE(form.StatusLine()->text().size(), 300);
        QCOMPARE(form.minimumSizeHint().width(), minimumWidth);
        feed(":bob!bobuser@example.org TOPIC #a :R&D の話題");

        // The tabs are the server, #a, #x and the one for a new channel, so index 2 is #x. Once #x
        // is left, the same index 2 means the new channel tab.
        form.ChannelTabs()->setCurrentIndex(2);
        QCOMPARE(form.Sessions()->Active()->ActiveChannelName(), WideString(u"#x"));
        feed(":me!user@local PART #x :bye");
        QCOMPARE(TabTexts(form.ChannelTabs()), QStringList({"サーバー", "#a", "新しいチャンネル"}));
        QCOMPARE(form.ChannelTabs()->currentIndex(), 1); // the tab before the one left
        QCOMPARE(form.Sessions()->Active()->ActiveChannelName(), WideString(u"#a"));
        QCOMPARE(node->ChildCount(), 1);

        // The last tab asks for a channel; cancelling goes back to the tab that was on screen.
        WhenModal(*program.Join, [&program] { program.Join->reject(); });
        form.ChannelTabs()->setCurrentIndex(2);
        QCOMPARE(form.ChannelTabs()->currentIndex(), 1);
        WhenModal(*program.Join, [&program] {
            program.Join->SetChannel(u"#b");
            program.Join->accept();
        });
        form.ChannelTabs()->setCurrentIndex(2);
        QVERIFY(sent("JOIN #b"));
        // With no current node, the next channel joined is put on screen, as the first join was at
        // the start.
        QVERIFY(form.Tree()->Current() == nullptr); // so that the join comes on screen

        // Sent directly and not through the feed, as the connection is closed right after; the
        // polled comparison waits for the outcome instead.
        server.Send("ERROR :Closing Link: me (Ping timeout)");
        server.Close();
        QTRY_COMPARE_WITH_TIMEOUT(ImageOf(node), tiServer, WaitMs);
        // The saved channel keeps its node without a link and only changes its image to "not
        // joined", while its tab goes.
        QCOMPARE(ImageOf(node->Child(0)), tiChannel);
        QCOMPARE(TabTexts(form.ChannelTabs()), QStringList({"サーバー"}));
        QCOMPARE(form.ErrorDialogs().size(), std::size_t(1));
        QVERIFY(form.ErrorDialogs()[0]->isVisible());
        QVERIFY(!form.ErrorDialogs()[0]->isModal());

        // "再接続する" connects the same server again (a ping time-out keeps the address) and the dialog goes.
        form.ErrorDialogs()[0]->findChild<QPushButton*>(QStringLiteral("Button1"))->click();
        QVERIFY(server.Accept());
        QTRY_VERIFY_WITH_TIMEOUT(form.ErrorDialogs().empty(), WaitMs);
        QVERIFY(QTest::qWaitFor([&] { return session->State() == TSessionState::ssLoggingIn; }, WaitMs));
        QVERIFY(sent("NICK me"));

        // Closing while connected asks once for all servers; cancelling keeps the window, but Servers.ini
        // is written all the same.
        QFile::remove(Settings() + QStringLiteral("Servers.ini"));
        WhenModal(*program.QuitMessage, [&program] {
            QCOMPARE(program.QuitMessage->QuitDest(), WideString(u"全てのサーバー"));
            program.QuitMessage->reject();
        });
        QVERIFY(!form.close());
        QVERIFY(QFile::exists(Settings() + QStringLiteral("Servers.ini")));
        const std::string settingsFile = (Settings() + QStringLiteral("Settings.ini")).toStdString();
        // The close is settled in two steps: the server list is written before the question, the
        // window's settings only after the user has agreed to quit. At this point the key must
        // therefore still be missing.
        QVERIFY(!TIniFile(settingsFile).ValueExists(u"Main", u"TalkMode")); // written only once the close goes on
        WhenModal(*program.QuitMessage, [&program] {
            program.QuitMessage->SetQuitMessage(u"またね");
            program.QuitMessage->accept();
        });
        QVERIFY(form.close());
        // The quit message reaches the server in JIS, so the expected line is encoded the same way
        // before the bytes are compared.
        QVERIFY(sent("QUIT :" + EncodeText(cpJIS, u"またね")));
        QVERIFY(TIniFile(settingsFile).ValueExists(u"Main", u"TalkMode"));
    }

    // With one server the tree stays hidden and has no view, yet its nodes follow the session: saved
    // channels by setting index, joined ones without a setting after them by text (case-sensitive: #Z before #y), with
    // the current node and the unread marks. Shown from the menu, the view shows exactly those nodes.
    void hiddenTreeKeepsItsNodesAndShowsThemWhenShown()
    {
        testing::FakeIrcServer server;
        WriteFile(Settings() + QStringLiteral("Servers.ini"),
                  "[Servers]\r\nCount=1\r\n" + ServerSection(0, "irc1", server.Port(), true,
                                                             "Channels=3\r\n<0>.Name=#b\r\n<1>.Name=#a\r\n"
                                                             "<2>.Name=#c\r\n"));
        TProgram program(FData->path());
        TMainForm& form = program.Form;
        form.Initialize();
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QVERIFY(server.Accept());
        TOmbrelChatServer* session = form.Sessions()->Items(0);
        TLineFeed feed(server, *session);
        QVERIFY(QTest::qWaitFor([&] { return session->State() == TSessionState::ssLoggingIn; }, WaitMs));
        // #b is joined first and comes on screen; #y and #Z have no setting and are joined behind
        // it. The message to #y arrives while #b is shown, which gives #y its unread mark.
        for (const char* line : {":irc.test 001 me :Welcome", ":irc.test 376 me :End of MOTD",
                                 ":me!user@local JOIN :#b", ":irc.test 366 me #b :End", ":me!user@local JOIN :#y",
                                 ":me!user@local JOIN :#Z", ":bob!b@h PRIVMSG #y :unseen"}) {
            feed(line);
        }
        QCOMPARE(form.Sessions()->Active()->ActiveChannelName(), WideString(u"#b"));
        QVERIFY(form.TreeView() == nullptr);

        // The numbers are the images: 1 is a connected server, 3 a joined channel and 2 a saved
        // one not joined. #a and #c thus have nodes without having been joined, and #b comes
        // before #a because its setting has index 0.
        const QStringList expected{"irc1 1", "  #b 3", "  #a 2", "  #c 2", "  #Z 3", "  #y 3 unread"};
        QCOMPARE(NodeRows(*form.Tree()), expected);
        const TTreeNode* irc1 = form.Tree()->TopLevel(0);
        QCOMPARE(irc1->Data, 0);
        std::vector<int> data;
        for (int i = 0; i < irc1->ChildCount(); ++i) {
            data.push_back(irc1->Child(i)->Data);
        }
        // Data is the key the nodes are sorted by. A channel without a setting gets INT_MAX, which
        // puts it behind any saved index; #Z and #y are equal there and fall back on their text,
        // where "Z" (0x5A) comes before "y" (0x79).
        QCOMPARE(data, std::vector<int>({0, 1, 2, INT_MAX, INT_MAX}));
        QVERIFY(form.Tree()->Current() == form.FindNode(0, u"#b"));
        QVERIFY(form.ShowsUnread(0, u"#y"));

        form.findChild<QAction*>(QStringLiteral("ServerTreeAlways"))->trigger();
        QVERIFY(TreeShown(form));
        QTreeView* view = form.TreeView();
        QTRY_COMPARE_WITH_TIMEOUT(ViewRows(*view), expected, WaitMs); // once the splitter has laid it out
        // The view was made after the node had become current, so it has to take over the
        // selection from the model when it is created.
        QCOMPARE(view->currentIndex(), form.Tree()->IndexOf(form.FindNode(0, u"#b")));
        QVERIFY(view->selectionModel()->isSelected(view->currentIndex()));

        // Once shown, the view follows: a new node, a mark read, a node gone.
        feed(":me!user@local JOIN :#W");
        // Choosing the tab of #y reads its message: the unread mark goes, and the current row
        // moves there from #b.
        SelectTabOf(form, u"#y");
        feed(":me!user@local PART #Z :bye");
        const QStringList after{"irc1 1", "  #b 3", "  #a 2", "  #c 2", "  #W 3", "  #y 3"};
        QCOMPARE(NodeRows(*form.Tree()), after);
        QTRY_COMPARE_WITH_TIMEOUT(ViewRows(*view), after, WaitMs);
        QCOMPARE(view->currentIndex(), form.Tree()->IndexOf(form.FindNode(0, u"#y")));
    }

    // While the link is down (after a drop the program retries, or one it does not), the window shows the
    // server view with its lines, whichever view was on screen when the link dropped: none is left blank.
    void serverViewIsShownWhileDisconnected_data()
    {
        // "shown" is what is on screen when the link drops: a channel, a talk partner, or the
        // caption of the server tab. "error" is the reason in the server's ERROR line, which
        // decides whether the program tries again.
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QByteArray>("error");
        const QByteArray retried("Closing Link: me (Ping timeout)");
        const QByteArray banned("Closing Link: me (K-lined)");
        QTest::newRow("channel, retried") << QStringLiteral("#a") << retried;
        QTest::newRow("channel, banned") << QStringLiteral("#a") << banned;
        QTest::newRow("talk, retried") << QStringLiteral("bob") << retried;
        QTest::newRow("talk, banned") << QStringLiteral("bob") << banned;
        QTest::newRow("server, retried") << QStringLiteral("サーバー") << retried;
    }
    void serverViewIsShownWhileDisconnected()
    {
        QFETCH(QString, shown);
        QFETCH(QByteArray, error);
        testing::FakeIrcServer server;
        WriteFile(Settings() + QStringLiteral("Servers.ini"),
                  "[Servers]\r\nCount=1\r\n" + ServerSection(0, "irc1", server.Port(), true, ""));
        TProgram program(FData->path());
        TMainForm& form = program.Form;
        form.Initialize();
        form.show();
        QVERIFY(server.Accept());
        TOmbrelChatServer* session = form.Sessions()->Items(0);
        TLineFeed feed(server, *session);
        feed(":irc.test 001 me :Welcome");
        feed(":irc.test 376 me :End of MOTD");
        feed(":me!user@local JOIN :#a");
        feed(":bob!b@example.org PRIVMSG #a :こんにちは");
        feed(":bob!b@example.org PRIVMSG me :内緒の話");
        // The talk has no tab to select, so it is brought up through the private-message window,
        // as a user would do it.
        if (shown == QLatin1String("bob"))
            program.GetPriv->OnPushActive(&*program.GetPriv); // the talk comes on screen
        else
            SelectTabOf(form, ToWide(shown));
        // The server view has no target, so for its caption the name expected is empty.
        QCOMPARE(form.Sessions()->Active()->ActiveTarget(),
                 shown == QStringLiteral("サーバー") ? WideString() : ToWide(shown));

        server.Send("ERROR :" + error.toStdString());
        server.Close();
        QTRY_COMPARE_WITH_TIMEOUT(TabTexts(form.ChannelTabs()), QStringList({"サーバー"}), WaitMs);
        // The session knows its view by an interface; the cast gives the widget that can be
        // compared with those found in the window. Were it null, the comparison with the views on
        // screen would fail.
        auto* serverView = dynamic_cast<TRichView*>(session->ServerView());
        QCOMPARE(ViewsOnScreen(form), QList<TRichView*>({serverView}));
        // The text is polled because it may reach the document later than the tabs change.
        QTRY_VERIFY(serverView->document()->toPlainText().contains(QString::fromLatin1(error)));
        QVERIFY(form.Sessions()->ActiveView == serverView);
    }

    // Back after a dropped link, the channel's view is the one it had, lines and all, and it is on screen
    // when its tab is chosen.
    void rejoinedChannelShowsItsKeptView()
    {
        testing::FakeIrcServer server;
        WriteFile(Settings() + QStringLiteral("Servers.ini"),
                  "[Servers]\r\nCount=1\r\n" + ServerSection(0, "irc1", server.Port(), true, ""));
        TProgram program(FData->path());
        TMainForm& form = program.Form;
        form.Initialize();
        form.show();
        QVERIFY(server.Accept());
        TOmbrelChatServer* session = form.Sessions()->Items(0);
        TLineFeed feed(server, *session);
        feed(":irc.test 001 me :Welcome");
        feed(":irc.test 376 me :End of MOTD");
        feed(":me!user@local JOIN :#a");
        feed(":bob!b@example.org PRIVMSG #a :こんにちは");
        SelectTabOf(form, u"#a");
        // Kept over the disconnect and compared by address further down, so that a new view filled
        // with the same lines would not pass.
        auto* channelView = dynamic_cast<TRichView*>(form.Sessions()->ActiveView);
        QVERIFY(channelView != nullptr);
        QTRY_VERIFY(channelView->document()->toPlainText().contains(QStringLiteral("こんにちは")));

        server.Send("ERROR :Closing Link: me (Ping timeout)");
        server.Close();
        QTRY_COMPARE_WITH_TIMEOUT(TabTexts(form.ChannelTabs()), QStringList({"サーバー"}), WaitMs);
        // The tab is gone but the view still exists and has its lines; it is hidden until the
        // channel is joined again.
        QVERIFY(channelView->document()->toPlainText().contains(QStringLiteral("こんにちは")));
        session->Connect(); // the error dialog's 再接続する

        QVERIFY(server.Accept());
        feed(":irc.test 001 me :Welcome");
        feed(":irc.test 376 me :End of MOTD");
        feed(":me!user@local JOIN :#a");
        // Wait for the tab first: SelectTabOf does nothing when it finds no tab with the caption.
        QTRY_VERIFY_WITH_TIMEOUT(TabTexts(form.ChannelTabs()).contains(QStringLiteral("#a")), WaitMs);
        SelectTabOf(form, u"#a");
        QVERIFY(dynamic_cast<TRichView*>(form.Sessions()->ActiveView) == channelView);
        QCOMPARE(ViewsOnScreen(form), QList<TRichView*>({channelView}));
        QVERIFY(channelView->document()->toPlainText().contains(QStringLiteral("こんにちは")));
    }

    // Closed through the window (no server connected, so no question), the state is kept and a new start
    // shows the window in it again.
    void closeKeepsTheWindowStateForTheNextStart_data()
    {
        QTest::addColumn<int>("windowState");
        QTest::addColumn<int>("saved");
        QTest::newRow("normal") << int(Qt::WindowNoState) << 0;
        // The number saved is not the order of the rows: normal is 0, minimised 1 and maximised 2.
        QTest::newRow("maximised") << int(Qt::WindowMaximized) << 2;
        QTest::newRow("minimised") << int(Qt::WindowMinimized) << 1;
    }

    void closeKeepsTheWindowStateForTheNextStart()
    {
        QFETCH(int, windowState);
        QFETCH(int, saved);
        WriteFile(Settings() + QStringLiteral("Servers.ini"),
                  "[Servers]\r\nCount=1\r\n" + ServerSection(0, "irc1", 1, false, ""));
        {
            TProgram program(FData->path());
            program.Form.Initialize();
            program.Form.show();
            program.Form.setWindowState(Qt::WindowStates(windowState));
            // The window system may carry out a change of state later, so the test waits for it
            // before closing; otherwise the old state could be saved.
            QTRY_COMPARE_WITH_TIMEOUT(int(program.Form.windowState()), windowState, WaitMs);
            QVERIFY(program.Form.close());
        }
        const TIniFile ini((Settings() + QStringLiteral("Settings.ini")).toStdString());
        QCOMPARE(ini.ReadInteger(u"MainForm", u"State", -1), saved);
        // A second program on the same folder stands for the next start. It reads the state in
        // Initialize and has to have it once it is shown.
        TProgram program(FData->path());
        program.Form.Initialize();
        program.Form.show();
        QTRY_COMPARE_WITH_TIMEOUT(int(program.Form.windowState()), windowState, WaitMs);
    }

    // A damaged size never makes a window larger than the screens, and the size saved back is sane.
    void damagedSizeIsClampedToTheScreensAndSavedBackSane()
    {
        WriteFile(Settings() + QStringLiteral("Settings.ini"),
                  "[MainForm]\r\nState=0\r\nLeft=10\r\nTop=10\r\nWidth=100000\r\nHeight=-3\r\n");
        WriteFile(Settings() + QStringLiteral("Servers.ini"),
                  "[Servers]\r\nCount=1\r\n" + ServerSection(0, "irc1", 1, false, ""));
        QRect screens;
        // The united rectangle covers all screens without their task bars, so on a desktop with
        // two screens side by side the limit is the sum of their widths.
        for (const QScreen* each : QGuiApplication::screens()) {
            screens = screens.united(each->availableGeometry());
        }
        {
            TProgram program(FData->path());
            program.Form.Initialize();
            QVERIFY(program.Form.width() <= screens.width());
            // The saved height of -3 has to be raised to a usable size, at least 150, while the
            // width of 100000 has to be lowered to that of the screens. Both are checked before
            // the window is shown, so the clamping belongs to Initialize.
            QVERIFY(program.Form.height() >= 150);
            program.Form.show();
            QVERIFY(program.Form.close());
        }
        const TIniFile ini((Settings() + QStringLiteral("Settings.ini")).toStdString());
        const int width = ini.ReadInteger(u"MainForm", u"Width", -1);
        QVERIFY2(width >= 200 && width <= screens.width(), QByteArray::number(width).constData());
    }

    // Three servers, the middle one connecting to Server: its link dropped gives an error dialog.
    static void DropLink(testing::FakeIrcServer& server)
    {
        // Accept takes the connection the client has opened, so the server's entry needs
        // AutoConnect or a reconnect must have been started before. The ERROR line precedes the
        // close to give the client the reason for it.
        QVERIFY(server.Accept());
        server.Send("ERROR :Closing Link: me (Ping timeout)");
        server.Close();
    }

    void WriteThreeServers(std::uint16_t port)
    {
        // Only irc1 in the middle is dialled. Its neighbours allow an entry to be removed in front
        // of it, which moves it, and behind it, which does not.
        WriteFile(Settings() + QStringLiteral("Servers.ini"),
                  "[Servers]\r\nCount=3\r\n" + ServerSection(0, "irc0", 1, false, "") +
                      ServerSection(1, "irc1", port, true, "") + ServerSection(2, "irc2", 1, false, ""));
    }

    static void EditServers(TProgram& program, const char* removed)
    {
        // The settings dialog runs modally inside the menu action, so the edit is prepared first
        // and carried out when the dialog is up. The name has to be in the list. After the trigger
        // returns, the accepted list is in force.
        WhenModal(*program.ServerOpt, [&program, removed] {
            TIRCConnectServerList& edited = program.ServerOpt->Setting();
            edited.Delete(edited.IndexOfName(removed));
            program.ServerOpt->accept();
        });
        program.Form.findChild<QAction*>(QStringLiteral("Option1"))->trigger();
    }

    // An error dialog keeps pointing at its own server when an edit moves it in the list, and goes with the
    // window when it is still open at the close.
    void errorDialogFollowsItsServerThroughAnEditAndGoesWithTheWindow()
    {
        testing::FakeIrcServer server;
        WriteThreeServers(server.Port());
        TProgram program(FData->path());
        TMainForm& form = program.Form;
        form.Initialize();
        form.show();
        DropLink(server);
        QTRY_COMPARE_WITH_TIMEOUT(form.ErrorDialogs().size(), std::size_t(1), WaitMs);
        QCOMPARE(form.ErrorDialogs()[0]->ServerIndex(), 1);

        // Removing irc0 moves irc1 from index 1 to 0. The dialog has to follow both ways: by its
        // index and by its pointer, which must be that of the entry now first in the program's
        // settings.
        EditServers(program, "irc0");
        QCOMPARE(form.ErrorDialogs().size(), std::size_t(1));
        QCOMPARE(form.ErrorDialogs()[0]->ServerIndex(), 0);
        QCOMPARE(form.ErrorDialogs()[0]->TerminalData(), form.ServerSettings()->Items(0));
        // A stale index of 1 would now connect irc2, which nobody listens for, and the Accept in
        // DropLink would fail.
        form.ErrorDialogs()[0]->findChild<QPushButton*>(QStringLiteral("Button1"))->click(); // irc1, now first
        DropLink(server);
        // The dialog clicked goes once the event loop comes round; the new one is there by then.
        QTRY_VERIFY_WITH_TIMEOUT(form.ErrorDialogs().size() == 1 && form.ErrorDialogs()[0]->isVisible(), WaitMs);

        EditServers(program, "irc2");
        QCOMPARE(form.ErrorDialogs().size(), std::size_t(1));
        QCOMPARE(form.ErrorDialogs()[0]->ServerIndex(), 0);
        // The error dialog is still open here. As nothing is connected no question is asked, and
        // the close has to succeed in spite of the dialog.
        QVERIFY(form.close());
        QVERIFY(QFile::exists(Settings() + QStringLiteral("Settings.ini")));
    }

    void errorDialogClosesWhenAnEditRemovesItsServer()
    {
        testing::FakeIrcServer server;
        WriteThreeServers(server.Port());
        TProgram program(FData->path());
        program.Form.Initialize();
        program.Form.show();
        DropLink(server);
        QTRY_COMPARE_WITH_TIMEOUT(program.Form.ErrorDialogs().size(), std::size_t(1), WaitMs);
        // The dialog's own server is removed this time, so there is no entry left it could point
        // to and it has to close by itself.
        EditServers(program, "irc1");
        QTRY_VERIFY_WITH_TIMEOUT(program.Form.ErrorDialogs().empty(), WaitMs);
    }

    // A settings file that cannot be written is reported to the user who closed the window.
    void failedSettingsWriteIsReportedAtTheClose()
    {
        WriteFile(Settings() + QStringLiteral("Servers.ini"),
                  "[Servers]\r\nCount=1\r\n" + ServerSection(0, "irc1", 1, false, ""));
        // A folder of that name cannot be opened for writing as a file, which makes the write fail
        // without depending on access rights.
        QVERIFY(QDir().mkpath(Settings() + QStringLiteral("Settings.ini"))); // a folder where the file should go
        TProgram program(FData->path());
        program.Form.Initialize();
        program.Form.show();
        QString reported;
        QTimer watch;
        // The message box does not exist yet and cannot be handed to WhenModal, so a timer looks
        // for whichever one is modal. It keeps firing in the box's own event loop, notes the text
        // and accepts the box; otherwise close would not return.
        connect(&watch, &QTimer::timeout, &watch, [&reported] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                reported = box->text();
                box->accept();
            }
        });
        watch.start(5);
        // The close goes through although the settings were not saved: the user is told, but not
        // kept in the program.
        QVERIFY(program.Form.close());
        QVERIFY2(reported.contains(QStringLiteral("Settings.ini")), qPrintable(reported));
    }
};

// Makes the main function with a QApplication and runs the slots of the class. The .moc file is
// included because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(MainWindowTest)
#include "MainWindowTest.moc"
