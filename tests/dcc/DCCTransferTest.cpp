// The engine against itself and against scripted peers, on loopback.
#include "dcc/CDCC.h"
#include "platform/Socket.h"
#include "support/TempFolder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ombrel {
namespace {

using namespace std::chrono_literals;
using testing::TTempFolder;

// What the callbacks of one side have recorded so far. LastProgress starts at -1 so that a report
// of 0 bytes can be told from no report.
struct TOutcome {
    bool Done = false;
    bool Succeeded = false;
    int Code = 0;
    std::string Text;
    std::int64_t LastProgress = -1;
    int Reports = 0;
};

// A hash of a whole file read in large blocks (word-wise, so that 4 GiB takes seconds, not minutes).
std::uint64_t FileHash(const std::string& path)
{
    int file = open(path.c_str(), O_RDONLY);
    // 2^17 words of eight bytes make a block of 1 MiB.
    std::vector<std::uint64_t> block(1 << 17);
    std::uint64_t hash = 0x9E3779B97F4A7C15ull;
    std::uint64_t length = 0;
    for (ssize_t got; (got = read(file, block.data(), block.size() * 8)) > 0;) {
        const auto bytes = static_cast<std::size_t>(got);
        // Fills the last word up with zeros, or bytes of the previous block would enter the hash:
        // after 13 bytes, bytes 13 to 15 are cleared and two words are hashed.
        std::fill(reinterpret_cast<char*>(block.data()) + bytes,
                  reinterpret_cast<char*>(block.data()) + ((bytes + 7) & ~7u), '\0');
        for (std::size_t i = 0; i < (bytes + 7) / 8; ++i) {
            hash = (hash ^ block[i]) * 0x100000001B3ull;
            hash ^= hash >> 29;
        }
        length += bytes;
    }
    close(file);
    // The length tells files apart that differ just in zeros at the end, which the padding would
    // hide.
    return hash ^ length;
}

std::string Pattern(std::size_t size)
{
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        // The first term alone repeats after 256 bytes, so 4096-byte blocks would look alike; the
        // second shifts the values from block to block, and a lost or swapped block shows.
        bytes[i] = static_cast<char>((i * 131 + i / 4096) & 0xFF);
    }
    return bytes;
}

