// Two sessions against a real IRC server (ngircd on loopback): registration, the automatic join, a
// message in ISO-2022-JP from one to the other, automatic operator status and the member list shown.
#include "sessions/SessionTestSupport.h"
#include "support/NgircdFixture.h"
#include "support/RequiredProgram.h"

#include <gmock/gmock.h>

namespace ombrel {
namespace {

using testing::AddChannel;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::NgircdFixture;
using testing::TMemberItem;
using testing::TRecordingMemberList;
using testing::TSessionFixture;

// Both sessions of the test run in one list against the same server. SetUp starts it first, since
// AddRealSession reads its port.
class SessionNgircdTest : public TSessionFixture {
protected:
    void SetUp() override { OMBREL_GTEST_START(Server); }

    TOmbrelChatServer* AddRealSession(const char* name, const char* nick)
    {
        TIRCConnectServer* setting = Settings.Add();
        setting->SetName(name);
        setting->SetServer("127.0.0.1");
        setting->SetPort(Server.Port());
        setting->SetHandle(nick);
        setting->SetUserName(nick);
        setting->SetRealName("統合 テスト");
        setting->SetSameNameType(TSameNameType::sntUnderBar);
        // The number is the code page in which the channel's text travels, ISO-2022-JP. Both
        // sessions use the same one, or the message would arrive garbled. The join flag is left
        // out, and the test relies on both sessions joining by themselves.
        AddChannel(*setting, {"#ombrel", 50220});
        TOmbrelChatServer* session = List->Add();
        session->SetSetting(setting);
        return session;
    }

    NgircdFixture Server;
};

TEST_F(SessionNgircdTest, TwoSessionsJoinTalkAndShareOperatorStatus)
{
    TOmbrelChatServer* first = AddRealSession("first", "taro");
    TOmbrelChatServer* second = AddRealSession("second", "hanako");
    // Only the first session lists a mask, and it matches hanako alone. It has to be there before
    // she joins.
    first->Setting()->Items(0)->SetAutoOP({"hanako!*@*"});
    List->SetActive(0, WideString());
    first->Connect();
    // The first session must be in the channel before the second connects. As its creator it is
    // the operator, and without that status it could not make hanako one.
    ASSERT_TRUE(Pump([&] { return first->IsJoined(u"#ombrel"); })) << WideToUtf8(first->StatusText());
    EXPECT_EQ(first->StatusText(), u"接続しました。新しいチャンネルへは上の新しいチャンネルを選べば入れます。");
    EXPECT_THAT(Added, ElementsAre("0|0|#ombrel"));

    // Only the channel on screen keeps its member list in step, so it is selected before the first
    // fill.
    List->SetActive(0, u"#ombrel");
    TRecordingMemberList members;
    ShownMembers = &members;
    List->FillMemberList(members);
    EXPECT_THAT(members.Items, ElementsAre(TMemberItem{u"taro", 0, false}));

    second->Connect();
    TIRCChannel* channel = first->IRC().Channels()->Find(u"#ombrel");
    // Both conditions are needed: hanako first appears without a status and becomes an operator
    // only when the MODE line has made its way back from the server.
    ASSERT_TRUE(Pump([&] { return channel->Members.Count() == 2 && channel->Members.IsOp("hanako"); }));
    ASSERT_TRUE(Pump([&] { return second->IsJoined(u"#ombrel"); }));
    // The test has not filled the list again since taro was alone in it. Both are operators now,
    // and hanako is sorted first.
    EXPECT_THAT(members.Items, ElementsAre(TMemberItem{u"hanako", 0, false}, TMemberItem{u"taro", 0, false}));

    // The text goes out in the channel's encoding, through the server, and is decoded by the other
    // session, so equal text shows that both directions agree.
    second->Say(skPrivMsg, u"#ombrel", u"こんにちは、テストです");
    auto* view = static_cast<TRecordingView*>(TOmbrelChatServer::ViewOf(channel));
    ASSERT_TRUE(Pump([&] { return view->Text().find(u"こんにちは、テストです") != WideString::npos; }));
    EXPECT_THAT(WideToUtf8(view->Text()), HasSubstr("hanako"));

    second->Quit(u"bye");
    // The count falls only when the server has passed the QUIT on, and the shown list must have
    // followed by then.
    ASSERT_TRUE(Pump([&] { return channel->Members.Count() == 1; }));
    EXPECT_THAT(members.Items, ElementsAre(TMemberItem{u"taro", 0, false}));
    first->Quit(u"done");
    ASSERT_TRUE(Pump([&] { return !first->Connected() && !second->Connected(); }));
    EXPECT_TRUE(Errors.empty());
}

// The same on the session's scripted timers: the server goes away and comes back on its port.
class SessionNgircdReconnectTest : public TSessionFixture {
protected:
    // With true the fixture collects the timers in Timers, and a waiting reconnect runs when the
    // test calls Fire, not after its real delay.
    SessionNgircdReconnectTest() : TSessionFixture(true) {}
    void SetUp() override { OMBREL_GTEST_START(Server); }

