// The instance channel over a real local socket: requests, replies, hand-overs, refused frames, the lock
// and the folder it lives in.
#include "shell/InstanceChannel.h"

#include "platform/LocalSocket.h"
#include "sessions/ExternalRequest.h"
#include "settings/DataFolders.h"
#include "shell/FOmbrelIRCInst.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>
#include <future>
#include <memory>
#include <string_view>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace ombrel;

namespace {

// Runs a TOmbrelIRCInstForm on a socket in a fresh temporary folder, with TRecorderHost in the
// main window's place, and talks to it as a client would. The form needs this thread's event loop
// while a client call blocks, so the tests pass such calls to OffThread, which runs them on
// another thread and pumps events here. Results are checked at both ends: the reply, status or
// closed connection the client sees, and the calls noted in FHost. init builds folder, form and
// host anew for each test row, and cleanup takes the form down before its folder.
struct TSent {
    QString Server, Target, Message;
    // As the rows below expect it: 0 for SendPrivMessage, 1 for SendNotice, 2 for SendAction.
    int Kind;
    bool operator==(const TSent&) const = default;
};

// Notes the calls that change something and gives fixed answers, so that a test can tell from the
// reply which question reached the host.
class TRecorderHost : public IInstanceHost {
public:
    void ComeForward() override { ++ComeForwardCount; }
    bool ScanChannelLists(const QString& folder) override
    {
        Scanned << folder;
        return false;
    }
    // The two lists differ, so a mix-up of GetServer and GetActiveServer shows in the reply.
    WideString ServerNameList(bool connectedOnly) override { return connectedOnly ? u"irc2" : u"irc1\r\nirc2\r\nirc3"; }
    // Knows the servers irc1 to irc3 and, on each, the channel #a.
    TExternalSendResult SendExternal(const WideString& serverName, const WideString& target, const WideString& message,
                                     int kind) override
    {
        // Noted before the names are checked, so a send that is then turned down counts too;
        // ShellCommands relies on this.
        Sent.push_back({QString::fromStdU16String(serverName), QString::fromStdU16String(target),
                        QString::fromStdU16String(message), kind});
        // An empty server name passes, as the shorter request forms leave it out. An empty target
        // does not: it is not #a and ends as esNoTarget.
        if (!serverName.empty() && serverName != u"irc1" && serverName != u"irc2" && serverName != u"irc3")
            return TExternalSendResult::esNoServer;
        return target == u"#a" ? TExternalSendResult::esSent : TExternalSendResult::esNoTarget;
    }

