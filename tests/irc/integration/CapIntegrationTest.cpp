// Capability negotiation against real servers: InspIRCd grants what the engine asks for and stamps its
// lines with server-time; ngircd and ircd-irc2 know no CAP, register on NICK and USER alone, and the
// user hears nothing of the attempt.
#include "irc/ZavAVE.h"
#include "support/InspirCdFixture.h"
#include "support/Irc2Fixture.h"
#include "support/NgircdFixture.h"
#include "support/RequiredProgram.h"
#include "text/CodePages.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace ombrel {
namespace {

using namespace std::chrono_literals;

// One engine with a record of what it told its user. The handlers capture this, so a client must
// not move once it is built; the fixture keeps each one on the heap.
struct TCapClient {
    TCapClient(std::shared_ptr<TTestMainThread> main, const char* nick, std::uint16_t port) : Engine(std::move(main))
    {
        Engine.Host = u"127.0.0.1";
        Engine.Port = port;
        Engine.Nick = nick;
        Engine.UserName = nick;
        Engine.RealName = u"caps";
        Engine.CodePages().Add(cpUTF8);
        Engine.OnServerMessage = [this](TIRCSend*, int code, const WideString&) {
            // 376 closes the MOTD and also proves the registration, in case the 001 was not
            // noticed.
            Registered = Registered || code == 376 || code == 1;
            EndOfMotd = EndOfMotd || code == 376;
        };
        Engine.OnErrorReply = [this](TIRCSend*, int code, const WideString& text) {
            // 422 says that the server has no MOTD. It arrives as an error reply but ends the wait
            // just like 376, and it is kept out of Errors so that a server without a MOTD file
            // does not fail the checks for no errors.
            EndOfMotd = EndOfMotd || code == 422;
            if (code != 422) {
                Errors.push_back(std::to_string(code) + " " + WideToUtf8(text));
            }
        };
        Engine.OnPrivMsg = [this](TIRCSend* sender, TIRCUser*, TIRCChannel*, const WideString& text) {
            Heard.push_back(WideToUtf8(text));
            // LineTime() has to be read here, while the line is being dispatched. Heard and Stamps
            // grow together, so the same index in both belongs to one message.
            Stamps.push_back(sender->LineTime());
        };
        Engine.OnDisconnect = [this](TIRCSend*) { Ended = true; };
    }

    TIRCSend Engine;
    bool Registered = false;
    bool EndOfMotd = false;
    bool Ended = false;
    std::vector<std::string> Errors;
    std::vector<std::string> Heard;
    std::vector<std::optional<long long>> Stamps;
};

class CapIntegrationTest : public ::testing::Test {
protected:
    // All clients are told to quit before the first wait, so they leave side by side. The server
    // is a local of the test body and already destroyed by now, so the wait is for Ended, whatever
    // ended the link. The main thread stops last because Wait() pumps it. If a test ends before
    // NewClient(), both loops have nothing to do.
    void TearDown() override
    {
        for (const auto& client : Clients) {
            client->Engine.Quit(u"bye");
        }
        for (const auto& client : Clients) {
            Wait([&] { return client->Ended; });
        }
        Main->Shutdown();
    }

    bool Wait(const std::function<bool()>& done) { return Main->PumpUntil(done, 15s); }

    TCapClient& NewClient(const char* nick, std::uint16_t port)
    {
        // The vector holds pointers, so the reference returned for the first client stays valid
        // when adding a second makes the vector grow.
        Clients.push_back(std::make_unique<TCapClient>(Main, nick, port));
        return *Clients.back();
    }

    // Connects Client and waits for the end of the MOTD.
    void Register(TCapClient& client)
    {
        client.Engine.Connect();
        // Waiting for either outcome lets a refused connection fail at once, with its reason in
        // the next line, instead of after the full 15 s.
        ASSERT_TRUE(Wait([&] { return client.EndOfMotd || client.Ended; }));
        ASSERT_TRUE(client.EndOfMotd) << WideToUtf8(client.Engine.DisconnectReason);
        // By the end of the MOTD the negotiation must be over, also on a server that never
        // answered it with a CAP reply.
        EXPECT_FALSE(client.Engine.Caps().Negotiating());
    }

