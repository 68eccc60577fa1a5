// The main window offscreen against the scripted server, with a channel joined: the question about
// typed "/" lines and what its answer does, the marks of channels with unread messages, nickname
// completion, the search bar over a view, the member count and the about box.
#include "MainWindowFixture.h"
#include "sessions/TOmbrelChatServerList.h"
#include "settings/IniFile.h"
#include "shell/InputArea.h"
#include "shell/RichView.h"
#include "shell/SlashQuestion.h"
#include "shell/ViewSearch.h"
#include "support/FakeIrcServer.h"

#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <optional>

using namespace ombrel;

// Drives the widgets with clicks and key presses and checks both what they show and what reaches
// the server's end of the connection. Most tests build a TJoinedProgram, call Start() and then
// alternate between Feed(), which plays a server line and waits until the client has taken it, and
// Type() or a widget action. SentUntilPong() then collects what the client sent in response. The
// completion and search bar tests do without server and program and put the bare widget into a
// plain window. The tests share only the data folder, which is new for each run of a test
// function.
class MainWindowTypingTest : public QObject {
    Q_OBJECT

private:
    // A program whose one server is the scripted one, registered as "me", joined to #a (bob and bobby
    // in it, on screen) and #b.
    struct TJoinedProgram {
        // The settings files are written after Program is constructed but before Start() calls
        // Initialize(), so a test that needs other settings has to write them before Start() too.
        // The server section takes its port from Server, which therefore has to exist already.
        explicit TJoinedProgram(const QString& dataDir) : Program(dataDir)
        {
            WriteFile(dataDir + QStringLiteral("/Settings/Settings/Servers.ini"),
                      "[Servers]\r\nCount=1\r\n" + ServerSection(0, "irc1", Server.Port(), true, ""));
            // The PING mark reads what was sent before it: no line may wait for its turn behind the PONG.
            WriteFile(dataDir + QStringLiteral("/Settings/Settings/Settings.ini"),
                      "[Connection]\r\nSendInterval=0\r\n");
        }
        void Start()
        {
            Program.Form.Initialize();
            Program.Form.show();
            QVERIFY(Server.Accept());
            Session = Program.Form.Sessions()->Items(0);
            // The counter has to be hooked in before the first Feed(), which waits for it to rise.
            Session->IRC().OnReceive = [this](TIRCSend*, const WideString&) { ++Received; };
            QVERIFY(QTest::qWaitFor([&] { return Session->State() == TSessionState::ssLoggingIn; }, WaitMs));
            // The order matters: 001 and 376 finish the login, then each channel gets its join,
            // its names (353) and the end of the names (366). #a ends up with three members, me,
            // bob and bobby, and #b with me alone; the member count test builds on the three.
            for (const char* line :
                 {":irc.test 001 me :Welcome", ":irc.test 376 me :End of MOTD", ":me!user@local JOIN :#a",
                  ":irc.test 353 me = #a :@me bob bobby", ":irc.test 366 me #a :End of NAMES list",
                  ":me!user@local JOIN :#b", ":irc.test 353 me = #b :@me", ":irc.test 366 me #b :End of NAMES list"}) {
                Feed(line);
            }
            // #b is joined last, yet #a has to be the channel on screen, since the tests type into
            // it and expect their lines to go there.
            QTRY_COMPARE_WITH_TIMEOUT(Program.Form.Sessions()->Active()->ActiveChannelName(), WideString(u"#a"),
                                      WaitMs);
            // The result is dropped on purpose: reading up to the PONG empties the queue, so the
            // next call returns only what the test itself caused.
            SentUntilPong(); // registration and the automatic channel queries
        }
        void Feed(const std::string& line)
        {
            // The target is taken before sending and relative to the current count, so lines
            // received earlier don't matter. If it were taken after Send(), a line already counted
            // would leave the wait without an end but the timeout.
            const int target = Received + 1;
            Server.Send(line);
            QVERIFY2(QTest::qWaitFor([&] { return Received >= target; }, WaitMs), line.c_str());
        }
        // What the client sent before its answer to a PING, without the engine's own channel MODE queries.
        QStringList SentUntilPong()
        {
            // Lines arrive in the order they were sent, so once the PONG is read, everything the
            // client sent earlier has been read as well. That lets a test prove that nothing was
            // sent without sleeping for a fixed time.
            Server.Send("PING :mark");
            QStringList lines;
            // The PING is answered on the GUI thread: it keeps running while the lines are read.
            const bool ponged = QTest::qWaitFor(
                [&] {
                    // Each read waits at most 10 ms. When no line is there the lambda returns
                    // false, and qWaitFor runs the event loop before trying again, which gives the
                    // client its chance to answer.
                    while (std::optional<std::string> line = Server.ReadLine(std::chrono::milliseconds(10))) {
                        if (*line == "PONG :mark") {
                            return true;
                        }
                        // rfind with position 0 matches only at the start of the line. Any channel
                        // MODE line is dropped here, so a test of a typed channel mode command
                        // can't use this helper as it is.
                        if (line->rfind("MODE #", 0) != 0) {
                            lines << QString::fromStdString(*line);
                        }
                    }
                    return false;
                },
                WaitMs);
            if (!ponged) {
                // The extra entry makes a timeout fail both kinds of check: the list is no longer
                // empty and doesn't equal the expected lines.
                lines << QStringLiteral("(no PONG)");
            }
            return lines;
        }
        void Type(const QString& text)
        {
            // setText replaces whatever the box held and sends no key events; only the Return is a
            // real key press.
            QLineEdit* box = Program.Form.Input()->Edit1;
            box->setText(text);
            QTest::keyClick(box, Qt::Key_Return);
        }

