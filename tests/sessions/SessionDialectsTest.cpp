// A session against servers nobody here wrote, each speaking its own dialect: InspIRCd (a last argument
// written with a colon, half-ops, several prefixes and addresses in NAMES, no MOTD), irc2 (& channels,
// invite exceptions) and a bouncer (znc) that relays the welcome again when its own link comes back.
// Other users are plain clients typed into by the test.
#include "sessions/SessionTestSupport.h"
#include "support/InspirCdFixture.h"
#include "support/Irc2Fixture.h"
#include "support/NgircdFixture.h"
#include "support/RawIrcPeer.h"
#include "support/RequiredProgram.h"
#include "support/ZncFixture.h"
#include "text/CodePages.h"

#include <gmock/gmock.h>

namespace ombrel {
namespace {

using namespace std::chrono_literals;
using testing::AddChannel;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using testing::TMemberItem;
using testing::TRawIrcPeer;
using testing::TRecordingMemberList;
using testing::TSessionFixture;

constexpr int PeerWaitMs = 8000;

// Makes a predicate for WaitFor that accepts a line containing part anywhere. The text is captured
// by value, since the predicate is used after the argument, often a temporary, may be gone.
auto Has(const std::string& part)
{
    return [part](const std::string& line) { return line.find(part) != std::string::npos; };
}

// Sets up one session of our own and any number of raw clients on the same server. Tests change
// the channel through the raw clients and then pump the main thread until the session's own state
// shows the change.
class SessionDialectsTest : public TSessionFixture {
protected:
    // The session of "taro" on a real server, with Channel saved (not joined automatically unless
    // AutoJoin) and every joiner on the operator list.
    TOmbrelChatServer* AddRealSession(std::uint16_t port, const char* channel, bool autoJoin)
    {
        TIRCConnectServer* setting = Settings.Add();
        setting->SetName("real");
        setting->SetServer("127.0.0.1");
        setting->SetPort(port);
        setting->SetHandle("taro");
        setting->SetUserName("taro");
        setting->SetRealName("Taro Test");
        setting->SetSameNameType(TSameNameType::sntUnderBar);
        AddChannel(*setting, {channel, cpUTF8, "", autoJoin});
        // Items(0) is the channel added just above, the only one in this setting, so the channel
        // must be added first.
        setting->Items(0)->SetAutoOP({"*!*@*"});
        TOmbrelChatServer* session = List->Add();
        session->SetSetting(setting);
        // An empty target selects the server view of the session instead of a channel.
        List->SetActive(0, WideString());
        return session;
    }

    // Runs the main thread's work until done holds, and returns false if the wait runs out first.
    // Callers assert on the result, since everything after it relies on the state waited for.
    bool PumpFor(const std::function<bool()>& done, std::chrono::milliseconds wait = 15s)
    {
        return MainThread->PumpUntil(done, wait);
    }

    // A plain client that has joined Channel.
    std::unique_ptr<TRawIrcPeer> Peer(std::uint16_t port, const std::string& nick, const std::string& channel)
    {
        // Returns only after numeric 366, the end of the NAMES reply, so the join is complete by
        // then. Tests rely on this for their order of joins: whoever comes first creates the
        // channel and is its operator.
        auto peer = std::make_unique<TRawIrcPeer>(PeerWaitMs);
        EXPECT_TRUE(peer->Register(port, nick)) << nick;
        peer->Send("JOIN " + channel);
        EXPECT_TRUE(peer->WaitFor(Has(" 366 " + nick + " "))) << nick;
        return peer;
    }

    // Null both when there is no such channel and when the nick is not in it, so it can be polled
    // while either may still be changing.
    static const TIRCChannelMember* Member(const TIRCChannel* channel, const char* nick)
    {
        return channel != nullptr ? channel->Members.FindItem(nick) : nullptr;
    }

