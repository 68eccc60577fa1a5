// The whole program against a real IRC server: started with its own data folder and instance-channel
// folder, it joins a channel, says what another program hands it in ISO-2022-JP, answers GetServer,
// logs both sides, and saves its settings when it is told to stop. Against a scripted server that stops
// reading, it goes on answering while the user keeps sending.
#include "ProgramRun.h"
#include "platform/Socket.h"
#include "support/FakeIrcServer.h"
#include "support/NgircdFixture.h"
#include "support/RawIrcPeer.h"
#include "support/RequiredProgram.h"
#include "text/CodePages.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>
#include <csignal>
#include <optional>
#include <string>
#include <vector>

using namespace ombrel;

namespace {

constexpr int WaitMs = testing::ProgramWaitMs;

using testing::Contains;
using testing::TPeer;

} // namespace

class ProgramEndToEndTest : public QObject {
    Q_OBJECT

private:
    enum class TEnd { seMaximised, seMinimised, seNickQuestion, seHandOver, seErrorDialog };

    QString Settings() const { return testing::TProgramRun::SettingsIn(FData.path()); }
    QProcessEnvironment Environment() const { return FRun.Environment(); }
    auto Start(QProcess& program, const QString& dataDir) const { return FRun.Start(program, dataDir); }
    // For the instance of DataDir (this test's data folder when empty).
    QByteArray Command(const QString& option, const QString& text, int* status = nullptr, const QString& dataDir = {},
                       QByteArray* told = nullptr) const
    {
        return FRun.Command(dataDir.isEmpty() ? FData.path() : dataDir, option, text, status, told);
    }

    void WriteServers(std::uint16_t port)
    {
        QDir().mkpath(Settings());
        QFile file(Settings() + QStringLiteral("Servers.ini"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[Servers]\r\nCount=2\r\n"
                   "[Servers<0>]\r\nName=local\r\nServer=127.0.0.1\r\nPort=" +
                   QByteArray::number(port) +
                   "\r\nHandle=taro\r\nUserName=taro\r\nRealName=Taro\r\nAutoConnect=1\r\n"
                   "Channels=1\r\n<0>.Name=#chan\r\n<0>.AutoConnect=1\r\n<0>.CodePage=50220\r\n"
                   "[Servers<1>]\r\nName=spare\r\nServer=127.0.0.1\r\nPort=1\r\nHandle=jiro\r\nAutoConnect=0\r\n");
    }

    QString TextLogs() const { return testing::TProgramRun::TextLogsIn(FData.path()); }

    QTemporaryDir FData;
    testing::TProgramRun FRun;

    // Whether the process has its SIGTERM handler in place (bit 15 of the caught-signal mask).
    static bool CatchesTerm(qint64 pid)
    {
        QFile status(QStringLiteral("/proc/%1/status").arg(pid));
        if (!status.open(QIODevice::ReadOnly)) {
            return false;
        }
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("SigCgt:")) {
                return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (SIGTERM - 1)) & 1;
            }
        }
        return false;
    }

