// A dropped link that the user did not end comes back by itself on the session's timers: the growing
// delay said in the server view and the status line, the open channels joined again with their keys,
// and their views with the lines they had. The user's own QUIT and a given-up retry stay disconnected.
#include "SessionTestSupport.h"

#include <gmock/gmock.h>

namespace ombrel {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using testing::TSessionFixture;

class SessionReconnectTest : public TSessionFixture {
protected:
    SessionReconnectTest() : TSessionFixture(true)
    {
        Session = AddSession();
        List->SetActive(0, WideString());
    }

    std::string ServerText() const
    {
        return WideToUtf8(AllText(static_cast<TRecordingView*>(Session->ExistingServerView())));
    }

    TIRCChannel* Channel(const char16_t* name) const { return Session->IRC().Channels()->Find(name); }

    void DropLink()
    {
        ServerOf(0).Close();
        ASSERT_TRUE(Pump([&] { return !Session->Connected(); }));
    }

    // The retry's connection, registered.
    void RegisterAgain()
    {
        ASSERT_TRUE(ServerOf(0).Accept());
        ASSERT_TRUE(Pump([&] { return Session->State() == TSessionState::ssLoggingIn; }));
        ASSERT_TRUE(ServerOf(0).Expect("CAP LS 302")) << ServerOf(0).LastMismatch();
        ASSERT_TRUE(ServerOf(0).Expect("NICK me")) << ServerOf(0).LastMismatch();
        ASSERT_TRUE(ServerOf(0).ReadLine().has_value());
        Feed(":irc.test 001 me :Welcome back");
        Feed(":irc.test 376 me :End of MOTD");
    }

    TOmbrelChatServer* Session;
};

TEST_F(SessionReconnectTest, ADroppedLinkComesBackIntoItsChannelsWithKeysAndLines)
{
    Register();
    JoinChannel("#open", "@me bob");
    JoinChannel("#locked", "@me bob");
    Feed(":irc.test 324 me #locked +k secret");
    Feed(":bob!b@h PRIVMSG #open :said before the drop");
    IRichView* openView = ViewOf(Channel(u"#open"));
    ASSERT_NE(openView, nullptr);

    DropLink();
    ASSERT_EQ(Timers.Pending.size(), 1u);
    EXPECT_EQ(Timers.Pending[0].DelayMs, 5000);
    EXPECT_THAT(ServerText(), HasSubstr("5 秒後に再接続します（1 回目）"));
    EXPECT_THAT(ServerText(), HasSubstr("Welcome to the test network")); // the server view keeps its lines
    EXPECT_THAT(WideToUtf8(Session->StatusText()), HasSubstr("5 秒後に再接続します"));
    EXPECT_EQ(Errors.size(), 1u); // the error dialog still comes

    Timers.Fire();
    RegisterAgain();
    const std::vector<std::string> sent = SentLines();
    EXPECT_THAT(sent, Contains("JOIN #open"));
    EXPECT_THAT(sent, Contains("JOIN #locked secret"));
    Feed(":me!user@local JOIN :#open");
    EXPECT_EQ(ViewOf(Channel(u"#open")), openView);
    EXPECT_THAT(WideToUtf8(AllText(ViewOf(Channel(u"#open")))), HasSubstr("said before the drop"));
    EXPECT_THAT(Timers.Pending, IsEmpty());
}

std::size_t Occurrences(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) {
        ++count;
    }
    return count;
}

struct TDropCase {
    const char* Name;
    const char* ServerLine; // before the link drops, or none
    std::vector<std::string> ShownOnce;
};

class SessionDropReasonTest : public SessionReconnectTest, public ::testing::WithParamInterface<TDropCase> {};

// The server view keeps its lines for the reconnect, so the socket's error, which is also the disconnect
// reason, was there twice. After a server's ERROR the reason is the ERROR text.
TEST_P(SessionDropReasonTest, EachReasonOfTheDropShowsOnce)
{
    Register();
    if (GetParam().ServerLine != nullptr) {
        Feed(GetParam().ServerLine);
    }
    DropLink();
    for (const std::string& reason : GetParam().ShownOnce) {
        EXPECT_EQ(Occurrences(ServerText(), reason), 1u) << reason << " in\n" << ServerText();
    }
}

INSTANTIATE_TEST_SUITE_P(Drops, SessionDropReasonTest,
                         ::testing::Values(TDropCase{"Reset", nullptr, {"Connection reset by peer"}},
                                           TDropCase{"ServerError",
                                                     "ERROR :Closing Link: me (Ping timeout)",
                                                     {"Closing Link: me (Ping timeout)"}}),
                         [](const ::testing::TestParamInfo<TDropCase>& drop) { return std::string(drop.param.Name); });

