// The whole program against a real IRC server: started with its own data folder and instance-channel
// folder, it joins a channel, says what another program hands it in ISO-2022-JP, answers GetServer,
// logs both sides, and saves its settings when it is told to stop.
#include "platform/Socket.h"
#include "support/FakeIrcServer.h"
#include "support/Irc2Fixture.h"
#include "support/IrssiClient.h"
#include "support/NgircdFixture.h"
#include "support/RawIrcPeer.h"
#include "support/RequiredProgram.h"
#include "text/CodePages.h"
#include "text/HostConverter.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>
#include <csignal>
#include <functional>
#include <optional>
#include <string>
#include <vector>

using namespace ombrel;

namespace {

constexpr int WaitMs = 10000;

// A second IRC client on the channel, reading with bounded waits.
class TPeer : public testing::TRawIrcPeer {
public:
    TPeer() : TRawIrcPeer(WaitMs) {}
    bool Register(std::uint16_t port) { return TRawIrcPeer::Register(port, "bob"); }
};

bool Contains(const std::string& line, const std::string& part)
{
    return line.find(part) != std::string::npos;
}

// A text said in a channel and what the other side must read: JIS carries half-width katakana full-width.
struct TSaid {
    std::string Channel;
    WideString Typed;
    WideString Arrives;
};

WideString LongJapanese()
{
    const std::u16string_view sample = u"吾輩は猫である。名前はまだ無い。どこで生れたかとんと見当がつかぬ。何でも薄暗い"
                                       u"じめじめした所でニャーニャー泣いていた事だけは記憶している。";
    WideString text;
    while (text.size() < 700) // over 2,000 bytes in UTF-8, about 1,400 in JIS
        text += sample;
    return text;
}

std::vector<TSaid> TextsToSay()
{
    return {
        {"#jis", u"髙橋さんと山﨑さん", u"髙橋さんと山﨑さん"},
        {"#jis", u"ｶﾀｶﾅとｶﾞｷﾞｸﾞ", u"カタカナとガギグ"},
        {"#jis", u"①②", u"①②"},
        {"#utf", u"😀 한국어", u"😀 한국어"},
        {"#jis", LongJapanese(), LongJapanese()},
        {"#utf", LongJapanese() + u"😀", LongJapanese() + u"😀"},
    };
}

} // namespace

class ProgramEndToEndTest : public QObject {
    Q_OBJECT

private:
    enum class TEnd { seMaximised, seMinimised, seNickQuestion, seHandOver, seErrorDialog };

    QString Settings() const { return SettingsIn(FData.path()); }
    static QString SettingsIn(const QString& dataDir) { return dataDir + QStringLiteral("/Settings/Settings/"); }