        // Server stands before Program because members are destroyed in reverse order: the program
        // goes first, while the server it is connected to still exists.
        testing::FakeIrcServer Server;
        TProgram Program;
        TOmbrelChatServer* Session = nullptr;
        int Received = 0;
    };

    std::unique_ptr<QTemporaryDir> FData;

private slots:
    // Qt Test calls init() before every test function and every data row, so an answer saved by
    // one row can't reach the next. Assigning the new folder deletes the previous one.
    void init() { FData = std::make_unique<QTemporaryDir>(); }

    void slashLineAsksBeforeAnythingLeavesAndTheAnswerIsKept_data()
    {
        QTest::addColumn<bool>("commands");
        QTest::addColumn<QStringList>("sent");
        QTest::addColumn<int>("saved");
        // The saved value is 1 for commands and 2 for text. The test reads the setting with 0 as
        // default, so an answer that was never written matches neither row.
        QTest::newRow("commands") << true << QStringList{"Privmsg NickServ :IDENTIFY x"} << 1;
        QTest::newRow("text") << false << QStringList{"Privmsg #a :/msg NickServ IDENTIFY x"} << 2;
    }

    void slashLineAsksBeforeAnythingLeavesAndTheAnswerIsKept()
    {
        QFETCH(bool, commands);
        QFETCH(QStringList, sent);
        QFETCH(int, saved);
        TJoinedProgram joined(FData->path());
        joined.Start();
        TMainForm& form = joined.Program.Form;
        joined.Type(QStringLiteral("/msg NickServ IDENTIFY x"));
        QVERIFY(form.SlashQuestion() != nullptr);
        // The dialog has to exist as soon as the line is typed, but it may become visible later,
        // hence the wait.
        QTRY_VERIFY_WITH_TIMEOUT(form.SlashQuestion()->isVisible(), WaitMs);
        QVERIFY(joined.SentUntilPong().isEmpty());
        (commands ? form.SlashQuestion()->CommandsButton : form.SlashQuestion()->TextButton)->click();
        QTRY_VERIFY_WITH_TIMEOUT(!form.SlashQuestion()->isVisible(), WaitMs);
        QCOMPARE(joined.SentUntilPong(), sent);
        // The file is read while the program is still running, so the answer has to be written
        // when it is given and not only on exit.
        const TIniFile ini(FData->path().toStdString() + "/Settings/Settings/Settings.ini");
        QCOMPARE(ini.ReadInteger(u"Input", u"SlashCommands", 0), saved);

        // Asked once: the next line follows the answer at once.
        joined.Type(QStringLiteral("/nick other"));
        QVERIFY(!form.SlashQuestion()->isVisible());
        QCOMPARE(joined.SentUntilPong(),
                 QStringList{commands ? QStringLiteral("NICK other") : QStringLiteral("Privmsg #a :/nick other")});
    }

    void closingTheQuestionSendsNothingAndAsksAgain()
    {
        TJoinedProgram joined(FData->path());
        joined.Start();
        TMainForm& form = joined.Program.Form;
        joined.Type(QStringLiteral("/ns IDENTIFY x"));
        QTRY_VERIFY_WITH_TIMEOUT(form.SlashQuestion()->isVisible(), WaitMs);
        // Rejecting is no answer: the typed line is not sent, the mode stays at smAsk, and the
        // next "/" line brings the question back.
        form.SlashQuestion()->reject();
        QVERIFY(joined.SentUntilPong().isEmpty());
        QCOMPARE(form.SlashMode(), TSlashMode::smAsk);
        joined.Type(QStringLiteral("/ns IDENTIFY x"));
        QTRY_VERIFY_WITH_TIMEOUT(form.SlashQuestion()->isVisible(), WaitMs);
    }