TEST_F(SessionReconnectTest, FailedTriesWaitLongerAndTheDelayStartsOverOnceBack)
{
    Register();
    DropLink();
    Timers.Fire();
    ASSERT_TRUE(ServerOf(0).Accept());
    DropLink(); // before the registration ended: as good as a failed try
    ASSERT_EQ(Timers.Pending.size(), 1u);
    EXPECT_EQ(Timers.Pending[0].DelayMs, 10000);
    Timers.Fire();
    RegisterAgain();
    DropLink();
    ASSERT_EQ(Timers.Pending.size(), 1u);
    EXPECT_EQ(Timers.Pending[0].DelayMs, 5000);
}

TEST_F(SessionReconnectTest, TheUsersOwnQuitStaysDisconnected)
{
    Register();
    Session->Quit(u"bye");
    ASSERT_TRUE(ServerOf(0).Expect("QUIT :bye")) << ServerOf(0).LastMismatch();
    DropLink();
    EXPECT_THAT(Timers.Pending, IsEmpty());
    EXPECT_THAT(Errors, IsEmpty());
}

TEST_F(SessionReconnectTest, AGivenUpRetryStaysDisconnected)
{
    Register();
    DropLink();
    ASSERT_TRUE(Session->ReconnectPending());
    Session->CancelReconnect();
    EXPECT_THAT(Timers.Pending, IsEmpty());
    EXPECT_FALSE(Session->ReconnectPending());
    EXPECT_THAT(ServerText(), HasSubstr("自動の再接続を取りやめました"));
    EXPECT_THAT(WideToUtf8(Session->StatusText()), HasSubstr("接続していません"));
}

// A silent server is asked with a PING; its answer shows the lag, no answer ends the link and retries it.
TEST_F(SessionReconnectTest, ASilentServerIsAskedAndFoundDead)
{
    Session->IRC().IdlePingMs = 100;
    Session->IRC().PingTimeoutMs = 300;
    Register();
    ASSERT_TRUE(ServerOf(0).Expect("PING :lag")) << ServerOf(0).LastMismatch();
    ServerOf(0).Send(":irc.test PONG irc.test :lag");
    ASSERT_TRUE(Pump([&] { return Session->StatusText().find(u"（ラグ 0.") != WideString::npos; }))
        << WideToUtf8(Session->StatusText());
    ASSERT_TRUE(ServerOf(0).Expect("PING :lag")) << ServerOf(0).LastMismatch();
    ASSERT_TRUE(Pump([&] { return !Session->Connected(); }));
    EXPECT_EQ(Session->IRC().DisconnectCode, wsaTimedOut);
    EXPECT_EQ(Timers.Pending.size(), 1u);
    EXPECT_THAT(ServerText(), HasSubstr("PING に 0 秒答えがありませんでした"));
}

// A server that goes on talking while its answer to the PING is late is alive; silence after its last
// line ends the link.
TEST_F(SessionReconnectTest, AServerThatTalksIsAliveUntilItFallsSilent)
{
    constexpr auto PingTimeout = std::chrono::milliseconds(300);
    Session->IRC().IdlePingMs = 100;
    Session->IRC().PingTimeoutMs = static_cast<int>(PingTimeout.count());
    Register();
    ASSERT_TRUE(ServerOf(0).Expect("PING :lag")) << ServerOf(0).LastMismatch();
    const Clock::time_point pinged = Clock::now();
    while (Clock::now() - pinged < 3 * PingTimeout) {
        Feed(":irc.test NOTICE me :busy");
        ASSERT_TRUE(Session->Connected()) << ServerText();
    }
    ASSERT_TRUE(Pump([&] { return !Session->Connected(); }));
    EXPECT_EQ(Session->IRC().DisconnectCode, wsaTimedOut);
}

TEST_F(SessionReconnectTest, ABanIsNotRetriedQuickly)
{
    Register();
    ServerOf(0).Send("ERROR :Closing Link: me[127.0.0.1] (K-Lined: no spam)");
    DropLink();
    ASSERT_EQ(Timers.Pending.size(), 1u);
    EXPECT_EQ(Timers.Pending[0].DelayMs, 300000);
    EXPECT_THAT(ServerText(), HasSubstr("5 分後に再接続します"));
}

} // namespace
} // namespace ombrel