    QProcessEnvironment Environment() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), FRuntime.path());
        environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS")); // never the user's keyring
        return environment;
    }

    // Starts the program on DataDir, offscreen, with this test's instance-channel folder; the returned guard
    // ends it if a check fails first.
    auto Start(QProcess& program, const QString& dataDir) const
    {
        program.setProcessEnvironment(Environment());
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.start(QStringLiteral(OMBRELIRC_PATH), {QStringLiteral("--data-dir"), dataDir});
        return qScopeGuard([&program] {
            if (program.state() != QProcess::NotRunning) {
                program.kill();
                program.waitForFinished(WaitMs);
            }
        });
    }

    // One --send or --request run of the program; its output.
    QByteArray Command(const QString& option, const QString& text, int* status = nullptr)
    {
        QProcess command;
        command.setProcessEnvironment(Environment());
        command.start(QStringLiteral(OMBRELIRC_PATH), {option, text});
        const bool finished = command.waitForFinished(WaitMs);
        if (!finished) {
            command.kill();
            command.waitForFinished(WaitMs);
        }
        if (status != nullptr) {
            *status = finished ? command.exitCode() : -1;
        }
        return command.readAllStandardOutput();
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

    QString TextLogs() const { return TextLogsIn(FData.path()); }
    static QString TextLogsIn(const QString& dataDir)
    {
        QString all;
        QDirIterator files(dataDir + QStringLiteral("/Logs"), {QStringLiteral("*.txt")}, QDir::Files,
                           QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile file(files.next());
            if (file.open(QIODevice::ReadOnly)) {
                all += QString::fromUtf8(file.readAll());
            }
        }
        return all;
    }

    // The program, on its own data folder, joins #jis (JIS) and #utf (UTF-8) on the server at Port and says
    // every text of TextsToSay through its instance channel. Bob reads each as lines the server took whole
    // (at most 512 bytes as relayed, 7-bit in JIS) that decode to the text; Pieces gets the texts of those
    // lines for further checks. Nobody is disconnected, and the program's log holds what it said.
    void SaysEverythingAsTyped(std::uint16_t port,
                               const std::function<void(const TSaid&, const std::vector<WideString>&)>& pieces)
    {
        QTemporaryDir data;
        QDir().mkpath(SettingsIn(data.path()));
        QFile file(SettingsIn(data.path()) + QStringLiteral("Servers.ini"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[Servers]\r\nCount=1\r\n[Servers<0>]\r\nName=local\r\nServer=127.0.0.1\r\nPort=" +
                   QByteArray::number(port) +
                   "\r\nHandle=taro\r\nUserName=taro\r\nRealName=Taro\r\nAutoConnect=1\r\nChannels=2\r\n"
                   "<0>.Name=#jis\r\n<0>.AutoConnect=1\r\n<0>.CodePage=50220\r\n"
                   "<1>.Name=#utf\r\n<1>.AutoConnect=1\r\n<1>.CodePage=65001\r\n");
        file.close();
        QFile::setPermissions(FRuntime.path(),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        TPeer peer;
        QVERIFY(peer.Register(port));
        peer.Send("JOIN #jis,#utf");
        for (const char* channel : {"#jis", "#utf"}) {
            QVERIFY2(peer.WaitFor([&](const std::string& line) {
                return line.starts_with(":bob!") && Contains(line, " JOIN ") && Contains(line, channel);
            }),
                     channel);
        }
        QProcess program;
        const auto stop = Start(program, data.path());
        QVERIFY(program.waitForStarted(WaitMs));
        for (const char* channel : {"#jis", "#utf"}) {
            QVERIFY2(peer.WaitFor([&](const std::string& line) {
                return line.starts_with(":taro!") && Contains(line, " JOIN ") && Contains(line, channel);
            }),
                     channel);
        }
        for (const TSaid& said : TextsToSay()) {
            int status = -1;
            Command(QStringLiteral("--send"),
                    QStringLiteral("SendPrivMessage %1 :%2").arg(QString::fromStdString(said.Channel), ToQ(said.Typed)),
                    &status);
            QCOMPARE(status, 0);
            const int codePage = said.Channel == "#jis" ? cpJIS : cpUTF8;
            const std::string head = "PRIVMSG " + said.Channel + " :";
            std::vector<WideString> received;
            WideString all;
            while (all.size() < said.Arrives.size()) {
                const std::optional<std::string> line =
                    peer.WaitFor([&](const std::string& l) { return l.starts_with(":taro!") && Contains(l, head); });
                QVERIFY2(line.has_value(), WideToUtf8(said.Typed).c_str());
                QVERIFY2(line->size() + 2 <= 512, line->c_str());
                const std::string body = line->substr(line->find(head) + head.size());
                if (codePage == cpJIS) {
                    QVERIFY2(std::none_of(body.begin(), body.end(), [](char c) { return c & 0x80; }), line->c_str());
                }
                received.push_back(codePage == cpJIS ? DecodeText(cpJIS, body) : Utf8ToWide(body));
                all += received.back();
            }
            QCOMPARE(ToQ(all), ToQ(said.Arrives));
            const bool long_ = said.Typed.size() > 100;
            QCOMPARE(received.size() > 1, long_);
            // The log shows what was typed, each piece of a long text as a line of its own.
            for (const WideString& shown : long_ ? received : std::vector<WideString>{said.Typed}) {
                QTRY_VERIFY2_WITH_TIMEOUT(TextLogsIn(data.path()).contains(ToQ(shown)), WideToUtf8(shown).c_str(),
                                          WaitMs);
            }
            pieces(said, received);
        }
        QVERIFY(!peer.Saw([](const std::string& line) { return Contains(line, ":taro!") && Contains(line, "QUIT"); }));
        QCOMPARE(program.state(), QProcess::Running);
        program.terminate();
        QVERIFY(program.waitForFinished(WaitMs));
    }

    static QString ToQ(const WideString& text) { return QString::fromStdU16String(text); }

    QTemporaryDir FData;
    QTemporaryDir FRuntime;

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
        QFile::setPermissions(FRuntime.path(),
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

    void saysEveryCharacterAsTypedOnNgircd()
    {
        testing::NgircdFixture server;
        OMBREL_QTEST_START(server);
        SaysEverythingAsTyped(server.Port(), [](const TSaid&, const std::vector<WideString>&) {});
    }

    // irc2 keeps 512 bytes as strictly as ngircd; irssi reads the JIS channel as a Japanese user would.
    // Its decoder (the host's ISO-2022-JP) knows JIS X 0208 only, so the lines with NEC row 13 or
    // NEC-selected kanji (①, 髙, 﨑), which CP932-aware readers take, are compared only when it reads them.
    void saysEveryCharacterAsTypedOnIrc2ToIrssi()
    {
        testing::Irc2Fixture server;
        OMBREL_QTEST_START(server);
        testing::IrssiClient irssi({server.Port(), "irssitest", "#jis", "ISO-2022-JP"});
        OMBREL_QTEST_START(irssi);
        int compared = 0;
        SaysEverythingAsTyped(server.Port(), [&](const TSaid& said, const std::vector<WideString>& received) {
            if (said.Channel != "#jis")
                return;
            for (const WideString& piece : received) {
                if (host::IconvToWide(EncodeText(cpJIS, piece), cpJIS) != piece)
                    continue;
                ++compared;
                QVERIFY2(irssi.WaitForLog(WideToUtf8(piece)), irssi.ChannelLog().c_str());
            }
        });
        QVERIFY(compared >= 3); // the katakana line and the pieces of the long line
    }

    void speaksLogsAnswersAndSavesOnTerm()
    {
        testing::NgircdFixture server;
        OMBREL_QTEST_START(server);
        QFile::setPermissions(FRuntime.path(),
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
        QFile::setPermissions(FRuntime.path(),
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
        QTRY_COMPARE_WITH_TIMEOUT(Command(QStringLiteral("--request"), QStringLiteral("GetServer")),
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
        QCOMPARE(Command(QStringLiteral("--request"), QStringLiteral("GetServer")), QByteArray("local\n"));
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
