// The main window's channel commands against ngircd, with a second client on the channel: joining
// through the join dialog, topic and modes through the channel dialog, whois and kick.
#include "MainWindowFixture.h"
#include "irc/ZavAVE.h"
#include "sessions/TOmbrelChatServerList.h"
#include "shell/FMainMemberList.h"
#include "support/NgircdFixture.h"
#include "support/RequiredProgram.h"
#include "text/CodePages.h"

#include <QAction>
#include <QComboBox>
#include <QTemporaryDir>

using namespace ombrel;

namespace {

// The second client: an engine of its own on the program's main thread, recording what reaches it.
struct TPeer {
    // The handlers capture this, so a peer has to stay where it was built. They are all set before
    // Connect is called, so no early reply goes unrecorded.
    explicit TPeer(std::shared_ptr<IMainThread> mainThread, std::uint16_t port) : Engine(std::move(mainThread))
    {
        Engine.Host = u"127.0.0.1";
        Engine.Port = port;
        Engine.Nick = "bob";
        Engine.UserName = "bob";
        Engine.CodePages().Add(cpJIS);
        // Numeric 1 is the IRC welcome reply. The flag is sticky: later numerics such as 2 or 372
        // leave it true.
        Engine.OnServerMessage = [this](TIRCSend*, int code, const WideString&) { Welcomed = Welcomed || code == 1; };
        Engine.OnJoinChannel = [this](TIRCSend*, TIRCChannel*) { Joined = true; };
        Engine.OnTopic = [this](TIRCSend*, TIRCUser*, TIRCChannel*, const WideString& text) { Topic = text; };
        // Mode texts are appended, not replaced, so a wait for one letter still succeeds when
        // another change follows it.
        Engine.OnMode = [this](TIRCSend*, TIRCUser*, TIRCChannel*, const WideString& text) { Modes += text; };
        Engine.OnKicked = [this](TIRCSend*, TIRCUser*, TIRCChannel*, const WideString&) { Kicked = true; };
    }

    TIRCSend Engine;
    bool Welcomed = false;
    bool Joined = false;
    bool Kicked = false;
    WideString Topic;
    WideString Modes;
};

} // namespace

class MainCommandsNgircdTest : public QObject {
    Q_OBJECT

private slots:
    // One scenario in a fixed order: each step relies on the channel state left by the one before,
    // and the kick comes last because it removes bob.
    void joinTopicModesWhoisAndKickReachTheOtherClient()
    {
        // Declared first and so destroyed last: the server outlives both clients, and the data
        // folder outlives the program using it.
        testing::NgircdFixture ngircd;
        OMBREL_QTEST_START(ngircd);
        QTemporaryDir data;
        WriteFile(data.path() + QStringLiteral("/Settings/Settings/Servers.ini"),
                  "[Servers]\r\nCount=1\r\n" + ServerSection(0, "ng", ngircd.Port(), true, ""));
        TProgram program(data.path());
        TMainForm& form = program.Form;
        form.Initialize();
        form.show();
        TOmbrelChatServer* session = form.Sessions()->Items(0);
        QVERIFY(QTest::qWaitFor([session] { return session->IsReady(); }, WaitMs));
        auto action = [&form](const char* name) { return form.findChild<QAction*>(QLatin1String(name)); };

        // The dialog's answer is arranged before the action is triggered, because a modal dialog
        // holds up the triggering call until it closes.
        WhenModal(*program.Join, [&program] {
            program.Join->SetChannel(u"#cmd");
            program.Join->accept();
        });
        action("Join2")->trigger();
        // The server makes whoever creates a channel its operator, so bob may join only after this
        // wait. The later mode change and kick need that status.
        QVERIFY(QTest::qWaitFor([session] { return session->IsOperator(); }, WaitMs));
        QCOMPARE(session->ActiveChannelName(), WideString(u"#cmd"));

        TPeer bob(program.MainThread, ngircd.Port());
        bob.Engine.Connect();
        QVERIFY(QTest::qWaitFor([&bob] { return bob.Welcomed; }, WaitMs));
        bob.Engine.Join(u"#cmd", cpJIS, u"");
        // Both views must agree: bob has to be on the channel to receive the changes, and the
        // session has to know him.
        QVERIFY(QTest::qWaitFor([&] { return bob.Joined && session->FindUser(u"bob") != nullptr; }, WaitMs));

        WhenModal(*program.TopicMode, [&program] {
            program.TopicMode->SetTopic(u"今日の話題");
            // Appending keeps the modes already set: "nt" would become "ntm".
            program.TopicMode->SetMode(program.TopicMode->Mode() + u"m");
            program.TopicMode->accept();
        });
        action("Mode2")->trigger();
        QVERIFY(QTest::qWaitFor([&bob] { return bob.Topic == u"今日の話題"; }, WaitMs));
        QVERIFY(QTest::qWaitFor([&bob] { return bob.Modes.find(u'm') != WideString::npos; }, WaitMs));

        TMemberListView* members = form.MemberList();
        // Searched anew at each call, as rows can appear or move while events are processed.
        auto bobRows = [members] {
            return members->model()->match(members->model()->index(0, 0), Qt::DisplayRole, QStringLiteral("bob"), 1,
                                           Qt::MatchExactly);
        };
        QVERIFY(QTest::qWaitFor([&bobRows] { return !bobRows().isEmpty(); }, WaitMs));
        // Leaves bob as the only selected member for the whois.
        members->clearSelection();
        members->SelectRow(bobRows().at(0).row());
        action("W1")->trigger();
        QVERIFY(QTest::qWaitFor([&program] { return program.Whois->UserNick() == u"bob"; }, WaitMs));

        WhenModal(*program.Kick, [&program] {
            program.Kick->findChild<QComboBox*>(QStringLiteral("KickUser"))->setCurrentText(QStringLiteral("bob"));
            program.Kick->SetReason(u"さようなら");
            program.Kick->accept();
        });
        action("Kick2")->trigger();
        // Read from bob's own connection, so the kick has gone through the server.
        QVERIFY(QTest::qWaitFor([&bob] { return bob.Kicked; }, WaitMs));
    }
};

QTEST_MAIN(MainCommandsNgircdTest)
#include "MainCommandsNgircdTest.moc"