    int ComeForwardCount = 0;
    QStringList Scanned;
    std::vector<TSent> Sent;
};

// Runs a blocking client call on another thread while this one serves the instance, for at most 10 s.
template <typename Call> auto OffThread(Call call)
{
    // The launch policy is needed: a deferred call would never become ready in the loop below and
    // would only run inside get(), with nobody serving the form.
    auto result = std::async(std::launch::async, call);
    const QDeadlineTimer deadline(10000);
    while (result.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // get() waits until the call has ended, even past the deadline, and no events are served
    // meanwhile. A call passed in therefore needs a time limit of its own.
    return result.get();
}

std::string SocketPath(const QString& folder)
{
    return QFile::encodeName(InstanceSocketPath(folder)).toStdString();
}

// The defaults stand when no connection could be made, so a test that expects ClosedByServer also
// fails on a missing listener.
struct TRawExchange {
    bool ClosedByServer = false;
    QByteArray Received;
};

// Writes bytes as they are, in pieces of PieceSize a moment apart (0: all at once), and reads until the
// other end closes.
TRawExchange SendRaw(const QString& folder, const QByteArray& bytes, qsizetype pieceSize = 0)
{
    TRawExchange exchange;
    const std::unique_ptr<TLocalStream> stream = TLocalStream::Connect(SocketPath(folder), 3000);
    if (!stream)
        return exchange;
    // With pieceSize 0 the step is the whole length and the loop runs once. Otherwise the last
    // piece is cut short by substr: 44 bytes in steps of 5 give eight full pieces and one of 4.
    const qsizetype step = pieceSize > 0 ? pieceSize : bytes.size();
    for (qsizetype at = 0; at < bytes.size(); at += step) {
        if (at > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // The instance may close on a refused frame while it is still being written.
        if (stream->Write(std::string_view(bytes.constData(), bytes.size()).substr(at, step), 3000) < 0)
            break;
    }
    std::string received;
    // This has to outlast the form's own deadline for an unfinished frame; otherwise the "no
    // terminator in time" row would end here before the form closes.
    const QDeadlineTimer deadline(6000);
    // Starts as lrData so that the first read takes place; any other result ends the loop.
    TLocalRead read = TLocalRead::lrData;
    while (read == TLocalRead::lrData && !deadline.hasExpired())
        read = stream->Read(received, MaxInstanceFrame, static_cast<int>(deadline.remainingTime()));
    exchange.Received = QByteArray::fromStdString(received);
    // A timeout leaves this false, so a form that merely stays quiet is not taken for one that
    // closed.
    exchange.ClosedByServer = read == TLocalRead::lrEnded;
    return exchange;
}

// The folder the form is told it runs from; the hand-over rows are chosen to equal it or to differ
// from it.
const QString ExecutableFolder = QStringLiteral("/opt/ombrel/bin");

} // namespace

// Lets QTest carry a TSent in a data column. The macro has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(TSent)

class InstanceChannelTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void SendRequestsReachTheMainWindow_data();
    void SendRequestsReachTheMainWindow();
    void QueriesReplyWithServerNames_data();
    void QueriesReplyWithServerNames();
    void RefusedFramesLeaveTheServerServing_data();
    void RefusedFramesLeaveTheServerServing();
    void LargestFrameIsServed();
    void FrameArrivingInPiecesIsServed_data();
    void FrameArrivingInPiecesIsServed();
    void SilentPeerIsDroppedAtTheDeadlineWhileOthersAreServed();
    void ClientGivesUpOnAnInstanceThatAnswersNothing();
    void ConnectionsHeldOpenCannotCrowdOutRequests();
    void RequestsQueuedWhileTheWindowIsBusyAreAllServed();
    void HandOverComesForwardAndScansOtherFolders_data();
    void HandOverComesForwardAndScansOtherFolders();
    void NothingIsServedBeforeTheMainWindowExists();
    void ShellCommands();
    void EachDataFolderHasItsOwnSocket();
    void OneInstanceHoldsTheLock();
    void SecondStartHandsOver();
    void FolderIsPrivate();

private:
    std::unique_ptr<QTemporaryDir> FRuntime;
    QString FFolder;
    TRecorderHost FHost;
    // Is given a pointer to FHost, so it is declared after it and destroyed before it. Some tests
    // reset it early to play an instance that is gone.
    std::unique_ptr<TOmbrelIRCInstForm> FForm;
};

void InstanceChannelTest::init()
{
    // A Unix socket path may only be about a hundred bytes long, and the short template leaves
    // room for the socket's name. QTemporaryDir makes the folder for its owner alone, which
    // InstanceFolder asks for.
    FRuntime = std::make_unique<QTemporaryDir>(QStringLiteral("/tmp/ombrel-inst-XXXXXX"));
    QVERIFY(FRuntime->isValid());
    FFolder = InstanceFolder(FRuntime->path(), FRuntime->path());
    // The runtime folder itself is taken, not a folder made beneath it; the later tests count on
    // FFolder being private to this row.
    QCOMPARE(FFolder, FRuntime->path());
    // A socket file left by a run that crashed does not stop the next one.
    QFile stale(InstanceSocketPath(FFolder));
    QVERIFY(stale.open(QIODevice::WriteOnly));
    stale.close();
    // QTest uses one object for all tests and rows, so the counts of the last one have to be
    // cleared.
    FHost = {};
    FForm = std::make_unique<TOmbrelIRCInstForm>(ExecutableFolder);
    QVERIFY2(FForm->Listen(FFolder), qPrintable(FForm->ErrorString()));
    FForm->SetHost(&FHost);
}

void InstanceChannelTest::cleanup()
{
    // The form goes first, while the folder that holds its socket is still there.
    FForm.reset();
    FRuntime.reset();
}

void InstanceChannelTest::SendRequestsReachTheMainWindow_data()
{
    QTest::addColumn<QString>("request");
    QTest::addColumn<TSent>("sent");
    // Parts that a form leaves out reach the host as empty strings, not as some default name.
    QTest::newRow("first form") << QStringLiteral("SendPrivMessage :hi") << TSent{"", "", "hi", 0};
    QTest::newRow("second form") << QStringLiteral("SendNotice #b :x") << TSent{"", "#b", "x", 1};
    QTest::newRow("third form") << QStringLiteral("SendAction irc1 #b :waves") << TSent{"irc1", "#b", "waves", 2};
    // The command is matched without regard to case, repeated spaces separate like one, and the
    // text after the colon keeps its line break.
    QTest::newRow("Japanese, several lines")
        << QStringLiteral("sendprivmessage  #日本  :一行目\r\n二行目") << TSent{"", "#日本", "一行目\r\n二行目", 0};
}

void InstanceChannelTest::SendRequestsReachTheMainWindow()
{
    QFETCH(QString, request);
    QFETCH(TSent, sent);
    const QString folder = FFolder;
    // The client waits here for an answer or the end of the connection, so the request has been
    // handled when it returns and Sent can be compared at once.
    const TInstanceAnswer answer = OffThread([folder, request] { return SendInstanceRequest(folder, request, true); });
    QVERIFY(answer.Delivered);
    QVERIFY(!answer.Reply); // send requests get no reply
    QCOMPARE(FHost.Sent.size(), 1u);
    QCOMPARE(FHost.Sent.front(), sent);
}

void InstanceChannelTest::QueriesReplyWithServerNames_data()
{
    QTest::addColumn<QString>("request");
    QTest::addColumn<bool>("replied");
    QTest::addColumn<QString>("reply");
    QTest::newRow("GetServer") << QStringLiteral("GetServer") << true << QStringLiteral("irc1\r\nirc2\r\nirc3");
    QTest::newRow("GetActiveServer") << QStringLiteral("GETACTIVESERVER") << true << QStringLiteral("irc2");
    // One letter more than GetServer: a command has to match as a whole. The request still counts
    // as delivered, it just gets no reply.
    QTest::newRow("unknown command") << QStringLiteral("GetServers") << false << QString();
}

void InstanceChannelTest::QueriesReplyWithServerNames()
{
    QFETCH(QString, request);
    QFETCH(bool, replied);
    QFETCH(QString, reply);
    const QString folder = FFolder;
    const TInstanceAnswer answer = OffThread([folder, request] { return SendInstanceRequest(folder, request, true); });
    QVERIFY(answer.Delivered);
    // Reply is optional, so no reply at all is told apart from an empty one.
    QCOMPARE(answer.Reply.has_value(), replied);
    if (replied)
        QCOMPARE(*answer.Reply, reply);
    QVERIFY(FHost.Sent.empty());
}

void InstanceChannelTest::RefusedFramesLeaveTheServerServing_data()
{
    QTest::addColumn<QByteArray>("frame");
    const QByteArray big(70 * 1024, 'a');
    QTest::newRow("over 64 KiB without terminator") << big;
    QTest::newRow("over 64 KiB with terminator") << QByteArray("SendPrivMessage #a :") + big + '\0';
    // The text before the colon's end is 20 bytes, so 20 + 65516 = 65536 bytes come before the
    // terminator, which is then byte 65537 and one too many.
    QTest::newRow("64 KiB and the terminator one byte late")
        << QByteArray("SendPrivMessage #a :") + QByteArray(64 * 1024 - 20, 'b') + '\0';
    // Nothing is wrong with its size; it is refused because the rest never comes.
    QTest::newRow("no terminator in time") << QByteArray("SendPrivMessage #a :hi");
}

void InstanceChannelTest::RefusedFramesLeaveTheServerServing()
{
    QFETCH(QByteArray, frame);
    const QString folder = FFolder;
    const TRawExchange refused = OffThread([folder, frame] { return SendRaw(folder, frame); });
    QVERIFY(refused.ClosedByServer);
    QVERIFY(refused.Received.isEmpty());
    QVERIFY(FHost.Sent.empty());

    // A second, ordinary request shows that the refusal cost only the one connection.
    const TInstanceAnswer next =
        OffThread([folder] { return SendInstanceRequest(folder, QStringLiteral("GetActiveServer"), true); });
    QCOMPARE(next.Reply.value_or(QString()), QStringLiteral("irc2"));
}

void InstanceChannelTest::LargestFrameIsServed()
{
    // 20 bytes of command and 65515 letters make 65535, and the terminator fills the frame to
    // exactly 65536. The letters are ASCII, so characters and UTF-8 bytes count the same.
    const QString request = QStringLiteral("SendPrivMessage #a :") + QString(64 * 1024 - 21, QLatin1Char('m'));
    QCOMPARE(EncodeRequestFrame(request.toStdU16String()).size(), MaxInstanceFrame);
    const QString folder = FFolder;
    QVERIFY(OffThread([folder, request] { return SendInstanceRequest(folder, request, false); }).Delivered);
    // The client was told not to wait for a reply and may return before the form has read the
    // frame, so the result is polled for.
    QTRY_COMPARE(FHost.Sent.size(), 1u);
    QCOMPARE(FHost.Sent.front().Message.size(), 64 * 1024 - 21);
}

void InstanceChannelTest::FrameArrivingInPiecesIsServed_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("pieceSize");
    QTest::addColumn<QByteArray>("received");
    QTest::addColumn<QString>("sentMessage");
    // The length 10 takes in the literal's closing zero, which is the frame's terminator. The
    // reply's 17 are 16 characters and its own terminator.
    QTest::newRow("a byte at a time") << QByteArray("GetServer", 10) << 1 << QByteArray("irc1\r\nirc2\r\nirc3", 17)
                                      << QString();
    // The command takes 20 bytes, so the sixth piece holds the three bytes of the first character
    // and one byte of the second. Decoding each piece by itself would spoil the text.
    QTest::newRow("pieces cutting UTF-8 characters")
        << QStringLiteral("SendPrivMessage #a :日本語のテキスト").toUtf8() + '\0' << 4 << QByteArray()
        << QStringLiteral("日本語のテキスト");
    // The terminator is byte 16, the first of the fourth piece, so that piece already carries
    // bytes of the second request. They must be dropped: one connection serves one request.
    QTest::newRow("bytes after the terminator")
        << QByteArray("GetActiveServer\0SendPrivMessage #a :not this", 44) << 5 << QByteArray("irc2", 5) << QString();
}