// Runs a server and receivers against one test main thread. The callbacks write to Sent and
// Received, and a test learns the outcome by pumping Main until the flags it needs are set.
class DCCTransferTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        Main->Shutdown(); // no thread stays waiting for a main thread that no longer pumps
        // The callbacks write to Sent and Received, which are declared after the workers and would
        // be destroyed before them, so the workers have to go here.
        Receivers.clear();
        Server.reset();
    }

    // Offers a file on a port the system picks; read it from Server->Port() afterwards. Time
    // limits and chunk size are set on Server before this call, because it starts the server.
    TDCCServerThread* Offer(const std::string& path)
    {
        Server->OnSendProgress = [this](TDCCServerThread*, std::int64_t count) {
            Sent.LastProgress = count;
            ++Sent.Reports;
        };
        Server->OnSendFinished = [this](TDCCServerThread*) { Sent.Done = Sent.Succeeded = true; };
        Server->OnSendError = [this](TDCCServerThread* thread) { Finish(Sent, thread); };
        TDCCServerThread* thread = Server->AddSendThread();
        thread->FileName = path;
        Server->Start(0);
        return thread;
    }

    // Starts fetching size bytes into target. ProgressIntervalMs is copied into the receiver here,
    // so a test that wants another pace changes it first.
    TDCCReciever* Receive(const std::string& target, std::int64_t size, std::uint16_t port,
                          const std::string& host = "127.0.0.1")
    {
        auto receiver = std::make_unique<TDCCReciever>(Main);
        receiver->TargetFile = target;
        receiver->FileSize = size;
        receiver->PeerHost = host;
        receiver->PeerPort = port;
        receiver->CloseWaitMs = 500;
        receiver->ProgressIntervalMs = ProgressIntervalMs;
        receiver->OnRecvProgress = [this](TDCCReciever*, std::int64_t length) {
            Received.LastProgress = length;
            ++Received.Reports;
        };
        receiver->OnRecvFinished = [this](TDCCReciever*) { Received.Done = Received.Succeeded = true; };
        receiver->OnRecvError = [this](TDCCReciever* thread) { Finish(Received, thread); };
        receiver->Start();
        // Moves the pointer alone: the running receiver keeps its address, also when the vector
        // grows, so the returned pointer stays good until Receivers is cleared.
        Receivers.push_back(std::move(receiver));
        return Receivers.back().get();
    }

    // Takes the common base, so both sides can report an error through it. Succeeded is left as it
    // is, false since the last reset.
    static void Finish(TOutcome& outcome, TDCCWorker* thread)
    {
        outcome.Done = true;
        outcome.Code = thread->ErrorCode();
        outcome.Text = WideToUtf8(thread->ErrorDesc());
    }

    bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = 20s)
    {
        return Main->PumpUntil(done, timeout);
    }

    // Sends Path from one engine to the other; the received copy lands in "received".
    void Transfer(const std::string& path)
    {
        struct stat info {};
        // A failing ASSERT leaves just this helper; the calling test goes on to its own checks.
        ASSERT_EQ(stat(path.c_str(), &info), 0);
        Offer(path);
        Receive(Folder.File("received"), info.st_size, Server->Port());
        // Both sides have to end, as the receiver can be finished before the sender has handled
        // the last acknowledgement. The long limit is for the 4 GiB file.
        ASSERT_TRUE(PumpUntil([&] { return Sent.Done && Received.Done; }, 120s));
        EXPECT_TRUE(Sent.Succeeded) << Sent.Text;
        EXPECT_TRUE(Received.Succeeded) << Received.Text;
    }

    // Declared before Server, whose initializer uses it.
    std::shared_ptr<TTestMainThread> Main = std::make_shared<TTestMainThread>();
    std::unique_ptr<TDCCServer> Server = std::make_unique<TDCCServer>(Main);
    std::vector<std::unique_ptr<TDCCReciever>> Receivers;
    TTempFolder Folder;
    TOutcome Sent;
    TOutcome Received;
    int ProgressIntervalMs = 16;
};

TEST_F(DCCTransferTest, FilesOfEverySmallSizeArriveByteForByte)
{
    // An empty file, a single byte, one whole block of 4096, and 10000, which is two such blocks
    // and a part of 1808.
    for (std::size_t size : {0u, 1u, 4096u, 10000u}) {
        SCOPED_TRACE(size);
        // Server and fixture serve all rounds; a Done left from the round before would end the
        // next wait at once.
        Sent = {};
        Received = {};
        Folder.Write("source", Pattern(size));
        Transfer(Folder.File("source"));
        EXPECT_EQ(Folder.Read("received"), Folder.Read("source"));
    }
}

TEST_F(DCCTransferTest, ASparseFileBeyondFourGibibytesArrivesWhole)
{
    const std::string source = Folder.File("big");
    int file = open(source.c_str(), O_CREAT | O_WRONLY, 0600);
    constexpr off_t size = (off_t{1} << 32) + 10000;
    // Extending by ftruncate leaves a hole that reads as zeros, so the source takes hardly any
    // disk space.
    ASSERT_EQ(ftruncate(file, size), 0);
    // The eight bytes lie at the start, across the 2 GiB mark, across the 4 GiB mark (three bytes
    // before it, five after) and at the very end, so an offset that wraps at 31 or 32 bits puts
    // one in the wrong place.
    for (off_t at : {off_t{0}, (off_t{1} << 31) - 2, (off_t{1} << 32) - 3, size - 8}) {
        ASSERT_EQ(pwrite(file, "markers!", 8, at), 8);
    }
    close(file);
    // At 64 KiB the file goes out in 65537 chunks.
    Server->SendChunk = 64 * 1024;
    Transfer(source);
    EXPECT_EQ(FileHash(Folder.File("received")), FileHash(source));
    unlink(Folder.File("received").c_str()); // not two copies of 4 GiB longer than needed
}

