// Two engines against a real IRC server (ngircd on loopback): registration, joins, messages in
// ISO-2022-JP and UTF-8, NAMES flags, modes, topic, CTCP, WHOIS and kick.
#include "irc/ZavAVE.h"
#include "support/NgircdFixture.h"
#include "support/RequiredProgram.h"
#include "text/CodePages.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace ombrel {
namespace {

using namespace std::chrono_literals;
using testing::NgircdFixture;

// One connection with everything it saw.
struct TClient {
    // The handlers capture this, so a TClient must stay at one address; the fixture holds it by
    // unique_ptr. Nothing connects yet, which lets a test change settings such as Nick before it
    // calls Connect.
    TClient(std::shared_ptr<TTestMainThread> main, const char* nick, int codePage, std::uint16_t port)
        : Engine(std::move(main))
    {
        Engine.Host = u"127.0.0.1";
        Engine.Port = port;
        Engine.Nick = nick;
        Engine.UserName = nick;
        Engine.RealName = u"統合 テスト";
        Engine.VersionInfo = u"OmbrelIRC ver.test";
        Engine.CodePages().Add(codePage);
        Engine.OnServerMessage = [this](TIRCSend*, int code, const WideString& text) {
            ServerMessages.emplace_back(code, WideToUtf8(text));
            EndOfMotd = EndOfMotd || code == 376;
        };
        // A server without a MOTD ends its greeting with 422, which arrives as an error reply and
        // not as a server message. Both handlers set the same flag, and once set it stays set.
        Engine.OnErrorReply = [this](TIRCSend*, int code, const WideString&) { EndOfMotd = EndOfMotd || code == 422; };
        auto record = [this](const char* kind) {
            // Builds one handler per kind. Entries read "privmsg bob #test text"; a null user is
            // written as "?" and a null channel as "private". The kind pointer may be kept because
            // the callers pass string literals.
            return [this, kind](TIRCSend*, TIRCUser* user, TIRCChannel* channel, const WideString& text) {
                Said.push_back(std::string(kind) + " " + (user ? user->Nick() : "?") + " " +
                               (channel ? WideToUtf8(channel->Name()) : "private") + " " + WideToUtf8(text));
            };
        };
        Engine.OnPrivMsg = record("privmsg");
        Engine.OnNotice = record("notice");
        Engine.OnAction = record("action");
        // This counts the client's own joins, while OnJoin below records other people's: Alice
        // gets Joined == 1 for herself and "join bob" for Bob.
        Engine.OnJoinChannel = [this](TIRCSend*, TIRCChannel*) { ++Joined; };
        Engine.OnJoin = [this](TIRCSend*, TIRCUser* user, TIRCChannel*) { Said.push_back("join " + user->Nick()); };
        Engine.OnMode = [this](TIRCSend*, TIRCUser*, TIRCChannel*, const WideString& text) {
            Said.push_back("mode " + WideToUtf8(text));
        };
        Engine.OnTopic = [this](TIRCSend*, TIRCUser*, TIRCChannel*, const WideString& text) {
            Said.push_back("topic " + WideToUtf8(text));
        };
        Engine.OnKicked = [this](TIRCSend*, TIRCUser* by, TIRCChannel*, const WideString& reason) {
            Said.push_back("kicked by " + by->Nick() + " " + WideToUtf8(reason));
        };
        Engine.OnCTCPReply = [this](TIRCSend*, TIRCUser*, const WideString& command, const WideString& params) {
            Said.push_back("ctcp reply " + WideToUtf8(command) + " " + WideToUtf8(params));
        };
        Engine.OnWhoisChannels = [this](TIRCSend*, TIRCWhoisChannelList* list) {
            for (int i = 0; i < list->Count(); ++i) {
                Said.push_back("whois channel " + WideToUtf8(list->Items(i).Name));
            }
        };
        Engine.OnDisconnect = [this](TIRCSend* sender) { DisconnectCode = sender->DisconnectCode; };
    }

