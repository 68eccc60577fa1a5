// Unix-domain sockets in a private temporary folder: the socket file, bounded waits on both sides, and
// what each side sees when the other goes.
#include "platform/LocalSocket.h"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace ombrel {
namespace {

class LocalSocketTest : public testing::Test {
protected:
    void SetUp() override
    {
        char folder[] = "/tmp/ombrel-local-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        FFolder = folder;
        FPath = FFolder + "/channel";
    }
    void TearDown() override
    {
        unlink(FPath.c_str());
        rmdir(FFolder.c_str());
    }

    bool Exists() const
    {
        struct stat info {};
        return lstat(FPath.c_str(), &info) == 0;
    }

    std::string FFolder;
    std::string FPath;
};

// A listener with a client connected to it and the server's end accepted.
struct TLocalPair {
    std::unique_ptr<TLocalStream> Client;
    std::unique_ptr<TLocalStream> Server;

    explicit TLocalPair(TLocalListener& listener, const std::string& path)
        : Client(TLocalStream::Connect(path, 1000)), Server(listener.Accept())
    {
        EXPECT_NE(Client, nullptr);
        EXPECT_NE(Server, nullptr);
    }
};

TEST_F(LocalSocketTest, ListenReplacesALeftFileWithAPrivateSocketAndCloseRemovesIt)
{
    std::ofstream(FPath) << "left by a crash";
    TLocalListener listener;
    ASSERT_TRUE(listener.Listen(FPath)) << listener.ErrorText();
    struct stat info {};
    ASSERT_EQ(lstat(FPath.c_str(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(listener.Accept(), nullptr); // nothing pending, and no wait for it
    listener.Close();
    EXPECT_FALSE(Exists());
}

TEST_F(LocalSocketTest, ConnectFailsWhereNobodyListens)
{
    EXPECT_EQ(TLocalStream::Connect(FPath, 200), nullptr);

    // The socket file of a listener that is gone without removing it.
    const int orphan = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    FPath.copy(address.sun_path, sizeof address.sun_path - 1);
    ASSERT_EQ(bind(orphan, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    close(orphan);
    ASSERT_TRUE(Exists());
    EXPECT_EQ(TLocalStream::Connect(FPath, 200), nullptr);

    const std::string tooLong = FFolder + "/" + std::string(120, 'x');
    EXPECT_EQ(TLocalStream::Connect(tooLong, 200), nullptr);
    TLocalListener listener;
    EXPECT_FALSE(listener.Listen(tooLong));
    EXPECT_FALSE(listener.ErrorText().empty());
    EXPECT_EQ(listener.Handle(), -1);
}

TEST_F(LocalSocketTest, BytesTravelBothWaysAndTheEndIsSeen)
{
    TLocalListener listener;
    ASSERT_TRUE(listener.Listen(FPath));
    TLocalPair pair(listener, FPath);
    ASSERT_TRUE(pair.Server && pair.Client);
    EXPECT_TRUE(pair.Server->PeerIsSameUser());

    const std::string request("GetServer\0", 10);
    EXPECT_EQ(pair.Client->Write(request, 1000), static_cast<std::ptrdiff_t>(request.size()));
    std::string received;
    // MaxBytes holds a read to its count.
    ASSERT_EQ(pair.Server->Read(received, 3, 1000), TLocalRead::lrData);
    EXPECT_EQ(received, "Get");
    while (received.size() < request.size())
        ASSERT_EQ(pair.Server->Read(received, 100, 1000), TLocalRead::lrData);
    EXPECT_EQ(received, request);
    EXPECT_EQ(pair.Server->Read(received, 100, 0), TLocalRead::lrTimeout);

    EXPECT_EQ(pair.Server->Write("irc1", 1000), 4);
    pair.Server.reset();
    std::string reply;
    ASSERT_EQ(pair.Client->Read(reply, 100, 1000), TLocalRead::lrData);
    EXPECT_EQ(reply, "irc1");
    EXPECT_EQ(pair.Client->Read(reply, 100, 1000), TLocalRead::lrEnded);
    // Writing to a closed peer fails instead of raising SIGPIPE.
    EXPECT_EQ(pair.Client->Write("more", 1000), -1);
}

TEST_F(LocalSocketTest, WaitsEndWhenTheirTimeRunsOut)
{
    TLocalListener listener;
    ASSERT_TRUE(listener.Listen(FPath));
    TLocalPair pair(listener, FPath);
    ASSERT_TRUE(pair.Server && pair.Client);

    std::string nothing;
    EXPECT_EQ(pair.Client->Read(nothing, 100, 100), TLocalRead::lrTimeout);
    EXPECT_TRUE(nothing.empty());

    // A peer that never reads: the write stops with what the socket took.
    const std::string flood(16 * 1024 * 1024, 'f');
    const std::ptrdiff_t taken = pair.Client->Write(flood, 100);
    EXPECT_GT(taken, 0);
    EXPECT_LT(taken, static_cast<std::ptrdiff_t>(flood.size()));
}

TEST_F(LocalSocketTest, ConnectGivesUpWhileTheQueueStaysFull)
{
    TLocalListener listener;
    ASSERT_TRUE(listener.Listen(FPath, 1));
    std::vector<std::unique_ptr<TLocalStream>> waiting;
    std::unique_ptr<TLocalStream> next;
    // The queue takes a few connections beyond its backlog at most.
    for (int i = 0; i < 8 && (next = TLocalStream::Connect(FPath, 100)); ++i)
        waiting.push_back(std::move(next));
    EXPECT_EQ(next, nullptr);
    ASSERT_FALSE(waiting.empty());

    ASSERT_NE(listener.Accept(), nullptr);
    EXPECT_NE(TLocalStream::Connect(FPath, 1000), nullptr);
}

} // namespace
} // namespace ombrel