TEST_F(DCCTransferTest, ProgressIsReportedAtTheDisplaysPaceNotPerRead)
{
    Folder.Write("source", Pattern(8 << 20));
    Transfer(Folder.File("source"));
    // 8 MiB are 2048 reads of 4096 bytes, so fewer than 512 reports are allowed; at 16 ms apart
    // that many would take about eight seconds.
    EXPECT_LT(Received.Reports, (8 << 20) / 4096 / 4);
}

TEST_F(DCCTransferTest, TwoSendsShareOneListenerAndEachConnectionIsServedOnce)
{
    Folder.Write("one", "first file");
    Folder.Write("two", "the second file");
    int finished = 0;
    Offer(Folder.File("one"));
    // Replaces the callback Offer has set. No receiver has connected yet, so neither send can have
    // finished uncounted.
    Server->OnSendFinished = [&](TDCCServerThread*) { ++finished; };
    TDCCServerThread* second = Server->AddSendThread();
    second->FileName = Folder.File("two");
    Server->Start(0);
    const std::uint16_t port = Server->Port();
    // The first fetch ends before the second begins, so the order of connections is fixed and must
    // match the order in which the sends were added. 10 and 15 are the lengths of the two texts.
    Receive(Folder.File("got-one"), 10, port);
    ASSERT_TRUE(PumpUntil([&] { return Received.Done; }));
    Received = {};
    Receive(Folder.File("got-two"), 15, port);
    // The count reaches 2 just when both sends have ended, one for each connection.
    ASSERT_TRUE(PumpUntil([&] { return Received.Done && finished == 2; }));
    EXPECT_EQ(Folder.Read("got-one"), "first file");
    EXPECT_EQ(Folder.Read("got-two"), "the second file");
}

TEST_F(DCCTransferTest, ASendThatNobodyFetchesEndsWithATimeOutAndFreesThePort)
{
    Folder.Write("source", "data");
    Server->WaitTimeoutMs = 300;
    Offer(Folder.File("source"));
    // Read while the server still listens, to try the same port again after the time-out.
    const std::uint16_t port = Server->Port();
    ASSERT_TRUE(PumpUntil([&] { return Sent.Done; }, 10s));
    EXPECT_EQ(Sent.Code, wsaTimedOut);
    EXPECT_NE(Sent.Text.find("待ち受けをやめました"), std::string::npos) << Sent.Text;
    EXPECT_FALSE(Server->Listening());
    TTcpListener again;
    // Listening there again succeeds only if the server has let go of the port.
    EXPECT_TRUE(again.Listen("", port));
}

TEST_F(DCCTransferTest, ASendWhoseFileVanishedClosesTheConnectionWithTheSystemsError)
{
    Folder.Write("source", "data");
    Offer(Folder.File("source"));
    // The file goes after the offer but before a receiver connects, so the failure has to come
    // from opening it for that connection.
    unlink(Folder.File("source").c_str());
    Receive(Folder.File("received"), 4, Server->Port());
    ASSERT_TRUE(PumpUntil([&] { return Sent.Done && Received.Done; }));
    EXPECT_FALSE(Sent.Succeeded);
    EXPECT_EQ(Sent.Text, "No such file or directory");
    // The receiver got none of its 4 bytes and sees just the close, which it reports as a reset.
    EXPECT_EQ(Received.Code, wsaConnectionReset);
}

TEST_F(DCCTransferTest, APeerThatNeverAcknowledgesEndsTheSendWithATimeOut)
{
    Folder.Write("source", Pattern(10000));
    Server->SendTimeoutMs = 300;
    Offer(Folder.File("source"));
    // This peer connects and then neither reads nor answers, so SendTimeoutMs has to end the send.
    TTcpClient peer;
    ASSERT_TRUE(peer.Connect("127.0.0.1", Server->Port()));
    ASSERT_TRUE(PumpUntil([&] { return Sent.Done; }));
    EXPECT_FALSE(Sent.Succeeded);
    EXPECT_EQ(Sent.Code, wsaTimedOut);
}