    // Compares whole entries, so a text that was decoded wrongly or cut short does not count as
    // seen.
    bool Saw(const std::string& entry) const { return std::find(Said.begin(), Said.end(), entry) != Said.end(); }
    bool Heard(int code, const std::string& prefix) const
    {
        // rfind with position 0 can match just at the start, so this is a prefix test: "bob" fits
        // a 318 text that begins with bob, not one that mentions him later.
        return std::any_of(ServerMessages.begin(), ServerMessages.end(),
                           [&](const auto& m) { return m.first == code && m.second.rfind(prefix, 0) == 0; });
    }
    // Gives null before the channel list exists and whenever the client is not in #test, so tests
    // wait for Joined before they dereference it.
    TIRCChannel* Channel() const { return Engine.Channels() ? Engine.Channels()->Find(u"#test") : nullptr; }

    TIRCSend Engine;
    std::vector<std::pair<int, std::string>> ServerMessages;
    std::vector<std::string> Said;
    bool EndOfMotd = false;
    int Joined = 0;
    int DisconnectCode = 0;
};

class NgircdIntegrationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        OMBREL_GTEST_START(Server);
        // The port is read after the start, because the server has to be up on it. Both clients
        // share one Main, so a single pump serves both engines.
        Alice = std::make_unique<TClient>(Main, "alice", cpJIS, Server.Port());
        Bob = std::make_unique<TClient>(Main, "bob", cpUTF8, Server.Port());
    }

    void TearDown() override
    {
        // The engines go first, then the main thread object they share, then the server. This also
        // runs when SetUp failed or skipped, and resetting a null pointer does nothing.
        Alice.reset();
        Bob.reset();
        Main->Shutdown();
        Server.Stop();
    }

    // Pumps the shared main thread until the condition holds, or gives false after 15 seconds. The
    // condition is tested repeatedly, so it should just look at state and change nothing.
    bool Wait(const std::function<bool()>& done) { return Main->PumpUntil(done, 15s); }

    NgircdFixture Server;
    std::shared_ptr<TTestMainThread> Main = std::make_shared<TTestMainThread>();
    std::unique_ptr<TClient> Alice;
    std::unique_ptr<TClient> Bob;
};