    void messagesOffScreenMarkTheChannelUntilItIsShown()
    {
        TJoinedProgram joined(FData->path());
        joined.Start();
        TMainForm& form = joined.Program.Form;
        joined.Feed(":bob!b@h PRIVMSG #a :on screen");
        joined.Feed(":bob!b@h JOIN :#b");
        QVERIFY(!form.ShowsUnread(0, u"#a"));
        QVERIFY(!form.ShowsUnread(0, u"#b")); // a join is no message
        joined.Feed(":bob!b@h PRIVMSG #b :over here");
        QVERIFY(form.ShowsUnread(0, u"#b"));
        QVERIFY(!form.ShowsUnread(0, u"#a"));
        // The mark has to go whichever way the channel is shown: #b is reached through its tab
        // here, #a through the tree below.
        SelectTabOf(form, u"#b");
        QCOMPARE(form.Sessions()->Active()->ActiveChannelName(), WideString(u"#b"));
        QVERIFY(!form.ShowsUnread(0, u"#b"));
        // #a is off screen by now, so the same kind of message that left no mark at the start has
        // to leave one.
        joined.Feed(":bob!b@h PRIVMSG #a :back there");
        QVERIFY(form.ShowsUnread(0, u"#a"));
        form.Tree()->SetCurrent(form.FindNode(0, u"#a"));
        QVERIFY(!form.ShowsUnread(0, u"#a"));
    }

    void tabCompletesAndCyclesThroughTheChannelsNicks_data()
    {
        QTest::addColumn<bool>("oneLine");
        QTest::newRow("one-line box") << true;
        QTest::newRow("multi-line box") << false;
    }

    void tabCompletesAndCyclesThroughTheChannelsNicks()
    {
        QFETCH(bool, oneLine);
        QWidget window;
        TInputArea input(&window);
        // The list is unsorted on purpose: bobby comes before bob, yet "bo" has to offer bob first
        // and then bobby. "Carol" has a capital, so completing "ca" shows that case is ignored and
        // the nick's own spelling is inserted.
        input.CompletionNicks = [] { return std::vector<QString>{"bobby", "Carol", "bob", "alice"}; };
        input.SetMode(oneLine ? TTalkMode::tmOneLine : TTalkMode::tmMultiLine);
        auto* other = new QLineEdit(&window); // where a Tab that moved the focus would go
        other->move(0, 150);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QWidget* box = oneLine ? static_cast<QWidget*>(input.Edit1) : input.RichEdit2;
        box->setFocus();
        QVERIFY(QTest::qWaitFor([box] { return QApplication::focusWidget() == box; }, WaitMs));
        auto text = [&] { return oneLine ? input.Edit1->text() : input.RichEdit2->toPlainText(); };
        auto clear = [&] { oneLine ? input.Edit1->clear() : input.RichEdit2->clear(); };
        clear();
        QTest::keyClicks(box, QStringLiteral("bo"));
        QTest::keyClick(box, Qt::Key_Tab);
        QCOMPARE(text(), QStringLiteral("bob: "));
        QTest::keyClick(box, Qt::Key_Tab);
        QCOMPARE(text(), QStringLiteral("bobby: "));
        QTest::keyClick(box, Qt::Key_Tab); // round again
        QCOMPARE(text(), QStringLiteral("bob: "));
        // Typing on ends the cycle, and the next Tab completes only the last word. A nick at the
        // start of the line gets ": " after it, one further in just a space, so "bob: hi ca"
        // becomes "bob: hi Carol ".
        QTest::keyClicks(box, QStringLiteral("hi ca"));
        QTest::keyClick(box, Qt::Key_Tab);
        QCOMPARE(text(), QStringLiteral("bob: hi Carol "));
        QTest::keyClicks(box, QStringLiteral("zz"));
        QTest::keyClick(box, Qt::Key_Tab); // no match: nothing changes and the focus stays
        QCOMPARE(text(), QStringLiteral("bob: hi Carol zz"));
        QCOMPARE(QApplication::focusWidget(), box);
    }

