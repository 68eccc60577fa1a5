// The whole program on a network of today: TLS on a certificate of an authority it trusts, a SASL login
// through real services (InspIRCd with Atheme), a bouncer (znc) whose playback keeps the time each line
// was said, and a server that goes away and comes back, with the program back in its channel by itself.
#include "ProgramRun.h"
#include "support/AthemeFixture.h"
#include "support/RequiredProgram.h"
#include "support/TempFolder.h"
#include "support/TestCertificates.h"
#include "support/ZncFixture.h"

#include <QDateTime>
#include <QTest>
#include <ctime>
#include <string>

using namespace ombrel;

namespace {

constexpr int WaitMs = testing::ProgramWaitMs;
constexpr const char* Account = "taro";
constexpr const char* Password = "sora-no-iro";
constexpr const char* PlayedBack = "留守中の発言です";
// After a restart the program's first retry waits up to 6 seconds.
constexpr int RejoinWaitMs = WaitMs + 6000;

using testing::Contains;
using testing::TRawIrcPeer;

auto Has(const std::string& part)
{
    return [part](const std::string& line) { return Contains(line, part); };
}

// A client on the plain port in #ombrel, to see the program come and to ask who it is.
bool JoinWatcher(TRawIrcPeer& peer, std::uint16_t port)
{
    if (!peer.Register(port, "bob")) {
        return false;
    }
    peer.Send("JOIN #ombrel");
    return peer.WaitFor(Has(":bob!")).has_value();
}

// Whether the server says the program's nick is logged in to the account over a secure link.
bool LoggedInOverTls(TRawIrcPeer& peer)
{
    peer.Send("WHOIS hanako");
    const auto account = peer.WaitFor(Has(" 330 bob hanako "));
    return account && Contains(*account, std::string(" ") + Account + " ") && peer.Saw(Has(" 671 bob hanako "));
}

} // namespace

class ProgramNetworkEndToEndTest : public QObject {
    Q_OBJECT

private:
    // A TLS network with a SASL login (the password as an older file holds it: the keyring is not
    // reachable here) and the bouncer's network, both connecting at start; Styles.ini stamps seconds.
    void WriteSettings(const QString& dataDir, std::uint16_t tlsPort, std::uint16_t bouncerPort)
    {
        const QString settings = testing::TProgramRun::SettingsIn(dataDir);
        QDir().mkpath(settings);
        QFile servers(settings + QStringLiteral("Servers.ini"));
        QVERIFY(servers.open(QIODevice::WriteOnly));
        servers.write("[Servers]\r\nCount=2\r\n"
                      "[Servers<0>]\r\nName=TestNet\r\nServer=localhost\r\nPort=" +
                      QByteArray::number(tlsPort) +
                      "\r\nHandle=hanako\r\nUserName=hanako\r\nRealName=Hanako\r\nUseUTF8=1\r\nAutoConnect=1\r\n"
                      "UseTLS=1\r\nSaslMechanism=1\r\nSaslAccount=" +
                      QByteArray(Account) + "\r\nSaslPassword=" + QByteArray(Password) +
                      "\r\nChannels=1\r\n<0>.Name=#ombrel\r\n<0>.AutoConnect=1\r\n<0>.CodePage=65001\r\n"
                      "[Servers<1>]\r\nName=Bouncer\r\nServer=127.0.0.1\r\nPort=" +
                      QByteArray::number(bouncerPort) +
                      "\r\nHandle=jiro\r\nUserName=jiro\r\nRealName=Jiro\r\nUseUTF8=1\r\nAutoConnect=1\r\n"
                      "Password=" +
                      QByteArray::fromStdString(testing::ZncFixture::PassLine().substr(5)) +
                      "\r\nChannels=1\r\n<0>.Name=#bouncer\r\n<0>.AutoConnect=1\r\n<0>.CodePage=65001\r\n"
                      "<0>.SaveLog=1\r\n");
        servers.close();
        QFile styles(settings + QStringLiteral("Styles.ini"));
        QVERIFY(styles.open(QIODevice::WriteOnly));
        styles.write("[System]\r\nTime=HH:NN:SS\r\n");
    }