void InstanceChannelTest::FrameArrivingInPiecesIsServed()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, pieceSize);
    QFETCH(QByteArray, received);
    QFETCH(QString, sentMessage);
    const QString folder = FFolder;
    const TRawExchange exchange = OffThread([folder, bytes, pieceSize] { return SendRaw(folder, bytes, pieceSize); });
    QVERIFY(exchange.ClosedByServer);
    QCOMPARE(exchange.Received, received);
    // An empty sentMessage marks a row whose request is a query and must not reach SendExternal.
    if (sentMessage.isEmpty()) {
        QVERIFY(FHost.Sent.empty());
    } else {
        QCOMPARE(FHost.Sent.size(), 1u);
        QCOMPARE(FHost.Sent.front(), (TSent{"", "#a", sentMessage, 0}));
    }
}

void InstanceChannelTest::SilentPeerIsDroppedAtTheDeadlineWhileOthersAreServed()
{
    const QString folder = FFolder;
    // Kept open and unused while another client is served, so a form that handled clients strictly
    // in turn would fail the next check.
    const std::unique_ptr<TLocalStream> silent = TLocalStream::Connect(SocketPath(folder), 3000);
    QVERIFY(silent);
    const TInstanceAnswer answer =
        OffThread([folder] { return SendInstanceRequest(folder, QStringLiteral("GetActiveServer"), true); });
    QCOMPARE(answer.Reply.value_or(QString()), QStringLiteral("irc2"));

    std::string nothing;
    // A wait of 0 ms only looks; a timeout means that the connection is open with nothing to read.
    QCOMPARE(silent->Read(nothing, 1, 0), TLocalRead::lrTimeout); // still open
    // Read through OffThread, since the form can only act on its deadline while events are pumped
    // here.
    const TLocalRead end = OffThread([&silent, &nothing] { return silent->Read(nothing, 1, 6000); });
    QCOMPARE(end, TLocalRead::lrEnded);
    QVERIFY(nothing.empty());
}

