// The whole program against a hostile server and hostile local programs: CTCP that used to open windows
// or stall the connection, a CTCP flood, damaged settings files, and thousands of instance-channel
// connections held open. Each case checks that the program keeps serving its connection: a server PING
// sent afterwards is answered.
#include "platform/LocalSocket.h"
#include "settings/DataFolders.h"
#include "shell/InstanceChannel.h"
#include "support/FakeIrcServer.h"
#include "support/InspirCdFixture.h"
#include "support/RawIrcPeer.h"
#include "support/RequiredProgram.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <vector>

using namespace ombrel;
using testing::FakeIrcServer;

namespace {

constexpr int WaitMs = 10000;
constexpr FakeIrcServer::Duration Wait{WaitMs};

bool Contains(const std::string& line, const std::string& part)
{
    return line.find(part) != std::string::npos;
}

// What the program sent until it answered the PING with Token, when it did.
struct TUntilPong {
    bool Answered = false;
    std::vector<std::string> Lines;
    int Count(const std::string& part) const
    {
        int count = 0;
        for (const std::string& line : Lines)
            count += Contains(line, part) ? 1 : 0;
        return count;
    }
};

TUntilPong PingAndCollect(FakeIrcServer& server, const std::string& token)
{
    server.Send("PING :" + token);
    TUntilPong result;
    while (std::optional<std::string> line = server.ReadLine(Wait)) {
        if (line->starts_with("PONG") && Contains(*line, token)) {
            result.Answered = true;
            break;
        }
        result.Lines.push_back(*line);
    }
    return result;
}

} // namespace

class HostileInputEndToEndTest : public QObject {
    Q_OBJECT

private:
    QString Settings() const { return FData->path() + QStringLiteral("/Settings/Settings/"); }

