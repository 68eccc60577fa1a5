/*
 * Exercises the socket classes over real loopback connections: one side writes raw bytes and the
 * other side's reads are checked for where a line ends, what is kept and how a wait finishes.
 * ReadLine answers with a line, a timeout, an error or a wake-up, and after a failure LastError
 * holds the matching Windows Sockets number. The long timeouts only bound a failing run, while the
 * short ones are meant to expire.
 */
#include "platform/Socket.h"

#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace ombrel {
namespace {

// Port 0 lets the system pick a free port, so the listener must be open before the client can ask
// for its number. Connect can finish before Accept runs because the system completes the handshake
// for a listening socket, which is why one thread is enough.
struct TConnectedPair {
    TTcpListener Listener;
    TTcpClient Client;
    std::unique_ptr<TTcpClient> Server;

    explicit TConnectedPair(const std::string& address = "127.0.0.1")
    {
        EXPECT_TRUE(Listener.Listen(address, 0));
        EXPECT_TRUE(Client.Connect(address, Listener.Port()));
        Server = Listener.Accept(2000);
        EXPECT_NE(Server, nullptr);
    }
};

TEST(SocketTest, ReadsCrLfLinesAndKeepsLoneCrLfAndNulInside)
{
    TConnectedPair pair;
    std::string payload("one\r\ntwo\rhalf\nx\0y\r\n", 20);
    pair.Server->Write(payload);
    std::string line;
    ASSERT_EQ(pair.Client.ReadLine(line, 2000), TReadResult::rrLine);
    EXPECT_EQ(line, "one");
    ASSERT_EQ(pair.Client.ReadLine(line, 2000), TReadResult::rrLine);
    // The explicit length of 12 keeps the NUL and the y after it; a plain literal would end at the
    // x. Only the CR LF pair ends a line, so the lone CR and lone LF are still in the text.
    EXPECT_EQ(line, std::string("two\rhalf\nx\0y", 12));
}

TEST(SocketTest, TimeoutIsReportedDistinctlyFromErrors)
{
    TConnectedPair pair;
    std::string line;
    EXPECT_EQ(pair.Client.ReadLine(line, 50), TReadResult::rrTimeout);
    EXPECT_EQ(pair.Client.LastError().Code, wsaTimedOut);
    // Destroying the server side ends the connection. The waiting client must report this as an
    // error with the reset number, not as another timeout or an empty line.
    pair.Server.reset();
    EXPECT_EQ(pair.Client.ReadLine(line, 2000), TReadResult::rrError);
    EXPECT_EQ(pair.Client.LastError().Code, wsaConnectionReset);
    EXPECT_FALSE(pair.Client.LastError().Text.empty());
}

TEST(SocketTest, LineSplitAcrossWritesAndCrLfAcrossChunks)
{
    TConnectedPair pair;
    pair.Server->Write("abc\r");
    // The CR arrives alone and its LF 30 ms later, so ReadLine has to remember a CR at the end of
    // one chunk until the next one shows whether it ends the line.
    std::thread late([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        pair.Server->Write("\nnext\r\n");
    });
    std::string line;
    // EXPECT and not ASSERT: a return from here would destroy a thread that is still joinable,
    // which terminates the program.
    EXPECT_EQ(pair.Client.ReadLine(line, 2000), TReadResult::rrLine);
    EXPECT_EQ(line, "abc");
    late.join();
    EXPECT_EQ(pair.Client.ReadLine(line, 2000), TReadResult::rrLine);
    EXPECT_EQ(line, "next");
}

TEST(SocketTest, OverlongLineIsCutAndItsRestDropped)
{
    TConnectedPair pair;
    std::string huge(ILineTransport::MaxLineLength + 100000, 'a');
    // The B is the first character past the limit, so finding none in the line shows that the cut
    // falls exactly at MaxLineLength.
    huge[ILineTransport::MaxLineLength] = 'B';
    // Written from a second thread because the text may not fit in the socket buffers, and Write
    // could then wait for a reader that never starts.
    std::thread writer([&] { pair.Server->Write(huge + "\r\nafter\r\n"); });
    std::string line;
    ASSERT_EQ(pair.Client.ReadLine(line, 5000), TReadResult::rrLine);
    EXPECT_EQ(line.size(), ILineTransport::MaxLineLength);
    EXPECT_EQ(line.find('B'), std::string::npos);
    ASSERT_EQ(pair.Client.ReadLine(line, 5000), TReadResult::rrLine);
    EXPECT_EQ(line, "after");
    writer.join();
}

// A peer that does not read: a write that never waits takes what fits and then less than offered, with no
// error; once the peer has read everything, every byte arrived and a wait that wants to write ends.
TEST(SocketTest, WriteSomeTakesWhatFitsWithoutWaiting)
{
    TConnectedPair pair;
    const std::string chunk(64 * 1024, 'x');
    std::size_t total = 0;
    TWriteResult result;
    for (int attempt = 0; attempt < 1024; ++attempt) { // 64 MiB, beyond any socket buffer
        result = pair.Client.WriteSome(chunk);
        total += result.Written;
        if (result.Written < chunk.size()) {
            break;
        }
    }
    ASSERT_LT(result.Written, chunk.size());
    EXPECT_EQ(result.Error.Code, 0);
    std::vector<char> buffer(1 << 16);
    std::size_t drained = 0;
    while (drained < total) {
        const std::size_t got = pair.Server->ReadBytes(buffer.data(), buffer.size(), 5000);
        ASSERT_GT(got, 0u);
        drained += got;
    }
    std::string line;
    // The third argument makes the wait end when the socket can take more data. Nothing was sent
    // to the client, so rrWoken can only come from that.
    EXPECT_EQ(pair.Client.ReadLine(line, 5000, true), TReadResult::rrWoken);
    pair.Client.Close();
    // A closed socket also takes 0 bytes, and only the error code tells it apart from a full one,
    // which reports 0.
    EXPECT_EQ(pair.Client.WriteSome("late\r\n").Written, 0u);
    EXPECT_NE(pair.Client.WriteSome("late\r\n").Error.Code, 0);
}

TEST(SocketTest, WakeFromAnotherThreadEndsOneWait)
{
    TConnectedPair pair;
    std::string line;
    // The wake may come before or during the wait, and both must end it. It is used up by that one
    // wait, so the next ReadLine runs into its timeout.
    std::thread waker([&] { pair.Client.Wake(); });
    EXPECT_EQ(pair.Client.ReadLine(line, 10000), TReadResult::rrWoken);
    waker.join();
    EXPECT_EQ(pair.Client.ReadLine(line, 50), TReadResult::rrTimeout);
    pair.Server->Write("after\r\n");
    EXPECT_EQ(pair.Client.ReadLine(line, 2000), TReadResult::rrLine);
    EXPECT_EQ(line, "after");
}

TEST(SocketTest, ConnectErrorsCarryWindowsSocketsNumbers)
{
    std::uint16_t closedPort;
    {
        // Leaving the block closes the probe, which gives a port number that was free a moment ago
        // and has no listener.
        TTcpListener probe;
        ASSERT_TRUE(probe.Listen("127.0.0.1", 0));
        closedPort = probe.Port();
    }
    TTcpClient client;
    EXPECT_FALSE(client.Connect("127.0.0.1", closedPort));
    EXPECT_EQ(client.LastError().Code, wsaConnectionRefused);
    EXPECT_FALSE(client.Connect("no-such-host.invalid", 6667));
    EXPECT_EQ(client.LastError().Code, wsaHostNotFound);
    EXPECT_FALSE(client.LastError().Text.empty());
}

TEST(SocketTest, ErrnoMapping)
{
    EXPECT_EQ(WinSockErrorNumber(EPIPE), wsaConnectionAborted);
    EXPECT_EQ(WinSockErrorNumber(ECONNABORTED), wsaConnectionAborted);
    EXPECT_EQ(WinSockErrorNumber(ENETUNREACH), wsaNetworkUnreachable);
    EXPECT_EQ(WinSockErrorNumber(EHOSTUNREACH), wsaHostUnreachable);
}

TEST(SocketTest, LocalAddressIsDottedIPv4)
{
    TConnectedPair pair;
    EXPECT_EQ(pair.Client.LocalAddress(), "127.0.0.1");
    TTcpClient unconnected;
    EXPECT_EQ(unconnected.LocalAddress(), "0.0.0.0");
}

TEST(SocketTest, IPv6LoopbackWorks)
{
    // Tried first so that a machine without IPv6 skips the test; TConnectedPair would report
    // failures instead.
    TTcpListener probe;
    if (!probe.Listen("::1", 0)) {
        GTEST_SKIP() << "no IPv6 loopback here";
    }
    probe.Close();
    TConnectedPair pair("::1");
    pair.Server->Write("v6\r\n");
    std::string line;
    ASSERT_EQ(pair.Client.ReadLine(line, 2000), TReadResult::rrLine);
    EXPECT_EQ(line, "v6");
}

TEST(SocketTest, AcceptTimesOutAndReadBytesUsesBufferFirst)
{
    TTcpListener listener;
    ASSERT_TRUE(listener.Listen("127.0.0.1", 0));
    EXPECT_EQ(listener.Accept(30), nullptr);
    EXPECT_EQ(listener.LastError().Code, wsaTimedOut);

    TTcpClient client;
    ASSERT_TRUE(client.Connect("127.0.0.1", listener.Port()));
    std::unique_ptr<TTcpClient> server = listener.Accept(2000);
    ASSERT_NE(server, nullptr);
    // Both parts go out in one write, so ReadLine may already have taken "raw" from the socket.
    // ReadBytes must hand out those buffered bytes before it waits for new ones.
    server->Write("line\r\nraw");
    std::string line;
    ASSERT_EQ(client.ReadLine(line, 2000), TReadResult::rrLine);
    char buffer[8];
    std::size_t got = client.ReadBytes(buffer, sizeof buffer, 2000);
    EXPECT_EQ(std::string(buffer, got), "raw");
}

} // namespace
} // namespace ombrel