// Two thousand connections held open by a program that sends nothing: only a few are served at once, the
// rest are closed at the accept, and requests are answered again once the served ones are done.
void InstanceChannelTest::ConnectionsHeldOpenCannotCrowdOutRequests()
{
    constexpr int Held = 2000;
    const std::string path = SocketPath(FFolder);
    // Connecting runs beside the event loop below, because the form has to accept for the queue to
    // keep moving. The streams are handed back rather than dropped, so they stay open until the
    // test ends.
    auto connected = std::async(std::launch::async, [path] {
        std::vector<std::unique_ptr<TLocalStream>> streams;
        for (int i = 0; i < Held; ++i)
            if (auto stream = TLocalStream::Connect(path, 3000))
                streams.push_back(std::move(stream));
        return streams;
    });
    int mostServed = 0;
    const QDeadlineTimer deadline(60000);
    while (connected.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // Sampled after each round of events. The comparison below asks for equality: the limit
        // has to be reached, and no sample may lie above it.
        mostServed = std::max(mostServed, FForm->ConnectionCount());
    }
    QVERIFY(!deadline.hasExpired());
    const std::vector<std::unique_ptr<TLocalStream>> streams = connected.get();
    QCOMPARE(int(streams.size()), Held);
    QCOMPARE(mostServed, TOmbrelIRCInstForm::MaxConnections);
    // Counts afresh on each call, looking at each stream without waiting, so it can be polled.
    const auto closed = [&streams] {
        int count = 0;
        for (const auto& stream : streams) {
            std::string nothing;
            count += stream->Read(nothing, 1, 0) == TLocalRead::lrEnded ? 1 : 0;
        }
        return count;
    };
    // At least, not exactly: some of the served connections may have met their deadline by now and
    // be closed as well.
    QTRY_VERIFY_WITH_TIMEOUT(closed() >= Held - TOmbrelIRCInstForm::MaxConnections, 10000);

    // The served ones are closed at their deadline, and a request finds a free place again.
    const QString folder = FFolder;
    // A request that finds all places taken is closed without a reply and gives an empty string,
    // so the check below asks again until one gets through.
    const auto ask = [folder] {
        return OffThread([folder] { return SendInstanceRequest(folder, QStringLiteral("GetActiveServer"), true); })
            .Reply.value_or(QString());
    };
    QTRY_COMPARE_WITH_TIMEOUT(ask(), QStringLiteral("irc2"), 10000);
}