    // The -9 for an absent member is kept apart from -1, which is a member without any status.
    // Waiting for a state thus never succeeds on somebody who has left.
    static int StateOf(const TIRCChannel* channel, const char* nick)
    {
        const TIRCChannelMember* member = Member(channel, nick);
        return member != nullptr ? member->State() : -9;
    }
};

TEST_F(SessionDialectsTest, InspircdWithoutAMotdStillJoinsTheAutomaticChannels)
{
    testing::TInspirCdOptions options;
    // Without a MOTD the welcome does not end with numeric 376, so a client that waited for that
    // line alone would never become ready or start its automatic joins.
    options.Motd = false;
    testing::InspirCdFixture server(options);
    OMBREL_GTEST_START(server);
    TOmbrelChatServer* session = AddRealSession(server.Port(), "#auto", true);
    session->Connect();
    ASSERT_TRUE(PumpFor([&] { return session->IsJoined(u"#auto"); })) << server.Log();
    EXPECT_TRUE(session->IsReady());
    EXPECT_THAT(Added, ElementsAre("0|0|#auto"));
}

TEST_F(SessionDialectsTest, InspircdHalfOpsColonArgumentsAndSeveralPrefixesKeepTheAutomaticOperator)
{
    testing::TInspirCdOptions options;
    options.ExtraPrefixes = true;
    options.DebianLimits = false;
    testing::InspirCdFixture server(options);
    OMBREL_GTEST_START(server);
    // hanako has to be first on the channel: as its creator she is the operator, and the MODE
    // lines she sends later depend on that.
    std::unique_ptr<TRawIrcPeer> hanako = Peer(server.Port(), "hanako", "#optest");
    std::unique_ptr<TRawIrcPeer> saburo = Peer(server.Port(), "saburo", "#optest");
    hanako->Send("MODE #optest +hv saburo saburo");
    // Her own copy of the MODE line shows that the server has applied it, so the NAMES reply the
    // session gets later carries both prefixes of saburo.
    ASSERT_TRUE(hanako->WaitFor(Has("MODE #optest +hv saburo")));

    TOmbrelChatServer* session = AddRealSession(server.Port(), "#optest", false);
    session->Connect();
    ASSERT_TRUE(PumpFor([&] { return session->IsReady(); })) << server.Log();
    // Several prefixes and addresses in NAMES, as other clients ask for them.
    session->IRC().SendLine("PROTOCTL NAMESX");
    // Both requests must reach the server before the join, because they change the form of the
    // NAMES reply that the join brings.
    session->IRC().SendLine("PROTOCTL UHNAMES");
    session->Join(u"#optest", cpUTF8, u"");
    ASSERT_TRUE(PumpFor([&] { return session->IsJoined(u"#optest"); }));
    TIRCChannel* channel = session->IRC().Channels()->Find(u"#optest");
    List->SetActive(0, u"#optest");
    TRecordingMemberList members;
    ShownMembers = &members;
    List->FillMemberList(members);
    // saburo holds half-op and voice and is shown with the half-op's 3. An operator is 0, and
    // taro, who came last, has no status, -1.
    EXPECT_THAT(members.Items,
                ElementsAre(TMemberItem{u"hanako", 0}, TMemberItem{u"saburo", 3}, TMemberItem{u"taro", -1}));
    // saburo joined before the session did and has said nothing since, so the address can only
    // have been learned from the NAMES reply.
    EXPECT_EQ(session->FindUser(u"saburo")->Host(), u"127.0.0.1");

    // InspIRCd writes the nick as a colon-trailing parameter: "MODE #optest +o :taro".
    hanako->Send("MODE #optest +o taro");
    // This succeeds only if the colon is taken off the nick; otherwise the mode would be looked up
    // for a member called ":taro".
    ASSERT_TRUE(PumpFor([&] { return channel->IsOwnOp(); }));
    const WideString text = AllText(ViewOf(channel));
    EXPECT_THAT(WideToUtf8(text), HasSubstr("+o taro"));
    EXPECT_THAT(WideToUtf8(text), Not(HasSubstr(":taro")));

    std::unique_ptr<TRawIrcPeer> jiro = Peer(server.Port(), "jiro", "#optest");
    // Nobody in the test gives jiro operator status. It comes from the session, whose mask matches
    // every joiner and which can act on it now that taro is an operator.
    ASSERT_TRUE(PumpFor([&] { return channel->Members.IsOp("jiro"); }));

    // One line with two signs and an argument for each: -o takes the first taro, +h the second.
    // The wait for state 3 covers both halves.
    hanako->Send("MODE #optest -o+h taro taro");
    ASSERT_TRUE(PumpFor([&] { return StateOf(channel, "taro") == 3; }));
    hanako->Send("MODE #optest +k secret");
    ASSERT_TRUE(PumpFor([&] { return channel->Mode()->Key == u"secret"; }));
    // -k takes an argument here just as +o does. If it were not counted, +o would be given to
    // "secret" and taro would stay a half-op. The key must also be gone before shiro joins without
    // one.
    hanako->Send("MODE #optest -k+o secret taro");
    ASSERT_TRUE(PumpFor([&] { return channel->IsOwnOp() && channel->Mode()->Key.empty(); }));

    saburo->Send("PART #optest :bye");
    ASSERT_TRUE(PumpFor([&] { return Member(channel, "saburo") == nullptr; }));
    // The list is not filled again by the test; it has followed the joins and the part by itself
    // and kept its order.
    EXPECT_THAT(members.Captions(), ElementsAre(u"hanako", u"jiro", u"taro"));
    std::unique_ptr<TRawIrcPeer> shiro = Peer(server.Port(), "shiro", "#optest");
    // A last newcomer made operator shows that the session still knows its own status after all
    // the mode changes above.
    ASSERT_TRUE(PumpFor([&] { return channel->Members.IsOp("shiro"); })) << server.Log();
}

TEST_F(SessionDialectsTest, Irc2AmpersandChannelAndInviteExceptionsKeepTheAutomaticOperator)
{
    testing::Irc2Fixture server;
    OMBREL_GTEST_START(server);
    TOmbrelChatServer* session = AddRealSession(server.Port(), "&c", true);
    session->Connect();
    ASSERT_TRUE(PumpFor([&] { return session->IsJoined(u"&c"); })) << server.Log();
    TIRCChannel* channel = session->IRC().Channels()->Find(u"&c");
    ASSERT_TRUE(PumpFor([&] { return channel->IsOwnOp(); })); // the creator of a & channel

    std::unique_ptr<TRawIrcPeer> hanako = Peer(server.Port(), "hanako", "&c");
    ASSERT_TRUE(PumpFor([&] { return channel->Members.IsOp("hanako"); }));
    // hanako waits until she has seen her own promotion, since the server would refuse the MODE
    // lines that follow from a plain member.
    ASSERT_TRUE(hanako->WaitFor(Has("MODE &c +o hanako")));
    hanako->Send("MODE &c -o taro");
    ASSERT_TRUE(PumpFor([&] { return !channel->IsOwnOp(); }));
    hanako->Send("MODE &c +Io *!*@x.example taro");
    ASSERT_TRUE(PumpFor([&] { return channel->IsOwnOp(); })) << server.Log();
    // The same with e, whose mask has to end up as the single entry of BanMaskExcept.
    hanako->Send("MODE &c +eo *!*@y.example hanako");
    ASSERT_TRUE(PumpFor([&] { return channel->Mode()->BanMaskExcept.Count() == 1; }));

    std::unique_ptr<TRawIrcPeer> jiro = Peer(server.Port(), "jiro", "&c");
    ASSERT_TRUE(PumpFor([&] { return channel->Members.IsOp("jiro"); })) << server.Log();
}

TEST_F(SessionDialectsTest, BouncersRepeatedWelcomeAddsNoTabAndJoinsNothingAgain)
{
    testing::NgircdFixture upstream;
    OMBREL_GTEST_START(upstream);
    // The upstream server must be running first, because the bouncer is created with its port. The
    // session below connects to the bouncer's port only.
    testing::ZncFixture bouncer("127.0.0.1", upstream.Port());
    OMBREL_GTEST_START(bouncer);
    TOmbrelChatServer* session = AddRealSession(bouncer.Port(), "#ombrel", true);
    std::string pass = testing::ZncFixture::PassLine();
    // Keeps what follows the first space of the line, which is the password by itself, as the
    // setting expects it.
    session->Setting()->SetPassword(pass.substr(pass.find(' ') + 1));
    int ready = 0;
    List->OnSessionReady = [&](TOmbrelChatServer*) { ++ready; };
    int welcomes = 0;
    int motdEnds = 0;
    int joins = 0;
    session->Connect();
    session->IRC().OnReceive = [&](TIRCSend*, const WideString& line) {
        // The raw lines are counted to know when the repeat has passed through: 001 opens a
        // welcome, 376 ends its MOTD, and the JOIN is the relayed one for the channel.
        welcomes += line.find(u" 001 ") != WideString::npos ? 1 : 0;
        motdEnds += line.find(u" 376 ") != WideString::npos ? 1 : 0;
        joins += line.find(u" JOIN :#ombrel") != WideString::npos ? 1 : 0;
    };
    ASSERT_TRUE(PumpFor([&] { return session->IsJoined(u"#ombrel"); }, 30s)) << bouncer.Log();
    EXPECT_EQ(ready, 1);

    session->IRC().SendLine(testing::ZncFixture::JumpLine);
    // The counts include the first welcome, so two means that the repeat has arrived in full.
    // Without these waits the checks below could pass before the repeat came.
    ASSERT_TRUE(PumpFor([&] { return welcomes >= 2 && motdEnds >= 2; }, 30s)) << bouncer.Log();
    // The bouncer joins the channel again upstream and relays that join too.
    ASSERT_TRUE(PumpFor([&] { return joins >= 2; }, 30s)) << bouncer.Log();
    // Still one: the repeated welcome must not make the session ready a second time, and the
    // channel must keep its single tab and its single entry among the joined names.
    EXPECT_EQ(ready, 1);
    EXPECT_THAT(Added, ElementsAre("0|0|#ombrel"));
    std::vector<WideString> joined;
    session->JoinedChannelNames(joined);
    EXPECT_THAT(joined, ElementsAre(u"#ombrel"));
    EXPECT_TRUE(Errors.empty());
}

} // namespace
} // namespace ombrel
