// The whole program pastes 60 long lines into a channel on InspIRCd with Debian's connect class, whose
// receive queue of 8 KiB is far smaller than the paste: the lines leave at the server's pace, and a second
// client reads every one, whole and in order, while the program stays connected.
#include "ProgramRun.h"
#include "support/InspirCdFixture.h"
#include "support/RawIrcPeer.h"
#include "support/RequiredProgram.h"

#include <QTest>
#include <optional>
#include <string>

using namespace ombrel;

namespace {

// With 200 filler letters a line this comes to about 12,500 bytes of text, so the paste cannot fit
// into the server's 8 KiB receive queue at once.
constexpr int PastedLines = 60;

std::string PastedLine(int number)
{
    return "line " + std::to_string(number) + " " + std::string(200, static_cast<char>('a' + number % 26));
}

bool Contains(const std::string& line, const std::string& part)
{
    return line.find(part) != std::string::npos;
}

} // namespace

class ProgramPacingEndToEndTest : public QObject {
    Q_OBJECT

private:
    static void WriteServers(const QTemporaryDir& data, std::uint16_t port)
    {
        QDir().mkpath(testing::TProgramRun::SettingsIn(data.path()));
        QFile file(testing::TProgramRun::SettingsIn(data.path()) + QStringLiteral("Servers.ini"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[Servers]\r\nCount=1\r\n[Servers<0>]\r\nName=local\r\nServer=127.0.0.1\r\nPort=" +
                   QByteArray::number(port) +
                   "\r\nHandle=taro\r\nUserName=taro\r\nRealName=Taro\r\nAutoConnect=1\r\nChannels=1\r\n"
                   "<0>.Name=#paste\r\n<0>.AutoConnect=1\r\n<0>.CodePage=65001\r\n");
    }

    testing::TProgramRun FRun;

private slots:
    void aLongPasteArrivesWholeAndInOrder()
    {
        testing::InspirCdFixture server; // Debian's limits
        OMBREL_QTEST_START(server);
        QTemporaryDir data;
        WriteServers(data, server.Port());
        QFile::setPermissions(FRun.Runtime().path(),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // Bob is in the channel before the program starts, so he cannot miss its JOIN or the first
        // pasted line.
        testing::TRawIrcPeer peer(testing::ProgramWaitMs);
        QVERIFY(peer.Register(server.Port(), "bob"));
        peer.Send("JOIN #paste");
        QVERIFY(peer.WaitFor([](const std::string& l) { return l.starts_with(":bob!") && Contains(l, " JOIN "); }));
        QProcess program;
        // The guard is declared after the process it refers to, so it runs first when a failed
        // check leaves the method.
        const auto stop = FRun.Start(program, data.path());
        QVERIFY(program.waitForStarted(testing::ProgramWaitMs));
        QVERIFY(peer.WaitFor([](const std::string& l) { return l.starts_with(":taro!") && Contains(l, " JOIN "); }));

        QString paste;
        for (int number = 0; number < PastedLines; ++number) {
            paste += QString::fromStdString(PastedLine(number)) + QStringLiteral("\r\n");
        }
        int status = -1;
        // The paste goes as one argument with its line breaks in it; splitting it into messages is
        // left to the program. Command also sets the status to -1 when the run does not finish in
        // time.
        FRun.Command(data.path(), QStringLiteral("--send"), QStringLiteral("SendPrivMessage #paste :") + paste,
                     &status);
        QCOMPARE(status, 0);
        for (int number = 0; number < PastedLines; ++number) {
            // A QUIT is accepted as well, so a disconnect fails the comparison below at once and
            // does not use up the whole wait.
            const std::optional<std::string> line = peer.WaitFor([](const std::string& l) {
                return l.starts_with(":taro!") && (Contains(l, " PRIVMSG #paste :") || Contains(l, " QUIT "));
            });
            QVERIFY2(line.has_value(), server.Log().c_str());
            // The search starts at 1 to pass the colon of the prefix; the first " :" after it
            // opens the message text, and adding 2 skips it.
            QCOMPARE(QString::fromStdString(line->substr(line->find(" :", 1) + 2)),
                     QString::fromStdString(PastedLine(number)));
        }
        QCOMPARE(program.state(), QProcess::Running);
        program.terminate();
        QVERIFY(program.waitForFinished(testing::ProgramWaitMs));
    }
};

QTEST_GUILESS_MAIN(ProgramPacingEndToEndTest)
#include "ProgramPacingEndToEndTest.moc"