TEST_F(DCCTransferTest, APeerThatClosesHalfWayEndsTheSendWithAnError)
{
    Folder.Write("source", Pattern(10000));
    Offer(Folder.File("source"));
    TTcpClient peer;
    ASSERT_TRUE(peer.Connect("127.0.0.1", Server->Port()));
    char buffer[5000];
    std::size_t got = 0;
    // One read may return less than asked for, so the loop goes on until exactly 5000 bytes are
    // in.
    while (got < sizeof buffer) {
        std::size_t read = peer.ReadBytes(buffer + got, sizeof buffer - got, 5000);
        ASSERT_GT(read, 0u);
        got += read;
    }
    ASSERT_TRUE(peer.Write(DCCAckBytes(5000)));
    peer.Close();
    ASSERT_TRUE(PumpUntil([&] { return Sent.Done; }));
    EXPECT_FALSE(Sent.Succeeded);
    // What the system reports for such a close can depend on timing, so the test asks for some
    // code and text, not for a certain one.
    EXPECT_NE(Sent.Code, 0);
    EXPECT_FALSE(Sent.Text.empty());
}

// A scripted sender: accepts one receiver and writes Bytes, then closes (or keeps the link open).
class TScriptedSender {
public:
    explicit TScriptedSender(std::string bytes, bool closeAfter = true)
    {
        // Listening starts before the constructor returns, so Port() is valid at once and a
        // receiver can connect before the thread reaches Accept.
        FListener.Listen("127.0.0.1", 0);
        FThread = std::thread([this, bytes = std::move(bytes), closeAfter] {
            std::unique_ptr<TTcpClient> peer = FListener.Accept(10000);
            // The limit of ten seconds lets the destructor's join return even if no receiver
            // comes.
            if (!peer) {
                return;
            }
            peer->Write(bytes);
            char acks[4096];
            // Keeps the link open and drains the acknowledgements; with at most 100 ms per read,
            // FStop is soon noticed.
            while (!closeAfter && !FStop) {
                // Zero bytes with a time-out just mean that nothing came; zero with another code
                // means the link is gone.
                if (peer->ReadBytes(acks, sizeof acks, 100) == 0 && peer->LastError().Code != wsaTimedOut) {
                    break;
                }
            }
            peer->Close();
        });
    }
    ~TScriptedSender()
    {
        // Set before the join, which would otherwise wait until the receiver closes the link.
        FStop = true;
        FThread.join();
    }
    std::uint16_t Port() const { return FListener.Port(); }

private:
    TTcpListener FListener;
    std::atomic<bool> FStop{false};
    // Declared last, and started in the constructor's body, when the listener and the flag it uses
    // exist.
    std::thread FThread;
};

TEST_F(DCCTransferTest, AReceiverTakesNoMoreThanOfferedAndSaysThePeerSentTooMuch)
{
    // The link stays open, so the error can come from the surplus bytes alone and not from a
    // close.
    TScriptedSender sender(Pattern(10000) + "and then some more", false);
    Receive(Folder.File("received"), 10000, sender.Port());
    ASSERT_TRUE(PumpUntil([&] { return Received.Done; }));
    EXPECT_FALSE(Received.Succeeded);
    EXPECT_EQ(Received.Code, DCCErrorTooMuch);
    EXPECT_EQ(Folder.Read("received"), Pattern(10000));
}

TEST_F(DCCTransferTest, ASenderThatClosesEarlyLeavesThePartialFileAndAClearError)
{
    // Sends half of what the receiver expects and closes at once.
    TScriptedSender sender(Pattern(5000));
    Receive(Folder.File("received"), 10000, sender.Port());
    ASSERT_TRUE(PumpUntil([&] { return Received.Done; }));
    EXPECT_FALSE(Received.Succeeded);
    EXPECT_EQ(Received.Code, wsaConnectionReset);
    EXPECT_EQ(Received.Text, DCCClosedEarlyText);
    EXPECT_EQ(Folder.Read("received"), Pattern(5000));
}