// More requests than the connections served at once wait in the listen queue while the window is busy;
// each is served as it is taken, so none of them is refused.
void InstanceChannelTest::RequestsQueuedWhileTheWindowIsBusyAreAllServed()
{
    constexpr int Waiting = TOmbrelIRCInstForm::MaxConnections + 1;
    const std::string path = SocketPath(FFolder);
    // The thread is joined before any event is pumped, so all clients have written and closed
    // before the form takes the first. Their frames have to be readable after the sender has gone.
    std::thread([path] {
        for (int i = 0; i < Waiting; ++i) {
            const auto stream = TLocalStream::Connect(path, 3000);
            const std::string frame = "SendPrivMessage #a :" + std::to_string(i) + InstanceFrameEnd;
            if (stream)
                stream->Write(frame, 3000);
        }
    }).join();
    QTRY_COMPARE_WITH_TIMEOUT(int(FHost.Sent.size()), Waiting, 5000);
}

void InstanceChannelTest::ClientGivesUpOnAnInstanceThatAnswersNothing()
{
    // A listener nobody serves: the connection and the frame wait in its queue and no reply comes.
    QTemporaryDir mute(QStringLiteral("/tmp/ombrel-mute-XXXXXX"));
    QVERIFY(mute.isValid());
    // Listening is enough for a client to connect and write; nothing here ever accepts.
    TLocalListener listener;
    QVERIFY(listener.Listen(SocketPath(mute.path())));
    // Detached, so that a client which ignored its bound fails this test instead of hanging it.
    auto answered = std::make_shared<std::promise<TInstanceAnswer>>();
    // The thread shares ownership of the promise, so it can still set it after this test has
    // returned. A future from a promise does not wait in its destructor, as one from std::async
    // would.
    std::future<TInstanceAnswer> asked = answered->get_future();
    std::thread([answered, folder = mute.path()] {
        // 300 ms is the client's own limit.
        answered->set_value(SendInstanceRequest(folder, QStringLiteral("GetServer"), true, 300));
    }).detach();
    // Far beyond the client's bound: a client that ignored it would still be waiting here.
    QCOMPARE(asked.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    const TInstanceAnswer answer = asked.get();
    // Delivered means that the frame was written, not that anybody read it.
    QVERIFY(answer.Delivered);
    QVERIFY(!answer.Reply);
}

void InstanceChannelTest::HandOverComesForwardAndScansOtherFolders_data()
{
    QTest::addColumn<QString>("executablePath");
    QTest::addColumn<QStringList>("scanned");
    // The host is given the folder of the other executable, with a closing slash, not the path of
    // the executable.
    QTest::newRow("another folder") << QStringLiteral("/home/u/copy/ombrelirc") << QStringList{"/home/u/copy/"};
    QTest::newRow("the same folder") << ExecutableFolder + QStringLiteral("/ombrelirc") << QStringList{};
    // The paths are compared after tidying: the "." and the doubled slash fall away and leave the
    // form's own folder.
    QTest::newRow("same folder written another way") << QStringLiteral("/opt/ombrel/./bin//ombrelirc") << QStringList{};
    QTest::newRow("a folder differing in case")
        << QStringLiteral("/opt/Ombrel/bin/ombrelirc") << QStringList{"/opt/Ombrel/bin/"};
    // Without a path there is nothing to scan, but the window still comes forward.
    QTest::newRow("empty path") << QString() << QStringList{};
}

void InstanceChannelTest::HandOverComesForwardAndScansOtherFolders()
{
    QFETCH(QString, executablePath);
    QFETCH(QStringList, scanned);
    const QString folder = FFolder;
    QVERIFY(OffThread([folder, executablePath] { return HandOverToRunningInstance(folder, executablePath); }));
    // The hand-over can return before the form has called the host, so the count is polled.
    QTRY_COMPARE(FHost.ComeForwardCount, 1);
    QCOMPARE(FHost.Scanned, scanned);
}

void InstanceChannelTest::NothingIsServedBeforeTheMainWindowExists()
{
    // Puts the form back to its state before a main window is set. The client must then get an end
    // without a reply instead of waiting.
    FForm->SetHost(nullptr);
    const QString folder = FFolder;
    const TInstanceAnswer answer =
        OffThread([folder] { return SendInstanceRequest(folder, QStringLiteral("GetServer"), true); });
    QVERIFY(answer.Delivered);
    QVERIFY(!answer.Reply);
}

void InstanceChannelTest::ShellCommands()
{
    const QString folder = FFolder;
    // Runs one command as the shell would and returns its exit status with the text of both
    // streams.
    const auto run = [folder](TInstanceCommand command, QString text) {
        return OffThread([folder, command, text] {
            QString out;
            QString err;
            QTextStream outStream(&out);
            QTextStream errStream(&err);
            const int status = RunInstanceCommand(folder, command, text, outStream, errStream);
            // The strings are copied while the streams still exist, so text left in the error
            // stream's buffer would be missing from the result.
            errStream.flush();
            return std::make_tuple(status, out, err);
        });
    };

    const auto [listed, names, listedErr] = run(TInstanceCommand::icRequest, QStringLiteral("GetServer"));
    QCOMPARE(listed, 0);
    // The reply separates names with CR LF; the command prints one per line and ends the last line
    // too.
    QCOMPARE(names, QStringLiteral("irc1\nirc2\nirc3\n"));
    QVERIFY(listedErr.isEmpty());

    const auto [unanswered, none, unansweredErr] = run(TInstanceCommand::icRequest, QStringLiteral("Hello"));
    // An unknown request has its own status, 3, apart from 1 for no running instance.
    QCOMPARE(unanswered, 3);
    QVERIFY(none.isEmpty());
    QVERIFY(unansweredErr.contains(QStringLiteral("Hello")));

    const auto [sent, sentOut, sentErr] = run(TInstanceCommand::icSend, QStringLiteral("SendPrivMessage #a :hi"));
    QCOMPARE(sent, 0);
    QTRY_COMPARE(FHost.Sent.size(), 1u);
    QCOMPARE(FHost.Sent.front(), (TSent{"", "#a", "hi", 0}));

    // Each failure is told on stderr with its own status, and a malformed send never reaches the instance.
    const struct {
        const char* Text;
        int Status;
        // A part that the error text has to contain, mostly the name that was not found.
        const char* Told;
    } failures[] = {
        {"SendPrivMessage irc9 #a :hi", 4, "irc9"},
        {"SendNotice irc1 #nowhere :hi", 5, "#nowhere"},
        {"SendAction :hi", 5, "画面"},
        {"Hello #a :hi", 3, "Hello #a :hi"},
        {"GetServer", 3, "GetServer"},
    };
    // Counted first, as the successful send above is already in the list.
    const std::size_t before = FHost.Sent.size();
    for (const auto& failure : failures) {
        const auto [status, failedOut, failedErr] = run(TInstanceCommand::icSend, QString::fromUtf8(failure.Text));
        QCOMPARE(status, failure.Status);
        QVERIFY2(failedErr.contains(QString::fromUtf8(failure.Told)), qPrintable(failedErr));
    }
    // The first three rows are well formed and are turned down by the host, which notes them; the
    // last two never get that far. GetServer is among these: it is a valid request but not a send.
    QCOMPARE(FHost.Sent.size(), before + 3);

    FForm.reset();
    const auto [missing, missingOut, missingErr] = run(TInstanceCommand::icSend, QStringLiteral("SendPrivMessage :x"));
    QCOMPARE(missing, 1);
    QVERIFY(!missingErr.isEmpty());
}

void InstanceChannelTest::EachDataFolderHasItsOwnSocket()
{
    // Taken while no data folder base is set, which gives the plain name that the others extend.
    const QString usual = InstanceSocketPath(FFolder);
    QCOMPARE(usual, FFolder + QStringLiteral("/XumndgHSJ_wfiYYCEqViv"));
    SetDataFolderBase("/home/u/a/");
    const QString first = InstanceSocketPath(FFolder);
    SetDataFolderBase("/home/u/b/");
    const QString second = InstanceSocketPath(FFolder);
    SetDataFolderBase("/home/u/a/");
    const QString again = InstanceSocketPath(FFolder);
    // The base is process-wide, and init of the later tests builds its socket path from it. It is
    // put back before the checks, since a failing check leaves the function at once.
    SetDataFolderBase("");
    QVERIFY(first.startsWith(usual + QLatin1Char('-')));
    QVERIFY(second.startsWith(usual + QLatin1Char('-')));
    QVERIFY(first != second);
    // The name has to depend on the folder alone, or a second start could not find the first one's
    // socket.
    QCOMPARE(again, first);
    QCOMPARE(InstanceSocketPath(FFolder), usual);
}

void InstanceChannelTest::OneInstanceHoldsTheLock()
{
    std::unique_ptr<TInstanceLock> first = TInstanceLock::TryAcquire(FFolder);
    QVERIFY(first);
    // The lock also holds against a second attempt within the same process, which is what lets
    // this test do without another program.
    QVERIFY(!TInstanceLock::TryAcquire(FFolder));
    first.reset();
    QVERIFY(TInstanceLock::TryAcquire(FFolder));
}

void InstanceChannelTest::SecondStartHandsOver()
{
    const QString folder = FFolder;
    std::unique_ptr<TInstanceLock> first;
    QCOMPARE(StartSingleInstance(folder, QStringLiteral("/opt/ombrel/bin/ombrelirc"), first), TInstanceStart::isFirst);
    QVERIFY(first);

    // Acts as a second program: it has its own lock pointer and returns the outcome together with
    // whether it got the lock.
    const auto secondStart = [folder](int waitMs) {
        return OffThread([folder, waitMs] {
            std::unique_ptr<TInstanceLock> lock;
            const TInstanceStart start =
                StartSingleInstance(folder, QStringLiteral("/home/u/b/ombrelirc"), lock, waitMs);
            return std::make_pair(start, lock != nullptr);
        });
    };
    // The lock is held by first, so the second start goes over the socket to FForm and ends
    // without a lock.
    QCOMPARE(secondStart(3000), std::make_pair(TInstanceStart::isHandedOver, false));
    QTRY_COMPARE(FHost.ComeForwardCount, 1);
    QCOMPARE(FHost.Scanned, QStringList{"/home/u/b/"});

    FForm.reset(); // the lock's holder no longer answers
    // The lock is still held though nobody listens, so the start must not count itself as first.
    // 200 ms keeps the wait short.
    QCOMPARE(secondStart(200), std::make_pair(TInstanceStart::isUnreachable, false));

    // With no usable folder there can be no lock, and the program starts anyway; the null pointer
    // is the only sign of it.
    std::unique_ptr<TInstanceLock> alone;
    QCOMPARE(StartSingleInstance(QString(), QStringLiteral("/x/ombrelirc"), alone), TInstanceStart::isFirst);
    QVERIFY(!alone);

    // A lock file that cannot be opened is no other instance either.
    first.reset();
    // Giving up the lock leaves its file behind, so it has to be removed before a folder can take
    // its name. A folder cannot be opened as a lock file.
    QVERIFY(QFile::remove(InstanceSocketPath(folder) + QStringLiteral(".lock")));
    QVERIFY(QDir().mkdir(InstanceSocketPath(folder) + QStringLiteral(".lock")));
    QCOMPARE(StartSingleInstance(folder, QStringLiteral("/x/ombrelirc"), alone), TInstanceStart::isFirst);
    QVERIFY(!alone);
}

void InstanceChannelTest::FolderIsPrivate()
{
    QTemporaryDir root(QStringLiteral("/tmp/ombrel-root-XXXXXX"));
    QVERIFY(root.isValid());
    // The fallback's name carries the effective user id, so users sharing one temp root get
    // different folders.
    const QString own = root.path() + QStringLiteral("/ombrelirc-") + QString::number(geteuid());

    // A runtime folder others may enter is not used: our own folder under the temp root is made instead.
    const QString open = root.path() + QStringLiteral("/open");
    QVERIFY(QDir().mkdir(open));
    // Set outright, because the mode mkdir leaves depends on the umask.
    QVERIFY(chmod(QFile::encodeName(open).constData(), 0755) == 0);
    QCOMPARE(InstanceFolder(open, root.path()), own);
    struct stat info {};
    QVERIFY(stat(QFile::encodeName(own).constData(), &info) == 0);
    QCOMPARE(info.st_mode & 0777, 0700u);
    // An empty runtime folder leads to the same place, and the folder made a moment ago is
    // accepted again.
    QCOMPARE(InstanceFolder(QString(), root.path()), own);

    // Our folder opened up by someone is refused rather than used.
    QVERIFY(chmod(QFile::encodeName(own).constData(), 0755) == 0);
    // An empty string is the refusal; StartSingleInstance takes it as having no folder, as
    // SecondStartHandsOver shows.
    QCOMPARE(InstanceFolder(QString(), root.path()), QString());

    // A link in its place is refused too.
    QVERIFY(QDir(own).removeRecursively());
    QVERIFY(QFile::link(open, own));
    // The link's target is made private first, so its mode can no longer be the reason for the
    // refusal and only the link remains.
    QVERIFY(chmod(QFile::encodeName(open).constData(), 0700) == 0);
    QCOMPARE(InstanceFolder(QString(), root.path()), QString());
}

// No windows are made, so a QCoreApplication is enough: it supplies the event loop that OffThread
// and the QTRY checks pump, and no display is needed.
QTEST_GUILESS_MAIN(InstanceChannelTest)
#include "InstanceChannelTest.moc"