TEST_F(NgircdIntegrationTest, TwoClientsTalkInJISAndUTF8)
{
    Alice->Engine.Connect();
    Bob->Engine.Connect();
    ASSERT_TRUE(Wait([&] { return Alice->EndOfMotd && Bob->EndOfMotd; }));
    // The server announces these limits before the end of the MOTD, so they are known by now.
    EXPECT_GT(Alice->Engine.MaxModes, 0);
    EXPECT_EQ(Alice->Engine.NickLen, 30);

    // Alice joins alone and is waited for, which makes her the channel's creator and so its
    // operator. The checks below and the later mode, topic and kick commands depend on that.
    Alice->Engine.Join(u"#test", cpJIS, u"");
    ASSERT_TRUE(Wait([&] { return Alice->Joined == 1; }));
    Bob->Engine.Join(u"#test", cpUTF8, u"");
    ASSERT_TRUE(Wait([&] { return Bob->Joined == 1 && Alice->Saw("join bob"); }));
    // The names list comes after the join itself, so Joined alone does not mean that the members
    // are known.
    ASSERT_TRUE(Wait([&] { return Bob->Channel()->Members.Count() == 2; }));
    // State() is 0 for the operator and -1 for a member without any mark.
    EXPECT_EQ(Bob->Channel()->Members.FindItem("alice")->State(), 0);
    EXPECT_EQ(Bob->Channel()->Members.FindItem("bob")->State(), -1);
    EXPECT_TRUE(Alice->Channel()->IsOwnOp());

    Alice->Channel()->PrivMsg(u"こんにちは、ボブ");
    Alice->Channel()->Notice(u"お知らせ");
    Alice->Channel()->Action(u"手を振る");
    Bob->Channel()->PrivMsg(u"やあ、アリス");
    // The check mark has no code in the JIS character set, so it arrives intact only if the line
    // went out as UTF-8. Alice joined with cpJIS and must still recognise it.
    Bob->Channel()->Notice(u"ユニコード ✓");
    Bob->Channel()->Action(u"お辞儀する");
    // All six are awaited together, since the order of arrival between two connections is not
    // fixed.
    ASSERT_TRUE(Wait([&] {
        return Bob->Saw("privmsg alice #test こんにちは、ボブ") && Bob->Saw("notice alice #test お知らせ") &&
               Bob->Saw("action alice #test 手を振る") && Alice->Saw("privmsg bob #test やあ、アリス") &&
               Alice->Saw("notice bob #test ユニコード ✓") && Alice->Saw("action bob #test お辞儀する");
    }));
    EXPECT_EQ(Bob->Engine.Users()->FindItem("alice")->AsciiCode, cpJIS);
    EXPECT_TRUE(Alice->Engine.Users()->FindItem("bob")->IsUseableUnicode);

    // Private messages follow the code page each side learned of the other.
    Bob->Engine.Users()->FindItem("alice")->PrivMsg(u"内緒の話");
    Alice->Engine.Users()->FindItem("bob")->PrivMsg(u"秘密です");
    // Bob's engine answers by itself with the VersionInfo set in the constructor, so the reply
    // text is known in advance.
    Alice->Engine.Users()->FindItem("bob")->CTCPQuery(u"VERSION", u"");
    ASSERT_TRUE(Wait([&] {
        return Alice->Saw("privmsg bob private 内緒の話") && Bob->Saw("privmsg alice private 秘密です") &&
               Alice->Saw("ctcp reply VERSION OmbrelIRC ver.test");
    }));

    TIRCChannelMode wanted;
    // The 10 is the parameter of l, the user limit; n, t and m take none.
    wanted.SetText(u"+ntml 10");
    Alice->Channel()->SetMode(wanted);
    Alice->Channel()->Op({"bob"});
    Alice->Channel()->SetTopic(u"今日の話題");
    // The result is read on Bob's side, so the mode, the operator status and the topic have all
    // passed through the server.
    ASSERT_TRUE(Wait([&] {
        return Bob->Channel()->Mode()->Moderate && Bob->Channel()->Mode()->UserLimit == 10 &&
               Bob->Channel()->Members.FindItem("bob")->Op && Bob->Saw("topic 今日の話題");
    }));
    EXPECT_EQ(Alice->Channel()->Topic(), u"今日の話題");
    EXPECT_TRUE(Bob->Channel()->IsOwnOp());

    // Both nicks show "@#test" because Bob was made operator above; the list keeps that sign in
    // front of the name. Numeric 311 carries the user's data and 318 ends the reply.
    Alice->Engine.SendText(u"WHOIS bob", cpASCII);
    Bob->Engine.SendText(u"WHOIS alice", cpASCII);
    ASSERT_TRUE(Wait([&] {
        return Alice->Heard(311, "bob bob!") && Alice->Heard(318, "bob") && Alice->Saw("whois channel @#test") &&
               Bob->Heard(311, "alice alice!") && Bob->Saw("whois channel @#test");
    }));

    Alice->Channel()->Kick(u"bob", u"さようなら");
    ASSERT_TRUE(Wait([&] { return Bob->Saw("kicked by alice さようなら") && Alice->Channel()->Members.Count() == 1; }));
    // A kick removes the channel from Bob's engine, so from here on Bob->Channel() must not be
    // dereferenced.
    EXPECT_EQ(Bob->Channel(), nullptr);

    Alice->Engine.Quit(u"またね");
    Bob->Engine.Quit(u"bye");
    ASSERT_TRUE(Wait([&] { return !Alice->Engine.Connected() && !Bob->Engine.Connected(); }));
    // The code tells an ending the client asked for from a lost connection, even though the server
    // closes the link in both cases.
    EXPECT_EQ(Alice->DisconnectCode, dcQuitSent);
    EXPECT_EQ(Bob->DisconnectCode, dcQuitSent);
}

TEST_F(NgircdIntegrationTest, TakenNickIsReplacedByTheHandler)
{
    Alice->Engine.Connect();
    // Alice has to be registered before Bob connects, otherwise the nick would still be free and
    // the handler would not be called.
    ASSERT_TRUE(Wait([&] { return Alice->EndOfMotd; }));
    Bob->Engine.Nick = "alice";
    // The handler edits the nick in place and the engine tries again with the result, "alice"
    // becoming "alice_". The engine then keeps the accepted name in Nick.
    Bob->Engine.OnNickNameInUse = [](TIRCSend*, WideString& nick) { nick += u"_"; };
    Bob->Engine.Connect();
    ASSERT_TRUE(Wait([&] { return Bob->EndOfMotd; }));
    EXPECT_EQ(Bob->Engine.Nick, "alice_");
}

} // namespace
} // namespace ombrel
