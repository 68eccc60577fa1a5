// The main window offscreen against the scripted server, with a channel joined: the question about
// typed "/" lines and what its answer does, and the marks of channels with unread messages.
#include "MainWindowFixture.h"
#include "sessions/TOmbrelChatServerList.h"
#include "settings/IniFile.h"
#include "shell/InputArea.h"
#include "shell/SlashQuestion.h"
#include "support/FakeIrcServer.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <optional>

using namespace ombrel;

class MainWindowTypingTest : public QObject {
    Q_OBJECT

private:
    // A program whose one server is the scripted one, registered as "me", joined to #a (bob and bobby
    // in it, on screen) and #b.
    struct TJoinedProgram {
        explicit TJoinedProgram(const QString& dataDir) : Program(dataDir)
        {
            WriteFile(dataDir + QStringLiteral("/Settings/Settings/Servers.ini"),
                      "[Servers]\r\nCount=1\r\n" + ServerSection(0, "irc1", Server.Port(), true, ""));
        }
        void Start()
        {
            Program.Form.Initialize();
            Program.Form.show();
            QVERIFY(Server.Accept());
            Session = Program.Form.Sessions()->Items(0);
            Session->IRC().OnReceive = [this](TIRCSend*, const WideString&) { ++Received; };
            QVERIFY(QTest::qWaitFor([&] { return Session->State() == TSessionState::ssLoggingIn; }, WaitMs));
            for (const char* line :
                 {":irc.test 001 me :Welcome", ":irc.test 376 me :End of MOTD", ":me!user@local JOIN :#a",
                  ":irc.test 353 me = #a :@me bob bobby", ":irc.test 366 me #a :End of NAMES list",
                  ":me!user@local JOIN :#b", ":irc.test 353 me = #b :@me", ":irc.test 366 me #b :End of NAMES list"}) {
                Feed(line);
            }
            QTRY_COMPARE_WITH_TIMEOUT(Program.Form.Sessions()->Active()->ActiveChannelName(), WideString(u"#a"),
                                      WaitMs);
            SentUntilPong(); // registration and the automatic channel queries
        }
        void Feed(const std::string& line)
        {
            const int target = Received + 1;
            Server.Send(line);
            QVERIFY2(QTest::qWaitFor([&] { return Received >= target; }, WaitMs), line.c_str());
        }
        // What the client sent before its answer to a PING, without the engine's own channel MODE queries.
        QStringList SentUntilPong()
        {
            Server.Send("PING :mark");
            QStringList lines;
            // The PING is answered on the GUI thread: it keeps running while the lines are read.
            const bool ponged = QTest::qWaitFor(
                [&] {
                    while (std::optional<std::string> line = Server.ReadLine(std::chrono::milliseconds(10))) {
                        if (*line == "PONG :mark") {
                            return true;
                        }
                        if (line->rfind("MODE #", 0) != 0) {
                            lines << QString::fromStdString(*line);
                        }
                    }
                    return false;
                },
                WaitMs);
            if (!ponged) {
                lines << QStringLiteral("(no PONG)");
            }
            return lines;
        }
        void Type(const QString& text)
        {
            QLineEdit* box = Program.Form.Input()->Edit1;
            box->setText(text);
            QTest::keyClick(box, Qt::Key_Return);
        }

        testing::FakeIrcServer Server;
        TProgram Program;
        TOmbrelChatServer* Session = nullptr;
        int Received = 0;
    };

    std::unique_ptr<QTemporaryDir> FData;

private slots:
    void init() { FData = std::make_unique<QTemporaryDir>(); }

    void slashLineAsksBeforeAnythingLeavesAndTheAnswerIsKept_data()
    {
        QTest::addColumn<bool>("commands");
        QTest::addColumn<QStringList>("sent");
        QTest::addColumn<int>("saved");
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
        QTRY_VERIFY_WITH_TIMEOUT(form.SlashQuestion()->isVisible(), WaitMs);
        QVERIFY(joined.SentUntilPong().isEmpty());
        (commands ? form.SlashQuestion()->CommandsButton : form.SlashQuestion()->TextButton)->click();
        QTRY_VERIFY_WITH_TIMEOUT(!form.SlashQuestion()->isVisible(), WaitMs);
        QCOMPARE(joined.SentUntilPong(), sent);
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
        SelectTabOf(form, u"#b");
        QCOMPARE(form.Sessions()->Active()->ActiveChannelName(), WideString(u"#b"));
        QVERIFY(!form.ShowsUnread(0, u"#b"));
        joined.Feed(":bob!b@h PRIVMSG #a :back there");
        QVERIFY(form.ShowsUnread(0, u"#a"));
        form.Tree()->setCurrentItem(form.FindNode(0, u"#a"));
        QVERIFY(!form.ShowsUnread(0, u"#a"));
    }
};

QTEST_MAIN(MainWindowTypingTest)
#include "MainWindowTypingTest.moc"