    // The bouncer's user sits in #bouncer with no client attached, and a line is said there; the
    // seconds it was said in are [Said, SaidUntil].
    void SayWhileNobodyIsAttached(std::uint16_t bouncerPort, std::uint16_t serverPort)
    {
        {
            TRawIrcPeer attached(WaitMs);
            QVERIFY(attached.Register(bouncerPort, "jiro", testing::ZncFixture::PassLine()));
            QVERIFY(attached.WaitFor(Has(" 376 ")));
            attached.Send("JOIN #bouncer");
            QVERIFY(attached.WaitFor(
                [](const std::string& line) { return Contains(line, " JOIN ") && Contains(line, "#bouncer"); }));
        }
        TRawIrcPeer sakura(WaitMs);
        QVERIFY(sakura.Register(serverPort, "sakura"));
        sakura.Send("JOIN #bouncer");
        QVERIFY(sakura.WaitFor(Has(":sakura!")));
        FSaid = std::time(nullptr);
        sakura.Send(std::string("PRIVMSG #bouncer :") + PlayedBack);
        sakura.Send("PING :said");
        QVERIFY(sakura.WaitFor(Has("PONG")));
        FSaidUntil = std::time(nullptr);
    }

    // The time of the played-back line in the bouncer channel's log, "HH:MM:SS", or empty.
    QString PlayedBackStamp(const QString& dataDir) const
    {
        const QString logs = testing::TProgramRun::TextLogsIn(dataDir);
        const int at = logs.indexOf(QString::fromUtf8(PlayedBack));
        const int nick = logs.lastIndexOf(QStringLiteral("<sakura>"), at);
        return at < 0 || nick < 8 ? QString() : logs.mid(nick - 8, 8);
    }

    bool StampedWhenSaid(const QString& stamp) const
    {
        for (std::time_t second = FSaid; second <= FSaidUntil; ++second) {
            if (stamp == QDateTime::fromSecsSinceEpoch(second).toString(QStringLiteral("HH:mm:ss"))) {
                return true;
            }
        }
        return false;
    }

    testing::TProgramRun FRun;
    std::time_t FSaid = 0;
    std::time_t FSaidUntil = 0;

private slots:
    void logsInOverTlsPlaysBackWithStampsAndComesBackByItself()
    {
        testing::TTempFolder folder;
        testing::TTestAuthority authority(folder.Path());
        QVERIFY2(authority.Ok(), authority.Error().c_str());
        const testing::TCertificateFiles certificate = authority.Issue("server", {});
        testing::TInspirCdOptions options;
        options.TlsCertificateFile = certificate.Certificate;
        options.TlsKeyFile = certificate.Key;
        testing::AthemeFixture services(options);
        OMBREL_QTEST_START(services);
        QVERIFY2(services.RegisterAccount(Account, Password), services.Error().c_str());
        testing::ZncFixture bouncer("127.0.0.1", services.Server().Port());
        OMBREL_QTEST_START(bouncer);
        SayWhileNobodyIsAttached(bouncer.Port(), services.Server().Port());
        if (QTest::currentTestFailed()) {
            return;
        }
        // A stamp of the playback's own arrival would fall outside the seconds the line was said in.
        QTRY_VERIFY_WITH_TIMEOUT(std::time(nullptr) >= FSaidUntil + 2, WaitMs);

        TRawIrcPeer watcher(WaitMs);
        QVERIFY(JoinWatcher(watcher, services.Server().Port()));
        QTemporaryDir data;
        WriteSettings(data.path(), services.Server().TlsPort(), bouncer.Port());
        QFile::setPermissions(FRun.Runtime().path(),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv("SSL_CERT_FILE", QByteArray::fromStdString(authority.CertificateFile()));
        QProcess program;
        const auto stop = FRun.Start(program, data.path());
        qunsetenv("SSL_CERT_FILE");
        QVERIFY(program.waitForStarted(WaitMs));
        QVERIFY2(watcher.WaitFor(Has(":hanako!")), services.Server().Log().c_str());
        QVERIFY(LoggedInOverTls(watcher));

        QTRY_VERIFY_WITH_TIMEOUT(!PlayedBackStamp(data.path()).isEmpty(), WaitMs);
        QVERIFY2(StampedWhenSaid(PlayedBackStamp(data.path())), qPrintable(PlayedBackStamp(data.path())));

        QVERIFY2(services.RestartServer(), services.Error().c_str());
        TRawIrcPeer watcherAgain(RejoinWaitMs);
        QVERIFY(JoinWatcher(watcherAgain, services.Server().Port()));
        QVERIFY2(watcherAgain.WaitFor(Has(":hanako!")), services.Server().Log().c_str());
        QVERIFY(LoggedInOverTls(watcherAgain));
        QCOMPARE(program.state(), QProcess::Running);
        program.terminate();
        QVERIFY(program.waitForFinished(WaitMs));
    }
};

QTEST_GUILESS_MAIN(ProgramNetworkEndToEndTest)
#include "ProgramNetworkEndToEndTest.moc"
