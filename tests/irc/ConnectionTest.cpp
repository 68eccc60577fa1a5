// Connection life over loopback TCP against the scripted server: registration, the watchdog, why a
// link ended, an engine destroyed while its receive thread waits for the main thread, and lines that
// wait for a server that stopped reading.
#include "irc/ZavAVE.h"
#include "support/EngineHarness.h"
#include "support/FakeIrcServer.h"
#include "text/CodePages.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdexcept>

namespace ombrel {
namespace {

using namespace std::chrono_literals;
using testing::FakeIrcServer;

class ConnectionTest : public ::testing::Test {
protected:
    ConnectionTest()
    {
        Engine = std::make_unique<TIRCSend>(Main);
        Engine->Host = u"127.0.0.1";
        Engine->Port = Server.Port();
        Engine->Nick = "me";
        Engine->UserName = "user";
        Engine->RealName = u"山田 太郎";
        Engine->CodePages().Add(cpJIS);
        // These tests look at the link, not at the pace of its lines.
        Engine->SendPace = {5, 0ms};
        Engine->OnConnect = [this](TIRCSend*) { Events.push_back("connect"); };
        Engine->OnDisconnect = [this](TIRCSend* sender) {
            Events.push_back("disconnect " + std::to_string(sender->DisconnectCode) + " " +
                             WideToUtf8(sender->DisconnectReason));
            EXPECT_FALSE(sender->Connected());
            EXPECT_NE(sender->Users(), nullptr);
        };
        Engine->OnSocketError = [this](TIRCSend*, int code, const WideString&) {
            Events.push_back("socket error " + std::to_string(code));
        };
        Engine->OnReceive = [this](TIRCSend*, const WideString&) { ++Received; };
    }

    ~ConnectionTest() override
    {
        Engine.reset();
        Server.Close();
        Main->Shutdown();
    }

    bool Pump(const std::function<bool()>& done, std::chrono::milliseconds timeout = 5s)
    {
        return Main->PumpUntil(done, timeout);
    }

    // Lets the engine handle the next Count lines the server sent.
    bool PumpLines(int count)
    {
        int target = Received + count;
        return Pump([this, target] { return Received >= target; });
    }

    // A receive thread cut loose still hands its end to the main thread before it closes the socket.
    bool ClientClosedWhilePumping()
    {
        bool closed = false;
        for (int attempt = 0; attempt < 50 && !closed; ++attempt) {
            Main->PumpFor(20ms);
            closed = Server.WaitClientClosed(100ms);
        }
        return closed;
    }

    bool Disconnected()
    {
        return Pump([this] { return !Engine->Connected(); }, 10s);
    }

    // Numbered lines until the system's socket buffers are full and the next one had to wait in the
    // engine's queue; the count sent.
    int FillTheLink()
    {
        int sent = 0;
        while (!Engine->Receiver()->Outgoing.Pending() && sent < 100000) {
            Engine->SendLine(Numbered(sent++));
        }
        EXPECT_TRUE(Engine->Receiver()->Outgoing.Pending());
        return sent;
    }

    static std::string Numbered(int number) { return "PRIVMSG #c :" + std::to_string(number) + std::string(1000, 'x'); }

    void ExpectNumbered(int count)
    {
        for (int number = 0; number < count; ++number) {
            ASSERT_TRUE(Server.Expect(Numbered(number))) << Server.LastMismatch();
        }
    }

    // Connects and reads the registration lines.
    void Register()
    {
        Engine->Connect();
        ASSERT_TRUE(Server.Accept());
        ASSERT_TRUE(Pump([this] { return !Events.empty(); }));
        ASSERT_TRUE(Server.Expect("NICK me")) << Server.LastMismatch();
        ASSERT_TRUE(Server.Expect("USER user 127.0.0.1 127.0.0.1 :" + EncodeText(cpJIS, u"山田 太郎")))
            << Server.LastMismatch();
    }