    void searchFindsForwardsBackwardsAndHighlightsEveryMatch()
    {
        QWidget window;
        // The window owns both widgets as their parent and deletes them when it goes out of scope.
        auto* view = new TRichView(TChatFont{}, &window);
        auto* search = new TViewSearch(&window);
        for (const char16_t* line : {u"alpha one\r\n", u"beta\r\n", u"alpha two\r\n", u"gamma\r\n"}) {
            view->AppendRun(line, TRunAttributes{});
        }
        window.show();
        search->SetView(view);
        search->Open();
        QTest::keyClicks(search->Text, QStringLiteral("alpha"));
        // Two of the four lines contain "alpha", and both are highlighted while typing, before
        // Return starts a search.
        QCOMPARE(view->extraSelections().size(), 2);
        QTest::keyClick(search->Text, Qt::Key_Return);
        QCOMPARE(view->textCursor().block().text(), QStringLiteral("alpha one"));
        QCOMPARE(view->textCursor().selectedText(), QStringLiteral("alpha"));
        QVERIFY(search->FindNext());
        QCOMPARE(view->textCursor().block().text(), QStringLiteral("alpha two"));
        QVERIFY(search->FindNext()); // wraps to the top
        QCOMPARE(view->textCursor().block().text(), QStringLiteral("alpha one"));
        QTest::keyClick(search->Text, Qt::Key_Return, Qt::ShiftModifier); // backwards, wrapping to the end
        QCOMPARE(view->textCursor().block().text(), QStringLiteral("alpha two"));
        search->Text->setText(QStringLiteral("delta"));
        QVERIFY(!search->FindNext());
        QCOMPARE(search->Result->text(), QStringLiteral("見つかりません"));
        QVERIFY(view->extraSelections().isEmpty());
        // This text does occur in the view, so the empty highlight list after Escape can't be put
        // down to a search without a match.
        search->Text->setText(QStringLiteral("beta"));
        QTest::keyClick(search->Text, Qt::Key_Escape);
        QVERIFY(!search->isVisible());
        QVERIFY(view->extraSelections().isEmpty());
    }

    void windowCompletesMembersCountsThemAndSearchesTheChannel()
    {
        TJoinedProgram joined(FData->path());
        joined.Start();
        TMainForm& form = joined.Program.Form;
        QCOMPARE(form.MemberCount()->text(), QStringLiteral("メンバー 3人"));
        joined.Feed(":carol!c@h JOIN :#a");
        QCOMPARE(form.MemberCount()->text(), QStringLiteral("メンバー 4人"));
        QLineEdit* box = form.Input()->Edit1;
        box->setFocus();
        box->clear();
        QTest::keyClicks(box, QStringLiteral("m")); // the own nick is never offered
        QTest::keyClick(box, Qt::Key_Tab);
        QCOMPARE(box->text(), QStringLiteral("m"));
        box->clear();
        // Capitals typed for a lower-case nick: the whole word is replaced, giving "carol" and not
        // "CArol".
        QTest::keyClicks(box, QStringLiteral("CA"));
        QTest::keyClick(box, Qt::Key_Tab);
        QCOMPARE(box->text(), QStringLiteral("carol: "));

        joined.Feed(":bob!b@h PRIVMSG #a :find the needle here");
        form.findChild<QAction*>(QStringLiteral("Find1"))->trigger();
        QVERIFY(form.Search()->isVisible());
        QTest::keyClicks(form.Search()->Text, QStringLiteral("needle"));
        QVERIFY(form.Search()->FindNext());
        QCOMPARE(form.Search()->View()->textCursor().selectedText(), QStringLiteral("needle"));
        SelectTabOf(form, u"#b"); // the bar follows the view on screen
        // The needle was said in #a only, so the search fails once the bar looks at #b; still
        // finding it would mean the bar had kept the old view.
        QVERIFY(!form.Search()->FindNext());
    }

    void aboutBoxTellsVersionDataFolderAndQt()
    {
        TJoinedProgram joined(FData->path());
        joined.Start();
        TMainForm& form = joined.Program.Form;
        form.findChild<QAction*>(QStringLiteral("About1"))->trigger();
        // The box is looked up right after trigger() returns, so the action must open it without
        // blocking; a box that ran its own event loop would hold the test up until someone closed
        // it.
        auto* box = form.findChild<QMessageBox*>(QStringLiteral("AboutBox"));
        QVERIFY(box != nullptr);
        QTRY_VERIFY_WITH_TIMEOUT(box->isVisible(), WaitMs);
        QVERIFY(box->text().contains(QStringLiteral("OmbrelIRC ver.")));
        QVERIFY(box->text().contains(FData->path()));
        // qVersion() gives the version of the Qt library loaded at run time, which can differ from
        // the one compiled against.
        QVERIFY(box->text().contains(QString::fromLatin1(qVersion())));
        QVERIFY(box->text().contains(QStringLiteral("ライセンス")));
        box->accept();
    }
};

// Creates the application object the widgets need and runs the private slots as tests. The moc
// file is included below because the Q_OBJECT class is defined in this source file and not in a
// header.
QTEST_MAIN(MainWindowTypingTest)
#include "MainWindowTypingTest.moc"