TEST_F(DCCTransferTest, AnOfferNobodyListensForEndsTheReceiveWithTheConnectError)
{
    TTcpListener closed;
    // Listening and closing again yields a port number on which nobody listens.
    ASSERT_TRUE(closed.Listen("127.0.0.1", 0));
    const std::uint16_t port = closed.Port();
    closed.Close();
    Receive(Folder.File("received"), 10, port);
    ASSERT_TRUE(PumpUntil([&] { return Received.Done; }));
    EXPECT_EQ(Received.Code, wsaConnectionRefused);
    // The target must not be created before the connection stands, or a refused offer would leave
    // an empty file.
    EXPECT_FALSE(std::filesystem::exists(Folder.File("received")));
}

TEST_F(DCCTransferTest, AnOfferFromAnIPv6PeerIsFetched)
{
    TTcpListener v6;
    if (!v6.Listen("::1", 0)) {
        GTEST_SKIP() << "no IPv6 loopback here";
    }
    std::thread sender([&] {
        if (std::unique_ptr<TTcpClient> peer = v6.Accept(10000)) {
            peer->Write("six!");
            char acks[4];
            // Waits for an acknowledgement before letting go of the link, so that the receiver can
            // answer while the peer is still there.
            peer->ReadBytes(acks, sizeof acks, 5000);
        }
    });
    Receive(Folder.File("received"), 4, v6.Port(), "::1");
    ASSERT_TRUE(PumpUntil([&] { return Received.Done; }));
    sender.join();
    EXPECT_TRUE(Received.Succeeded) << Received.Text;
    EXPECT_EQ(Folder.Read("received"), "six!");
}

TEST_F(DCCTransferTest, AnUnwritableTargetEndsTheReceiveWithTheSystemsText)
{
    TScriptedSender sender(Pattern(100));
    // The folder does not exist, so the target cannot be opened.
    Receive(Folder.File("no-such-folder/received"), 100, sender.Port());
    ASSERT_TRUE(PumpUntil([&] { return Received.Done; }));
    EXPECT_FALSE(Received.Succeeded);
    EXPECT_EQ(Received.Text, "No such file or directory");
}

TEST_F(DCCTransferTest, AFullDiskEndsTheReceiveWithTheSystemsText)
{
    // The device /dev/full can be opened but fails writes as a full disk does, so here the error
    // comes from writing, not from opening.
    if (access("/dev/full", W_OK) != 0) {
        GTEST_SKIP() << "no /dev/full here";
    }
    TScriptedSender sender(Pattern(100));
    Receive("/dev/full", 100, sender.Port());
    ASSERT_TRUE(PumpUntil([&] { return Received.Done; }));
    EXPECT_FALSE(Received.Succeeded);
    EXPECT_EQ(Received.Text, "No space left on device");
}

TEST_F(DCCTransferTest, AStoppedReceiveReportsNothingMoreAndLeavesThePartialFile)
{
    TScriptedSender sender(Pattern(5000), false);
    // Reports without a pause: the wait below needs the report of exactly 5000 bytes, which a
    // longer interval could hold back.
    ProgressIntervalMs = 0;
    TDCCReciever* receiver = Receive(Folder.File("received"), 10000, sender.Port());
    ASSERT_TRUE(PumpUntil([&] { return Received.LastProgress == 5000; }));
    receiver->Terminate();
    // Longer than the 500 ms of CloseWaitMs, so that a report coming late would still be seen.
    Main->PumpFor(600ms);
    EXPECT_FALSE(Received.Done);
    EXPECT_EQ(Folder.Read("received"), Pattern(5000));
}

} // namespace
} // namespace ombrel