private slots:
    void endsOnTermDuringTheFirstStartWizard()
    {
        QTemporaryDir data;
        QProcess program;
        const auto stop = Start(program, data.path());
        QVERIFY(program.waitForStarted(WaitMs));
        QTRY_VERIFY_WITH_TIMEOUT(CatchesTerm(program.processId()), WaitMs);
        program.terminate();
        QVERIFY(program.waitForFinished(WaitMs));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    }

    // Hidden windows measure nothing at start: the bold Japanese face (megabytes of font pages) is
    // loaded only once bold Japanese text is on screen.
    void startsWithoutTheBoldJapaneseFace()
    {
        const QString boldFace = QStringLiteral("/usr/share/fonts/opentype/noto/NotoSansCJK-Bold.ttc");
        if (!QFile::exists(boldFace)) {
            OMBREL_QTEST_MISSING("the bold Japanese face is not installed (Debian package fonts-noto-cjk)");
        }
        QDir().mkpath(Settings());
        QFile servers(Settings() + QStringLiteral("Servers.ini"));
        QVERIFY(servers.open(QIODevice::WriteOnly));
        servers.write("[Servers]\r\nCount=1\r\n[Servers<0>]\r\nName=local\r\nServer=127.0.0.1\r\nPort=1\r\n"
                      "Handle=taro\r\nAutoConnect=0\r\n");
        servers.close();
        QFile::setPermissions(FRun.Runtime().path(),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QProcess program;
        const auto stop = Start(program, FData.path());
        QVERIFY(program.waitForStarted(WaitMs));
        // An answer comes from the running event loop, after the windows' first timers.
        QTRY_COMPARE_WITH_TIMEOUT(Command(QStringLiteral("--request"), QStringLiteral("GetServer")),
                                  QByteArray("local\n"), WaitMs);
        QCOMPARE(Command(QStringLiteral("--request"), QStringLiteral("GetServer")), QByteArray("local\n"));
        QFile maps(QStringLiteral("/proc/%1/maps").arg(program.processId()));
        QVERIFY(maps.open(QIODevice::ReadOnly));
        const QByteArray mapped = maps.readAll();
        QVERIFY(mapped.contains("NotoSansCJK-Regular"));
        QVERIFY(!mapped.contains(boldFace.toUtf8()));
        program.terminate();
        QVERIFY(program.waitForFinished(WaitMs));
    }

    // Far more than the system's socket buffers and the engine's queue hold: before sends were queued,
    // the window froze in the first write the server did not take and stopped answering.
    void keepsAnsweringWhileTheServerStopsReading()
    {
        QFile::setPermissions(FRun.Runtime().path(),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        testing::FakeIrcServer server;
        WriteServers(server.Port());
        QProcess program;
        const auto stop = Start(program, FData.path());
        QVERIFY(program.waitForStarted(WaitMs));
        const std::chrono::milliseconds wait(WaitMs);
        QVERIFY(server.Accept(wait));
        server.Send(":irc.test 001 taro :Welcome");
        server.Send(":irc.test 376 taro :End of MOTD");
        std::optional<std::string> line;
        while ((line = server.ReadLine(wait)) && !Contains(*line, "JOIN #chan")) {
        }
        QVERIFY(line.has_value());
        server.Send(":taro!taro@127.0.0.1 JOIN :#chan");
        QTRY_COMPARE_WITH_TIMEOUT(Command(QStringLiteral("--request"), QStringLiteral("GetActiveServer")),
                                  QByteArray("local\n"), WaitMs);

        // From here on the server reads nothing.
        const QString request = QStringLiteral("SendPrivMessage #chan :") + QString(60000, QLatin1Char('x'));
        // Each send is taken until the overflowing queue gives the link up; from then on each is told that it
        // was not said: the server is not connected (4), or, once the retry has a link again, the channel is
        // not joined there yet (5).
        auto notSaid = [](int status) { return status == 4 || status == 5; };
        bool givenUp = false;
        for (int count = 0; count < 90; ++count) { // 5.4 MB
            int status = -1;
            Command(QStringLiteral("--send"), request, &status);
            QVERIFY2(givenUp ? notSaid(status) : status == 0 || notSaid(status), qPrintable(QString::number(status)));
            QVERIFY(count > 0 || status == 0);
            givenUp = givenUp || notSaid(status);
        }
        QCOMPARE(Command(QStringLiteral("--request"), QStringLiteral("GetServer")), QByteArray("local\nspare\n"));
        // The queue overflowed, so the link was given up with an error rather than left hanging.
        QVERIFY(server.WaitClientClosed(wait));
        QCOMPARE(Command(QStringLiteral("--request"), QStringLiteral("GetServer")), QByteArray("local\nspare\n"));
        program.terminate();
        QVERIFY(program.waitForFinished(WaitMs));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    }

    void speaksLogsAnswersAndSavesOnTerm()
    {
        testing::NgircdFixture server;
        OMBREL_QTEST_START(server);
        QFile::setPermissions(FRun.Runtime().path(),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        WriteServers(server.Port());
        TPeer peer;
        QVERIFY(peer.Register(server.Port()));
        peer.Send("JOIN #chan");
        QVERIFY(
            peer.WaitFor([](const std::string& line) { return Contains(line, ":bob!") && Contains(line, "JOIN"); }));

        QProcess program;
        const auto stop = Start(program, FData.path());
        QVERIFY(program.waitForStarted(WaitMs));
        QVERIFY(
            peer.WaitFor([](const std::string& line) { return Contains(line, ":taro!") && Contains(line, "JOIN"); }));

        int status = -1;
        Command(QStringLiteral("--send"), QStringLiteral("SendPrivMessage #chan :こんにちは"), &status);
        QCOMPARE(status, 0);
        const std::string jis = EncodeText(cpJIS, u"こんにちは");
        const std::optional<std::string> said =
            peer.WaitFor([](const std::string& line) { return Contains(line, "PRIVMSG #chan :"); });
        QVERIFY(said.has_value());
        QVERIFY2(Contains(*said, ":taro!") && Contains(*said, ":" + jis), said->c_str());

        peer.Send("PRIVMSG #chan :" + EncodeText(cpJIS, u"やあ、元気？"));
        QCOMPARE(Command(QStringLiteral("--request"), QStringLiteral("GetServer")), QByteArray("local\nspare\n"));
        QCOMPARE(Command(QStringLiteral("--request"), QStringLiteral("GetActiveServer")), QByteArray("local\n"));
        // A second start hands over to the running one and ends.
        QProcess second;
        second.setProcessEnvironment(Environment());
        second.start(QStringLiteral(OMBRELIRC_PATH), {QStringLiteral("--data-dir"), FData.path()});
        QVERIFY(second.waitForFinished(WaitMs));
        QCOMPARE(second.exitCode(), 0);
        QCOMPARE(program.state(), QProcess::Running);

        // What cannot be sent is told, each with its status, and nothing reaches the channel.
        const struct {
            const char* Request;
            int Status;
            const char* Told;
        } failures[] = {
            {"SendPrivMessage nosuch #chan :x", 4, "nosuch"},
            {"SendPrivMessage spare #chan :x", 4, "spare"},
            {"SendPrivMessage #nowhere :x", 5, "#nowhere"},
            {"PrivMessage #chan :x", 3, "PrivMessage"},
        };
        for (const auto& failure : failures) {
            QByteArray told;
            Command(QStringLiteral("--send"), QString::fromUtf8(failure.Request), &status, {}, &told);
            QCOMPARE(status, failure.Status);
            QVERIFY2(told.contains(failure.Told), told.constData());
        }

        // Another data folder is another instance: it runs beside this one and answers for its own servers.
        QTemporaryDir otherData;
        QDir().mkpath(otherData.path() + QStringLiteral("/Settings/Settings"));
        QFile otherServers(otherData.path() + QStringLiteral("/Settings/Settings/Servers.ini"));
        QVERIFY(otherServers.open(QIODevice::WriteOnly));
        otherServers.write("[Servers]\r\nCount=1\r\n[Servers<0>]\r\nName=other\r\nServer=127.0.0.1\r\nPort=1\r\n"
                           "Handle=jiro\r\nAutoConnect=0\r\n");
        otherServers.close();
        QProcess other;
        const auto stopOther = Start(other, otherData.path());
        QVERIFY(other.waitForStarted(WaitMs));
        QTRY_COMPARE_WITH_TIMEOUT(
            Command(QStringLiteral("--request"), QStringLiteral("GetServer"), nullptr, otherData.path()),
            QByteArray("other\n"), WaitMs);
        QCOMPARE(other.state(), QProcess::Running);
        QCOMPARE(Command(QStringLiteral("--request"), QStringLiteral("GetServer")), QByteArray("local\nspare\n"));
        other.terminate();
        QVERIFY(other.waitForFinished(WaitMs));

        QTRY_VERIFY_WITH_TIMEOUT(TextLogs().contains(QStringLiteral("やあ、元気？")), WaitMs);
        QVERIFY(TextLogs().contains(QStringLiteral("こんにちは")));

        program.terminate();
        QVERIFY(program.waitForFinished(WaitMs));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QVERIFY(
            peer.WaitFor([](const std::string& line) { return Contains(line, ":taro!") && Contains(line, "QUIT"); }));
        QFile servers(Settings() + QStringLiteral("Servers.ini"));
        QVERIFY(servers.open(QIODevice::ReadOnly));
        QVERIFY(servers.readAll().contains("HiddenMode=")); // rewritten by the program, not the file written here
        QFile settings(Settings() + QStringLiteral("Settings.ini"));
        QVERIFY(settings.open(QIODevice::ReadOnly));
        const QByteArray written = settings.readAll();
        QVERIFY(written.contains("TalkMode=1"));
        QVERIFY(written.contains("AutoNaruto=1"));
    }

    // What a close must find whatever happened before it: both settings files written by the program.
    static void VerifySaved(const QString& settingsFolder, int state)
    {
        QFile settings(settingsFolder + QStringLiteral("Settings.ini"));
        QVERIFY(settings.open(QIODevice::ReadOnly));
        const QByteArray written = settings.readAll();
        QVERIFY2(written.contains("[MainForm]\r\nState=" + QByteArray::number(state) + "\r\n"), written.constData());
        QVERIFY(written.contains("TalkMode="));
        QFile servers(settingsFolder + QStringLiteral("Servers.ini"));
        QVERIFY(servers.open(QIODevice::ReadOnly));
        QVERIFY(servers.readAll().contains("HiddenMode="));
    }

    static void WriteSettingsFolder(const QString& settingsFolder, std::uint16_t port, int sameNameType, int state)
    {
        QDir().mkpath(settingsFolder);
        QFile servers(settingsFolder + QStringLiteral("Servers.ini"));
        QVERIFY(servers.open(QIODevice::WriteOnly));
        servers.write("[Servers]\r\nCount=1\r\n[Servers<0>]\r\nName=local\r\nServer=127.0.0.1\r\nPort=" +
                      QByteArray::number(port) + "\r\nHandle=taro\r\nUserName=taro\r\nAutoConnect=" +
                      (port != 1 ? "1" : "0") + "\r\nSameNameType=" + QByteArray::number(sameNameType) + "\r\n");
        QFile settings(settingsFolder + QStringLiteral("Settings.ini"));
        QVERIFY(settings.open(QIODevice::WriteOnly));
        settings.write("[MainForm]\r\nState=" + QByteArray::number(state) + "\r\n");
    }

    // Answers every NICK with 433 until Count of them have been refused; the client's question is open by then.
    static void RefuseNicks(testing::FakeIrcServer& server, int count)
    {
        QVERIFY(server.Accept());
        for (int refused = 0; refused < count;) {
            const std::optional<std::string> line = server.ReadLine();
            QVERIFY(line.has_value());
            if (line->rfind("NICK ", 0) == 0) {
                server.Send(":irc.test 433 * " + line->substr(5) + " :Nickname is already in use");
                ++refused;
            }
        }
    }

    // A second start from a folder of its own holding two channel-list files hands them over.
    void HandOverTwoChannelLists(const QString& dataDir)
    {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString copy = folder.filePath(QStringLiteral("ombrelirc"));
        QVERIFY(QFile::copy(QStringLiteral(OMBRELIRC_PATH), copy));
        for (const char* name : {"first.ochannel", "second.ochannel"}) {
            QFile list(folder.filePath(QString::fromLatin1(name)));
            QVERIFY(list.open(QIODevice::WriteOnly));
            list.write("[Dest]\nName=" + QByteArray(name) + "\nServer=127.0.0.1\nPort=1\n");
        }
        QProcess second;
        second.setProcessEnvironment(Environment());
        second.start(copy, {QStringLiteral("--data-dir"), dataDir});
        QVERIFY(second.waitForFinished(WaitMs));
        QCOMPARE(second.exitCode(), 0);
    }

private slots:
    // However the program is told to stop, it ends at once with both settings files written: the window in
    // any state, a question or an error dialog open, a wizard offering one of two files.
    void endsCleanlyOnTermWhateverIsOpen_data()
    {
        QTest::addColumn<int>("scenario");
        QTest::newRow("maximised") << int(TEnd::seMaximised);
        QTest::newRow("minimised") << int(TEnd::seMinimised);
        QTest::newRow("nick question open") << int(TEnd::seNickQuestion);
        QTest::newRow("two-file hand-over") << int(TEnd::seHandOver);
        QTest::newRow("error dialog open") << int(TEnd::seErrorDialog);
    }

    void endsCleanlyOnTermWhateverIsOpen()
    {
        QFETCH(int, scenario);
        const auto end = static_cast<TEnd>(scenario);
        QFile::setPermissions(FRun.Runtime().path(),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QTemporaryDir data;
        const QString settingsFolder = data.path() + QStringLiteral("/Settings/Settings/");
        testing::FakeIrcServer server;
        const bool connects = end == TEnd::seNickQuestion || end == TEnd::seErrorDialog;
        const int state = end == TEnd::seMaximised ? 2 : end == TEnd::seMinimised ? 1 : 0;
        WriteSettingsFolder(settingsFolder, connects ? server.Port() : 1, end == TEnd::seNickQuestion ? 1 : 2, state);

        QProcess program;
        const auto stop = Start(program, data.path());
        QVERIFY(program.waitForStarted(WaitMs));
        QTRY_COMPARE_WITH_TIMEOUT(
            Command(QStringLiteral("--request"), QStringLiteral("GetServer"), nullptr, data.path()),
            QByteArray("local\n"), WaitMs);
        switch (end) {
        case TEnd::seNickQuestion:
            RefuseNicks(server, 2);
            break;
        case TEnd::seHandOver:
            HandOverTwoChannelLists(data.path());
            break;
        case TEnd::seErrorDialog:
            QVERIFY(server.Accept());
            server.Send("ERROR :Closing Link: taro (Ping timeout)");
            server.Close();
            break;
        default:
            break;
        }
        // Answered from the running loop, after what came before it: the wizard or the dialog is open by now.
        QCOMPARE(Command(QStringLiteral("--request"), QStringLiteral("GetServer"), nullptr, data.path()),
                 QByteArray("local\n"));
        QCOMPARE(program.state(), QProcess::Running);

        program.terminate();
        QVERIFY(program.waitForFinished(WaitMs));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        VerifySaved(settingsFolder, state);
    }
};

QTEST_GUILESS_MAIN(ProgramEndToEndTest)
#include "ProgramEndToEndTest.moc"