    std::shared_ptr<TTestMainThread> Main = std::make_shared<TTestMainThread>();
    FakeIrcServer Server;
    std::unique_ptr<TIRCSend> Engine;
    std::vector<std::string> Events;
    int Received = 0;
};

TEST_F(ConnectionTest, RegistersWithPasswordInTheFirstCodePage)
{
    Engine->Password = u"秘密";
    Engine->Connect();
    EXPECT_TRUE(Engine->Connected());
    ASSERT_TRUE(Server.Accept());
    ASSERT_TRUE(Pump([this] { return !Events.empty(); }));
    EXPECT_TRUE(Server.Expect("PASS " + EncodeText(cpJIS, u"秘密"))) << Server.LastMismatch();
    EXPECT_TRUE(Server.Expect("NICK me")) << Server.LastMismatch();
    EXPECT_TRUE(Server.Expect("USER user 127.0.0.1 127.0.0.1 :" + EncodeText(cpJIS, u"山田 太郎")));
    EXPECT_TRUE(Engine->StopOnNickFailure);
    EXPECT_THAT(Events, ::testing::ElementsAre("connect"));
}

TEST_F(ConnectionTest, WithoutPasswordNickComesFirstAndPingIsAnswered)
{
    Register();
    Server.Send("PING :12345");
    ASSERT_TRUE(PumpLines(1));
    EXPECT_TRUE(Server.Expect("PONG :12345")) << Server.LastMismatch();
}

TEST_F(ConnectionTest, EmptyHostConnectsToLocalhost)
{
    Engine->Host.clear();
    Engine->Connect();
    EXPECT_EQ(Engine->Host, u"localhost");
    ASSERT_TRUE(Server.Accept());
    ASSERT_TRUE(Pump([this] { return !Events.empty(); }));
    EXPECT_TRUE(Server.Expect("NICK me"));
    EXPECT_TRUE(Server.Expect("USER user 127.0.0.1 localhost :" + EncodeText(cpJIS, u"山田 太郎")));
}

TEST_F(ConnectionTest, EmptyRealNameIsSentAsTheUserName)
{
    Engine->RealName.clear();
    Engine->Connect();
    ASSERT_TRUE(Server.Accept());
    ASSERT_TRUE(Pump([this] { return !Events.empty(); }));
    EXPECT_TRUE(Server.Expect("NICK me"));
    EXPECT_TRUE(Server.Expect("USER user 127.0.0.1 127.0.0.1 :user")) << Server.LastMismatch();
}

TEST(ConnectionIPv6Test, RegistersOverIPv6WithoutAnIPv4LocalAddress)
{
    std::unique_ptr<FakeIrcServer> server;
    try {
        server = std::make_unique<FakeIrcServer>("::1");
    } catch (const std::runtime_error&) {
        GTEST_SKIP() << "no IPv6 loopback here";
    }
    auto main = std::make_shared<TTestMainThread>();
    TIRCSend engine(main);
    engine.Host = u"::1";
    engine.Port = server->Port();
    engine.Nick = "me";
    engine.UserName = "user";
    engine.RealName = u"real";
    bool connected = false;
    engine.OnConnect = [&](TIRCSend*) { connected = true; };
    engine.Connect();
    ASSERT_TRUE(server->Accept());
    ASSERT_TRUE(main->PumpUntil([&] { return connected; }, 5s));
    EXPECT_TRUE(server->Expect("NICK me"));
    EXPECT_TRUE(server->Expect("USER user 0.0.0.0 ::1 :real")) << server->LastMismatch();
    main->Shutdown();
}

TEST_F(ConnectionTest, RefusedConnectEndsWithCodeMinus2AndNoSocketError)
{
    std::uint16_t closedPort;
    {
        FakeIrcServer probe;
        closedPort = probe.Port();
    }
    Engine->Port = closedPort;
    Engine->Connect();
    ASSERT_TRUE(Disconnected());
    ASSERT_EQ(Events.size(), 1u);
    EXPECT_THAT(Events[0], ::testing::StartsWith("disconnect -2 "));
    EXPECT_GT(Events[0].size(), std::string("disconnect -2 ").size());
    EXPECT_EQ(Engine->Users(), nullptr);
}

TEST_F(ConnectionTest, QuitWhileConnectingGivesUpTheAttempt)
{
    Engine->Connect();
    Engine->Quit(u"never mind");
    ASSERT_TRUE(Server.Accept());
    ASSERT_TRUE(Disconnected());
    EXPECT_THAT(Events, ::testing::ElementsAre("disconnect -1 never mind"));
    EXPECT_EQ(Server.ReadLine(), std::nullopt); // no registration line, the link just closes
    EXPECT_TRUE(Server.WaitClientClosed());
}

TEST_F(ConnectionTest, SilentServerTripsTheRegistrationWatchdog)
{
    Engine->Connect();
    Engine->Receiver()->Timeout = 20;
    ASSERT_TRUE(Server.Accept());
    ASSERT_TRUE(Disconnected());
    EXPECT_THAT(Events,
                ::testing::ElementsAre("connect", "socket error 10060", ::testing::StartsWith("disconnect 10060 ")));
}

TEST_F(ConnectionTest, AfterTheFirstLineSilenceIsIgnored)
{
    Register();
    Engine->Receiver()->Timeout = 10;
    Server.Send(":irc.test NOTICE * :hello");
    EXPECT_FALSE(Pump([this] { return !Engine->Connected(); }, 500ms));
    EXPECT_THAT(Events, ::testing::ElementsAre("connect"));
    EXPECT_TRUE(Server.ExpectSilence(50ms)) << Server.LastMismatch(); // and the engine sends nothing of its own
}

TEST_F(ConnectionTest, QuitKeepsItsReasonWhenTheServerCloses)
{
    Register();
    Engine->Quit(u"bye");
    EXPECT_TRUE(Server.Expect("QUIT :bye"));
    Server.Send("ERROR :Closing Link: me (Quit: bye)");
    Server.Close();
    ASSERT_TRUE(Disconnected());
    EXPECT_THAT(Events, ::testing::ElementsAre("connect", "disconnect -1 bye"));
}

TEST_F(ConnectionTest, ServerCloseAfterQuitStillRaisesTheSocketError)
{
    Register();
    Engine->Quit(u"bye");
    Server.Close();
    ASSERT_TRUE(Disconnected());
    EXPECT_THAT(Events, ::testing::ElementsAre("connect", "socket error 10054", "disconnect -1 bye"));
}

TEST_F(ConnectionTest, ServerErrorIsKeptThoughAReadErrorFollows)
{
    Register();
    Server.Send("ERROR :Closing Link: banned");
    Server.Close();
    ASSERT_TRUE(Disconnected());
    EXPECT_THAT(Events, ::testing::ElementsAre("connect", "disconnect -3 Closing Link: banned"));
}

// Lines that arrive in one read go to the main thread together, still one by one and in order, and
// none is handled after the line that ends the link.
TEST_F(ConnectionTest, LinesArrivingTogetherAreHandledInOrderUpToTheEnd)
{
    Register();
    std::vector<std::string> notices;
    Engine->OnNotice = [&](TIRCSend*, TIRCUser*, TIRCChannel*, const WideString& text) {
        notices.push_back(WideToUtf8(text));
    };
    Server.SendRaw(":irc.test NOTICE me :one\r\n:irc.test NOTICE me :two\r\n:irc.test NOTICE me :three\r\n"
                   "ERROR :Closing Link: banned\r\n:irc.test NOTICE me :late\r\n");
    ASSERT_TRUE(Disconnected());
    EXPECT_THAT(notices, ::testing::ElementsAre("one", "two", "three"));
    EXPECT_THAT(Events, ::testing::ElementsAre("connect", "disconnect -3 Closing Link: banned"));
}

TEST_F(ConnectionTest, ResetByTheServerEndsWithTheSocketErrorCode)
{
    Register();
    Server.Send(":irc.test NOTICE * :hi");
    Server.Close();
    ASSERT_TRUE(Disconnected());
    ASSERT_EQ(Events.size(), 3u);
    EXPECT_EQ(Events[1], "socket error 10054");
    EXPECT_THAT(Events[2], ::testing::StartsWith("disconnect 10054 "));
}

TEST_F(ConnectionTest, AThrowingHandlerLeavesMinus6AndTheLinkUp)
{
    Register();
    Engine->OnNotice = [](TIRCSend*, TIRCUser*, TIRCChannel*, const WideString&) {
        throw std::runtime_error("handler failed");
    };
    Server.Send(":bob!b@h NOTICE me :boom");
    Server.Send("PING :after");
    ASSERT_TRUE(PumpLines(2));
    EXPECT_TRUE(Server.Expect("PONG :after")) << Server.LastMismatch();
    EXPECT_EQ(Engine->DisconnectCode, dcLineFailed);
    EXPECT_EQ(Engine->DisconnectReason, u":bob!b@h NOTICE me :boom");
    EXPECT_TRUE(Engine->Connected());
}

TEST_F(ConnectionTest, OverlongLinesAreCutAndTheLinkGoesOn)
{
    Register();
    std::vector<std::size_t> lengths;
    Engine->OnReceive = [&](TIRCSend*, const WideString& line) { lengths.push_back(line.size()); };
    Server.SendRaw(":irc.test NOTICE me :" + std::string(200000, 'x') + "\r\nPING :after\r\n");
    ASSERT_TRUE(Pump([&] { return lengths.size() == 2; }));
    EXPECT_EQ(lengths[0], ILineTransport::MaxLineLength);
    EXPECT_TRUE(Server.Expect("PONG :after")) << Server.LastMismatch();
}

TEST_F(ConnectionTest, DestroyingTheEngineWhileItsThreadWaitsNeitherHangsNorCallsIt)
{
    Register();
    bool dispatched = false;
    Engine->OnReceive = [&](TIRCSend*, const WideString&) { dispatched = true; };
    Server.Send(":irc.test NOTICE me :queued");
    ASSERT_TRUE(Main->WaitForWork(5s)); // the receive thread now waits for the main thread
    Engine.reset();
    EXPECT_TRUE(ClientClosedWhilePumping());
    EXPECT_FALSE(dispatched);
}

// While the server reads nothing every SendLine returns at once; once it reads again, the lines arrive
// whole and in their order, a CR LF inside one still ending it there.
TEST_F(ConnectionTest, LinesWaitingForAServerThatStoppedReadingArriveInOrder)
{
    Register();
    const int sent = FillTheLink();
    Engine->SendLine("PRIVMSG #c :tail\r\nQUIT :smuggled");
    Engine->SendLine("PRIVMSG #c :last");
    ExpectNumbered(sent);
    EXPECT_TRUE(Server.Expect("PRIVMSG #c :tail")) << Server.LastMismatch();
    EXPECT_TRUE(Server.Expect("PRIVMSG #c :last")) << Server.LastMismatch();
    EXPECT_TRUE(Engine->Connected());
}

TEST_F(ConnectionTest, AServerThatNeverReadsEndsTheLinkOnceTheQueueOverflows)
{
    Register();
    const std::string line = "PRIVMSG #c :" + std::string(4000, 'x');
    for (int count = 0; count < 20000 && Engine->Connected(); ++count) { // 80 MB, beyond any socket buffer
        Engine->SendLine(line);
        Main->PumpFor(0ms);
    }
    ASSERT_TRUE(Disconnected());
    ASSERT_EQ(Events.size(), 3u);
    EXPECT_EQ(Events[1], "socket error 10055");
    EXPECT_THAT(Events[2], ::testing::StartsWith("disconnect 10055 "));
    EXPECT_GT(Events[2].size(), std::string("disconnect 10055 ").size());
}

// The owner's QUIT waits behind a backlog when the engine goes away; the receive thread still writes it
// before it closes the socket.
// The QUIT goes before the lines still waiting, which are dropped: the user is not kept online by them.
TEST_F(ConnectionTest, QuitBeforeABacklogReachesTheServerAfterTheEngineIsGone)
{
    Register();
    const int sent = FillTheLink();
    for (int extra = sent; extra < sent + 3; ++extra) {
        Engine->SendLine(Numbered(extra));
    }
    Engine->Quit(u"bye");
    Engine.reset();
    int number = 0;
    std::optional<std::string> line;
    while ((line = Server.ReadLine()) && *line != "QUIT :bye") {
        ASSERT_EQ(*line, Numbered(number++));
    }
    ASSERT_TRUE(line.has_value()) << "no QUIT";
    EXPECT_LE(number, sent);
    EXPECT_TRUE(ClientClosedWhilePumping());
}

TEST_F(ConnectionTest, ReconnectingAfterTheEndBuildsFreshLists)
{
    Register();
    Server.Send(":me!u@h JOIN #c");
    ASSERT_TRUE(Pump([this] { return Engine->Channels() && Engine->Channels()->Count() == 1; }));
    Server.Close();
    ASSERT_TRUE(Disconnected());
    EXPECT_EQ(Engine->Channels(), nullptr);
    Events.clear();
    Register();
    EXPECT_EQ(Engine->DisconnectCode, dcNone);
    EXPECT_EQ(Engine->Channels()->Count(), 0);
}

// A peer that takes no byte of the waiting lines: the link ends with the time-out after the send
// time-out, and nothing queued is written afterwards.
TEST(ConnectionStallTest, APeerThatTakesNothingEndsTheLinkWithTheTimeOut)
{
    testing::TEngineHarness harness;
    std::vector<std::string> events;
    TIRCSend& engine = *harness.Engine;
    engine.OnSocketError = [&](TIRCSend*, int code, const WideString&) {
        events.push_back("socket error " + std::to_string(code));
    };
    engine.OnDisconnect = [&](TIRCSend* sender) {
        events.push_back("disconnect " + std::to_string(sender->DisconnectCode));
        EXPECT_FALSE(sender->DisconnectReason.empty());
    };
    engine.Receiver()->SendTimeout = 50;
    harness.Link->Stall(true);
    engine.SendLine("PRIVMSG #c :one");
    engine.SendLine("PRIVMSG #c :two");
    ASSERT_TRUE(harness.MainThread->PumpUntil([&] { return !engine.Connected(); }, 10s));
    EXPECT_THAT(events, ::testing::ElementsAre("socket error 10060", "disconnect 10060"));
    harness.Link->Stall(false);
    EXPECT_TRUE(harness.Link->WaitTransportClosed(10s));
    EXPECT_THAT(harness.Sent(), ::testing::IsEmpty());
}

} // namespace
} // namespace ombrel