    std::shared_ptr<TTestMainThread> Main = std::make_shared<TTestMainThread>();
    std::vector<std::unique_ptr<TCapClient>> Clients; // quit before the main thread stops
};

TEST_F(CapIntegrationTest, InspircdGrantsTheHandledCapabilitiesAndStampsItsLines)
{
    testing::TInspirCdOptions options;
    // Capabilities come from modules, sometimes under another name: namesx brings multi-prefix and
    // uhnames brings userhost-in-names.
    options.Modules = {"cap",    "ircv3",   "ircv3_servertime", "ircv3_chghost", "ircv3_capnotify",
                       "namesx", "uhnames", "chghost"};
    options.DebianLimits = false;
    testing::InspirCdFixture server(options);
    OMBREL_GTEST_START(server);
    TCapClient& alice = NewClient("alice", server.Port());
    TCapClient& bob = NewClient("bob", server.Port());
    // Has to be set before Register() connects. Bob stays a plain client, so what alice sees of
    // him depends on her capabilities alone.
    bob.Engine.NegotiateCaps = false;
    ASSERT_NO_FATAL_FAILURE(Register(alice));
    ASSERT_NO_FATAL_FAILURE(Register(bob));
    for (const char* name : {"multi-prefix", "server-time", "userhost-in-names", "away-notify", "account-notify",
                             "extended-join", "chghost", "cap-notify"}) {
        EXPECT_TRUE(alice.Engine.Caps().Enabled(name)) << name;
    }
    // No SASL module is loaded and alice has no login set, so this one must stay off.
    EXPECT_FALSE(alice.Engine.Caps().Enabled("sasl"));
    EXPECT_THAT(alice.Errors, ::testing::IsEmpty());

    alice.Engine.Join(u"#caps", cpUTF8, u"");
    bob.Engine.Join(u"#caps", cpUTF8, u"");
    // The two joins travel on separate connections and may arrive in either order. Bob's message
    // must not be sent before both are in the channel, or alice might miss it.
    ASSERT_TRUE(Wait([&] {
        TIRCChannel* channel = alice.Engine.Channels()->Find(u"#caps");
        return channel != nullptr && channel->Members.Count() == 2;
    }));
    const long long before = static_cast<long long>(std::time(nullptr));
    bob.Engine.SendLine("PRIVMSG #caps :stamped");
    bob.Engine.SendLine("AWAY :lunch");
    ASSERT_TRUE(Wait([&] { return !alice.Heard.empty(); }));
    ASSERT_TRUE(alice.Stamps[0].has_value());
    // Server and test share one machine's clock, so the 5 s only have to cover the delivery and
    // the rounding to whole seconds.
    EXPECT_NEAR(static_cast<double>(*alice.Stamps[0]), static_cast<double>(before), 5.0);
    EXPECT_FALSE(alice.Engine.LineTime().has_value()); // only while its line is dispatched

    // Lines the capabilities bring (AWAY, a JOIN with account and real name) break nothing.
    bob.Engine.SendLine("PART #caps");
    // PART, JOIN and the message follow one another on a single connection, so once alice has
    // heard "back" she has handled the rejoin too, and bob can be looked up without another wait.
    bob.Engine.Join(u"#caps", cpUTF8, u"");
    bob.Engine.SendLine("PRIVMSG #caps :back");
    ASSERT_TRUE(Wait([&] { return alice.Heard.size() == 2; }));
    EXPECT_EQ(alice.Heard[1], "back");
    EXPECT_NE(alice.Engine.Channels()->Find(u"#caps")->Members.FindItem("bob"), nullptr);
    EXPECT_THAT(alice.Errors, ::testing::IsEmpty());
}

TEST_F(CapIntegrationTest, NgircdWithoutCapRegistersAndShowsNoError)
{
    testing::NgircdFixture server;
    OMBREL_GTEST_START(server);
    TCapClient& client = NewClient("plain", server.Port());
    ASSERT_NO_FATAL_FAILURE(Register(client));
    // Errors keeps every error reply but 422, so a complaint about the unknown CAP command would
    // show up here if the engine passed it on.
    EXPECT_THAT(client.Errors, ::testing::IsEmpty());
}

TEST_F(CapIntegrationTest, Irc2WithoutCapRegistersAndShowsNoError)
{
    testing::Irc2Fixture server;
    OMBREL_GTEST_START(server);
    TCapClient& client = NewClient("plain", server.Port());
    ASSERT_NO_FATAL_FAILURE(Register(client));
    EXPECT_THAT(client.Errors, ::testing::IsEmpty());
    // Without a CAP answer nothing may count as granted, even though the engine asks for
    // multi-prefix where it is offered.
    EXPECT_FALSE(client.Engine.Caps().Enabled("multi-prefix"));
}

} // namespace
} // namespace ombrel