    QProcessEnvironment Environment() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), FRuntime->path());
        environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS")); // never the user's keyring
        return environment;
    }

    // Started with the descriptor limit many desktops give a program, so that a leak shows.
    auto Start(QProcess& program) const
    {
        program.setProcessEnvironment(Environment());
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.setChildProcessModifier([] {
            const rlimit limit{1024, 1024};
            ::setrlimit(RLIMIT_NOFILE, &limit);
        });
        program.start(QStringLiteral(OMBRELIRC_PATH), {QStringLiteral("--data-dir"), FData->path()});
        program.waitForStarted(WaitMs);
        return qScopeGuard([&program] {
            if (program.state() != QProcess::NotRunning) {
                program.kill();
                program.waitForFinished(WaitMs);
            }
        });
    }

    // The reply's lines; Status is 0 when the program replied.
    QByteArray Request(const QString& text, int* status = nullptr)
    {
        QProcess command;
        command.setProcessEnvironment(Environment());
        command.start(QStringLiteral(OMBRELIRC_PATH),
                      {QStringLiteral("--data-dir"), FData->path(), QStringLiteral("--request"), text});
        const bool finished = command.waitForFinished(WaitMs);
        if (!finished) {
            command.kill();
            command.waitForFinished(WaitMs);
        }
        if (status != nullptr)
            *status = finished ? command.exitCode() : -1;
        return command.readAllStandardOutput();
    }
    int RequestStatus(const QString& text)
    {
        int status = -1;
        Request(text, &status);
        return status;
    }

    void WriteSettingsFile(const QString& name, const QByteArray& bytes)
    {
        QDir().mkpath(Settings());
        QFile file(Settings() + name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    void WriteServers(std::uint16_t port)
    {
        WriteSettingsFile(QStringLiteral("Servers.ini"),
                          "[Servers]\r\nCount=1\r\n[Servers<0>]\r\nName=local\r\nServer=127.0.0.1\r\nPort=" +
                              QByteArray::number(port) +
                              "\r\nHandle=taro\r\nUserName=taro\r\nRealName=Taro\r\nAutoConnect=1\r\nChannels=0\r\n");
        // The PING marks read what was sent before them: no line may wait for its turn behind the PONG.
        WriteSettingsFile(QStringLiteral("Settings.ini"), "[Connection]\r\nSendInterval=0\r\n");
    }

    // Accepts the program's connection and registers it as taro.
    static bool Register(FakeIrcServer& server)
    {
        if (!server.Accept(Wait))
            return false;
        while (std::optional<std::string> line = server.ReadLine(Wait)) {
            if (line->starts_with("USER ")) {
                server.Send(":irc.test 001 taro :Welcome");
                server.Send(":irc.test 376 taro :End of MOTD");
                return true;
            }
        }
        return false;
    }

    QString TextLogs() const
    {
        QString all;
        QDirIterator files(FData->path() + QStringLiteral("/Logs"), {QStringLiteral("*.txt")}, QDir::Files,
                           QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile file(files.next());
            if (file.open(QIODevice::ReadOnly))
                all += QString::fromUtf8(file.readAll());
        }
        return all;
    }

    QStringList BrokenCopies() const { return QDir(Settings()).entryList({QStringLiteral("*.broken-*")}, QDir::Files); }

    std::unique_ptr<QTemporaryDir> FData;
    std::unique_ptr<QTemporaryDir> FRuntime;

private slots:
    void init()
    {
        FData = std::make_unique<QTemporaryDir>();
        FRuntime = std::make_unique<QTemporaryDir>();
        QFile::setPermissions(FRuntime->path(),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    void remoteCTCPNeitherStallsNorFloods_data()
    {
        QTest::addColumn<QByteArrayList>("lines");
        QTest::addColumn<int>("mostNotices");
        QTest::newRow("host query reply nobody asked for")
            << QByteArrayList{":eve!e@evil.example NOTICE taro :\x01PING 0\x01"} << 0;
        QTest::newRow("version reply nobody asked for")
            << QByteArrayList{":eve!e@evil.example NOTICE taro :\x01VERSION Evil 6.6\x01"} << 0;
        QByteArrayList flood;
        for (int i = 0; i < 300; ++i)
            flood << ":u" + QByteArray::number(i % 60) + "!x@evil.example PRIVMSG taro :\x01" +
                         (i % 2 ? "VERSION" : "PING " + QByteArray(400, 'x')) + "\x01";
        QTest::newRow("flood of queries from 60 nicks") << flood << 12;
    }

    void remoteCTCPNeitherStallsNorFloods()
    {
        QFETCH(QByteArrayList, lines);
        QFETCH(int, mostNotices);
        FakeIrcServer server;
        WriteServers(server.Port());
        QProcess program;
        const auto stop = Start(program);
        QVERIFY(Register(server));
        QVERIFY(PingAndCollect(server, "registered").Answered);
        for (const QByteArray& line : lines)
            server.Send(line.toStdString());
        const TUntilPong after = PingAndCollect(server, "after");
        QVERIFY2(after.Answered, "the connection stopped reading");
        // Replies go out as "Notice <nick> :...".
        QCOMPARE(after.Count("Notice u") + after.Count("Notice eve"), mostNotices);
        QTRY_COMPARE_WITH_TIMEOUT(Request(QStringLiteral("GetServer")), QByteArray("local\n"), WaitMs);
        QCOMPARE(program.state(), QProcess::Running);
    }

    // Each damaged file is kept as a copy, and the program starts as on a first start (the wizard opens,
    // the instance channel answers). Other files are read as usual.
    void damagedSettingsFilesAreKeptAndTheProgramStarts_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArray>("servers"); // GetServer's reply once started; none during the wizard
        QByteArray noise;
        for (int i = 0; i < 4096; ++i)
            noise.append(static_cast<char>((i * 7919 + 13) % 256));
        const QByteArray server = "[Servers<0>]\r\nName=local\r\nServer=127.0.0.1\r\nPort=1\r\nAutoConnect=0\r\n";
        QTest::newRow("Servers.ini random bytes") << QStringLiteral("Servers.ini") << noise << QByteArray();
        QTest::newRow("Servers.ini Count=-5")
            << QStringLiteral("Servers.ini") << "[Servers]\r\nCount=-5\r\n" + server << QByteArray();
        QTest::newRow("Servers.ini Count=1000000")
            << QStringLiteral("Servers.ini") << "[Servers]\r\nCount=1000000\r\n" + server << QByteArray();
        QTest::newRow("Settings.ini random bytes") << QStringLiteral("Settings.ini") << noise << QByteArray("local\n");
        QTest::newRow("Styles.ini random bytes") << QStringLiteral("Styles.ini") << noise << QByteArray("local\n");
    }

    // A damaged Servers.ini starts as a first start (the setup wizard waits for the user, and a TERM still
    // ends the program as usual); another damaged file leaves the servers as they are.
    void damagedSettingsFilesAreKeptAndTheProgramStarts()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, servers);
        if (file != QStringLiteral("Servers.ini"))
            WriteSettingsFile(QStringLiteral("Servers.ini"),
                              "[Servers]\r\nCount=1\r\n[Servers<0>]\r\nName=local\r\nServer=127.0.0.1\r\nPort=1\r\n"
                              "Handle=taro\r\nAutoConnect=0\r\n");
        WriteSettingsFile(file, bytes);
        QProcess program;
        const auto stop = Start(program);
        QTRY_VERIFY_WITH_TIMEOUT(!BrokenCopies().isEmpty(), WaitMs);
        if (!servers.isEmpty())
            QTRY_COMPARE_WITH_TIMEOUT(Request(QStringLiteral("GetServer")), servers, WaitMs);
        const QStringList copies = BrokenCopies();
        QCOMPARE(copies.size(), 1);
        QVERIFY2(copies[0].startsWith(file + QStringLiteral(".broken-")), qPrintable(copies[0]));
        QFile copy(Settings() + copies[0]);
        QVERIFY(copy.open(QIODevice::ReadOnly));
        QCOMPARE(copy.readAll(), bytes);
        QCOMPARE(program.state(), QProcess::Running);
        program.terminate();
        QVERIFY(program.waitForFinished(WaitMs));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    }

    // Counts the file cannot back are read as what it holds: two servers, one of them with 1000 promised
    // channels; and 1000 servers promising 1000 channels each. Both start and connect.
    void oversizedCountsStart_data()
    {
        QTest::addColumn<int>("servers");
        QTest::newRow("Count=1000 with two sections") << 2;
        QTest::newRow("1000 servers with Channels=1000") << 1000;
    }

    void oversizedCountsStart()
    {
        QFETCH(int, servers);
        FakeIrcServer server;
        QByteArray text = "[Servers]\r\nCount=1000\r\n";
        for (int n = 0; n < servers; ++n) {
            text += "[Servers<" + QByteArray::number(n) + ">]\r\nName=s" + QByteArray::number(n) +
                    "\r\nServer=127.0.0.1\r\nPort=" + QByteArray::number(n == 0 ? server.Port() : 1) +
                    "\r\nHandle=taro\r\nAutoConnect=" + (n == 0 ? "1" : "0") + "\r\nChannels=1000\r\n";
        }
        WriteSettingsFile(QStringLiteral("Servers.ini"), text);
        QProcess program;
        const auto stop = Start(program);
        QVERIFY(Register(server));
        QVERIFY(PingAndCollect(server, "started").Answered);
        const QByteArray names = Request(QStringLiteral("GetServer"));
        QCOMPARE(names.count('\n'), servers);
        QVERIFY(names.startsWith("s0\ns1\n"));
        QVERIFY(BrokenCopies().isEmpty());
    }

    // An older file's clear-text password stays in it when no keyring takes it.
    void oldPasswordStaysWithoutAKeyring()
    {
        WriteSettingsFile(QStringLiteral("Servers.ini"),
                          "[Servers]\r\nCount=1\r\n[Servers<0>]\r\nName=local\r\nServer=127.0.0.1\r\nPort=1\r\n"
                          "Handle=taro\r\nAutoConnect=0\r\nPassword=hunter2\r\n");
        QProcess program;
        const auto stop = Start(program);
        QTRY_COMPARE_WITH_TIMEOUT(Request(QStringLiteral("GetServer")), QByteArray("local\n"), WaitMs);
        program.terminate();
        QVERIFY(program.waitForFinished(WaitMs));
        QFile servers(Settings() + QStringLiteral("Servers.ini"));
        QVERIFY(servers.open(QIODevice::ReadOnly));
        const QByteArray written = servers.readAll();
        QVERIFY(written.contains("HiddenMode=")); // saved by the program
        QVERIFY(written.contains("Password=hunter2"));
    }

    // On a real InspIRCd with Debian's connect class (recvq 8192, a flood penalty from ten commands on) eight
    // other clients send five CTCP PINGs with 400-byte payloads each, forty in one burst: answering them
    // all at once would overrun our receive queue on the server and get us killed. Afterwards the program
    // still speaks on its channel.
    void ctcpFloodOnARealServerLeavesUsConnected()
    {
        testing::InspirCdFixture inspircd;
        OMBREL_QTEST_START(inspircd);
        WriteSettingsFile(QStringLiteral("Servers.ini"),
                          "[Servers]\r\nCount=1\r\n[Servers<0>]\r\nName=local\r\nServer=127.0.0.1\r\nPort=" +
                              QByteArray::number(inspircd.Port()) +
                              "\r\nHandle=taro\r\nUserName=taro\r\nRealName=Taro\r\nAutoConnect=1\r\n"
                              "Channels=1\r\n<0>.Name=#chan\r\n<0>.AutoConnect=1\r\n<0>.CodePage=65001\r\n");
        testing::TRawIrcPeer eve(WaitMs);
        QVERIFY(eve.Register(inspircd.Port(), "eve"));
        eve.Send("JOIN #chan");
        std::vector<std::unique_ptr<testing::TRawIrcPeer>> flooders;
        for (int i = 0; i < 8; ++i) {
            flooders.push_back(std::make_unique<testing::TRawIrcPeer>(WaitMs));
            QVERIFY(flooders.back()->Register(inspircd.Port(), "flood" + std::to_string(i)));
        }
        QProcess program;
        const auto stop = Start(program);
        QVERIFY(
            eve.WaitFor([](const std::string& line) { return Contains(line, ":taro!") && Contains(line, "JOIN"); }));

        const std::string payload(400, 'p');
        for (std::size_t f = 0; f < flooders.size(); ++f)
            for (int i = 0; i < 5; ++i)
                flooders[f]->Send("PRIVMSG taro :\x01PING " + std::to_string(f * 5 + static_cast<std::size_t>(i)) +
                                  payload + "\x01");
        for (auto& flooder : flooders) {
            flooder->Send("PING :sent");
            QVERIFY(flooder->WaitFor([](const std::string& line) { return Contains(line, "PONG"); }));
        }
        // A private message after the flood: once it is in our log, every query before it was handled.
        // (The flooders are known to the server to have sent everything: their PONGs came.)
        eve.Send("PRIVMSG taro :after the flood");
        QTRY_VERIFY_WITH_TIMEOUT(TextLogs().contains(QStringLiteral("after the flood")), WaitMs);

        QProcess send;
        send.setProcessEnvironment(Environment());
        send.start(QStringLiteral(OMBRELIRC_PATH),
                   {QStringLiteral("--data-dir"), FData->path(), QStringLiteral("--send"),
                    QStringLiteral("SendPrivMessage #chan :still here")});
        QVERIFY(send.waitForFinished(WaitMs));
        QVERIFY(eve.WaitFor(
            [](const std::string& line) { return Contains(line, ":taro!") && Contains(line, "still here"); }));
        QVERIFY(!eve.Saw([](const std::string& line) { return Contains(line, ":taro!") && Contains(line, "QUIT"); }));
        QVERIFY(flooders[0]->Saw([](const std::string& line) { return Contains(line, "NOTICE flood0 :\x01PING"); }));
        QCOMPARE(program.state(), QProcess::Running);
    }

    // Connections held open on the instance channel use up nothing the program needs: it still answers
    // its server, and a private message still opens its talk and writes its log.
    void heldInstanceConnectionsLeaveTheProgramWorking()
    {
        FakeIrcServer server;
        WriteServers(server.Port());
        QProcess program;
        const auto stop = Start(program);
        QVERIFY(Register(server));
        QVERIFY(PingAndCollect(server, "registered").Answered);
        // The socket of the program's own data folder.
        SetDataFolderBase(QDir(FData->path()).absolutePath().toStdString() + "/");
        const std::string socket =
            QFile::encodeName(InstanceSocketPath(InstanceFolder(FRuntime->path(), QStringLiteral("/tmp"))))
                .toStdString();
        SetDataFolderBase(std::string());
        std::vector<std::unique_ptr<TLocalStream>> held;
        for (int i = 0; i < 2000; ++i) {
            if (auto stream = TLocalStream::Connect(socket, 3000))
                held.push_back(std::move(stream));
        }
        QCOMPARE(int(held.size()), 2000);
        server.Send(":alice!a@friend.example PRIVMSG taro :are you there?");
        QVERIFY(PingAndCollect(server, "after").Answered);
        QTRY_VERIFY_WITH_TIMEOUT(TextLogs().contains(QStringLiteral("are you there?")), WaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(Request(QStringLiteral("GetServer")), QByteArray("local\n"), WaitMs);
        QCOMPARE(program.state(), QProcess::Running);
    }
};

QTEST_GUILESS_MAIN(HostileInputEndToEndTest)
#include "HostileInputEndToEndTest.moc"