    // The two limits decide when a silent server counts as dead. Only the test with the frozen
    // server shortens them; the others keep the defaults.
    TOmbrelChatServer* AddRealSession(int idlePingMs = DefaultIdlePing, int pingTimeoutMs = DefaultPingTimeout)
    {
        TIRCConnectServer* setting = Settings.Add();
        setting->SetName("real");
        setting->SetServer("127.0.0.1");
        setting->SetPort(Server.Port());
        setting->SetHandle("taro");
        setting->SetUserName("taro");
        setting->SetRealName("taro");
        AddChannel(*setting, {"#ombrel", 65001});
        TOmbrelChatServer* session = List->Add();
        session->SetSetting(setting);
        // Both limits are put on the engine before Connect, so they hold from the first moment of
        // the link.
        session->IRC().IdlePingMs = idlePingMs;
        session->IRC().PingTimeoutMs = pingTimeoutMs;
        List->SetActive(0, WideString());
        session->Connect();
        return session;
    }

    // The text of the server view, put into failure messages to show how far the talk with the
    // server had come.
    static std::string ServerText(TOmbrelChatServer* session)
    {
        return WideToUtf8(AllText(static_cast<TRecordingView*>(session->ExistingServerView())));
    }

    NgircdFixture Server;
};

TEST_F(SessionNgircdReconnectTest, ARestartedServerFindsTheClientBackInItsChannels)
{
    TOmbrelChatServer* session = AddRealSession();
    ASSERT_TRUE(Pump([&] { return session->IsJoined(u"#ombrel"); })) << WideToUtf8(session->StatusText());
    // This channel is not in the settings. It can return after the restart only because the
    // session remembers what it was in.
    session->Join(u"#byhand", 65001, u"");
    ASSERT_TRUE(Pump([&] { return session->IsJoined(u"#byhand"); }));

    ASSERT_TRUE(Server.Restart()) << Server.Error();
    // The pending timer is the sign that the session has noticed the lost link. Firing earlier
    // would find nothing to run.
    ASSERT_TRUE(Pump([&] { return !Timers.Pending.empty(); }));
    Timers.Fire();
    ASSERT_TRUE(Pump([&] { return session->IsJoined(u"#ombrel") && session->IsJoined(u"#byhand"); }))
        << WideToUtf8(session->StatusText());
    // Only taro is there. A member left over from before the restart would make it more than one.
    EXPECT_EQ(session->IRC().Channels()->Find(u"#byhand")->Members.Count(), 1);
}

// A frozen server closes nothing: the client finds it dead when its PING goes unanswered, and comes back
// once the server runs again.
TEST_F(SessionNgircdReconnectTest, AFrozenServerIsFoundDeadAndTheClientComesBackWhenItResumes)
{
    // ngircd holds its answers back behind its penalties: about a second for the JOIN, and up to two
    // seconds at a time for a registration that first meets the frozen link's nick still in use. The
    // limit leaves room for that, and coming back may take several of them.
    constexpr int IdlePingMs = 300;
    constexpr int PingTimeoutMs = 5000;
    constexpr std::chrono::seconds ComingBack{20};
    TOmbrelChatServer* session = AddRealSession(IdlePingMs, PingTimeoutMs);
    ASSERT_TRUE(Pump([&] { return session->IsJoined(u"#ombrel"); })) << ServerText(session);
    // The status shows a lag only once a PING has been answered, so the checking of the link is
    // known to work before the server is frozen.
    ASSERT_TRUE(Pump([&] { return session->StatusText().find(u"ラグ") != WideString::npos; })) << ServerText(session);
    Server.Freeze(true);
    // The link may sit idle for 300 ms before the PING goes out, and the answer then has 5000 ms.
    // Those 5300 ms come on top of the usual wait, or the pump could give up before the client
    // does.
    const auto foundDead = Wait + std::chrono::milliseconds(IdlePingMs + PingTimeoutMs);
    ASSERT_TRUE(MainThread->PumpUntil([&] { return !session->Connected(); }, foundDead)) << ServerText(session);
    // The server closed nothing, so the end must come from the client's own timeout and carry that
    // code.
    EXPECT_EQ(session->IRC().DisconnectCode, wsaTimedOut);
    ASSERT_EQ(Timers.Pending.size(), 1u);
    // The server runs again before the timer is fired, so that the new try meets a server that can
    // answer.
    Server.Freeze(false);
    Timers.Fire();
    ASSERT_TRUE(MainThread->PumpUntil([&] { return session->IsJoined(u"#ombrel"); }, ComingBack))
        << ServerText(session);
    // Once the session is back in its channel no further try may be waiting, as it would disturb a
    // working link.
    EXPECT_EQ(Timers.Pending.size(), 0u) << ServerText(session);
}

TEST_F(SessionNgircdReconnectTest, TheUsersOwnDisconnectStaysDisconnected)
{
    TOmbrelChatServer* session = AddRealSession();
    ASSERT_TRUE(Pump([&] { return session->IsJoined(u"#ombrel"); })) << WideToUtf8(session->StatusText());
    session->Quit(u"bye");
    ASSERT_TRUE(Pump([&] { return !session->Connected(); }));
    // A disconnect by the user must leave neither a timer nor a pending reconnect behind, nor be
    // reported as an error.
    EXPECT_TRUE(Timers.Pending.empty());
    EXPECT_FALSE(session->ReconnectPending());
    EXPECT_TRUE(Errors.empty());
}

} // namespace
} // namespace ombrel
