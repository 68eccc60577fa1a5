// The real-program fixtures start, take a plain client and carry a channel: one short session each. And
// their shared start does not take another program's listener for its server's.
#include "platform/Socket.h"
#include "support/FixtureProcess.h"
#include "support/InspirCdFixture.h"
#include "support/Irc2Fixture.h"
#include "support/IrssiClient.h"
#include "support/NgircdFixture.h"
#include "support/RawIrcPeer.h"
#include "support/RequiredProgram.h"
#include "support/ZncFixture.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace ombrel {
namespace {

using testing::TRawIrcPeer;

// The predicate holds its own copy of part, so a temporary such as " " + motdEnd + " smoke " may
// be gone by the time a later line is tested. The match is case-sensitive and may lie anywhere in
// the line.
auto Has(const std::string& part)
{
    return [part](const std::string& line) { return line.find(part) != std::string::npos; };
}

// Registers, waits for the end of the MOTD (376) or its absence (422), joins Channel and returns
// its NAMES line (empty when any step did not come).
std::string JoinAfterWelcome(TRawIrcPeer& peer, std::uint16_t port, const std::string& motdEnd,
                             const std::string& channel)
{
    // The spaces around the numeric and the nick keep the match to the reply itself: " 376 smoke "
    // fits ":server 376 smoke :End of..." but not a 376 inside some other word. If Register fails,
    // the wait is skipped.
    if (!peer.Register(port, "smoke") || !peer.WaitFor(Has(" " + motdEnd + " smoke "))) {
        return {};
    }
    peer.Send("JOIN " + channel);
    // Servers differ in whether the channel follows a colon, "JOIN :#smoke" or "JOIN #smoke". The
    // colon form is waited for first; if it does not come, the plain form is looked for among the
    // lines already received.
    if (!peer.WaitFor(Has("JOIN :" + channel)) && !peer.Saw(Has("JOIN " + channel))) {
        return {};
    }
    // The server sends 353 after it has accepted the JOIN. A missing reply becomes an empty
    // string, so callers may test it with empty() or search it with find, which then gives npos.
    auto names = peer.WaitFor(Has(" 353 smoke "));
    return names ? *names : std::string();
}

TEST(InspirCdFixtureTest, WelcomesAClientWithTheMotdAndNamesItsChannel)
{
    testing::InspirCdFixture server;
    OMBREL_GTEST_START(server);
    TRawIrcPeer peer(5000);
    const std::string names = JoinAfterWelcome(peer, server.Port(), "376", "#smoke");
    // The first client into a new channel becomes its operator, so its nick carries "@" and stands
    // first after the colon. An empty result from any earlier step fails here too, with the
    // server's log in the message.
    EXPECT_NE(names.find("#smoke :@smoke"), std::string::npos) << names << server.Log();
}

TEST(InspirCdFixtureTest, AnswersNoMotdAndOffersTheRequestedPrefixesAndCapabilities)
{
    testing::TInspirCdOptions options;
    options.Motd = false;
    options.ExtraPrefixes = true;
    options.DebianLimits = false;
    options.Oper = true;
    testing::InspirCdFixture server(options);
    OMBREL_GTEST_START(server);
    TRawIrcPeer peer(5000);
    peer.Send("CAP LS 302");
    EXPECT_FALSE(JoinAfterWelcome(peer, server.Port(), "422", "#smoke").empty()) << server.Log();
    // Letters and signs pair up by position: q with ~, a with &, o with @, h with % and v with +.
    // These tokens come in the 005 lines, which precede the 422 already waited for, so a look back
    // is enough.
    EXPECT_TRUE(peer.Saw(Has("PREFIX=(qaohv)~&@%+")));
    EXPECT_TRUE(peer.Saw(Has("NAMESX")));
    EXPECT_TRUE(peer.Saw(Has("UHNAMES")));
    // Numeric 381 is the server's confirmation that the client is now an operator; wrong
    // credentials would get another numeric and the wait would fail.
    peer.Send(std::string("OPER ") + testing::InspirCdFixture::OperName + " " + testing::InspirCdFixture::OperPassword);
    EXPECT_TRUE(peer.WaitFor(Has(" 381 smoke ")));
}

TEST(InspirCdFixtureTest, OffersServerTimeToAClientThatAsks)
{
    testing::InspirCdFixture server;
    OMBREL_GTEST_START(server);
    // A bare connection is enough here, because a server answers CAP LS before NICK and USER are
    // sent.
    TTcpClient probe;
    ASSERT_TRUE(probe.Connect("127.0.0.1", server.Port()));
    probe.Write("CAP LS 302\r\n");
    std::string line;
    bool offered = false;
    // Notices may precede the CAP reply, so up to 20 lines are read. The loop ends early on a
    // match or on the first read that does not give a line, and the last line read goes into the
    // failure message.
    for (int i = 0; i < 20 && !offered && probe.ReadLine(line, 2000) == TReadResult::rrLine; ++i) {
        offered = line.find(" CAP ") != std::string::npos && line.find("server-time") != std::string::npos;
    }
    EXPECT_TRUE(offered) << line;
}

TEST(Irc2FixtureTest, WelcomesAClientAndCarriesAmpersandAndJisNamedChannels)
{
    testing::Irc2Fixture server;
    OMBREL_GTEST_START(server);
    TRawIrcPeer peer(5000);
    const std::string names = JoinAfterWelcome(peer, server.Port(), "376", "&smoke");
    EXPECT_NE(names.find("&smoke :@smoke"), std::string::npos) << names << server.Log();
    // ESC $ B switches to two-byte JIS and ESC ( B back to ASCII, so the channel name holds escape
    // bytes that the server has to accept and return unchanged.
    const std::string jisChannel = "#\x1b$B%F%9%H\x1b(B";
    peer.Send("JOIN " + jisChannel);
    // The pattern names the channel, so the earlier 353 for &smoke cannot satisfy it. The "=" is
    // the mark of a public channel.
    auto jisNames = peer.WaitFor(Has(" 353 smoke = " + jisChannel + " :"));
    EXPECT_TRUE(jisNames.has_value()) << server.Log();
}

TEST(Irc2FixtureTest, AnswersNoMotdWithoutOne)
{
    testing::Irc2Fixture server(false);
    OMBREL_GTEST_START(server);
    TRawIrcPeer peer(5000);
    EXPECT_FALSE(JoinAfterWelcome(peer, server.Port(), "422", "#smoke").empty()) << server.Log();
}

TEST(ZncFixtureTest, RelaysTheUpstreamWelcomeAndReconnectsOnAJump)
{
    testing::NgircdFixture upstream;
    OMBREL_GTEST_START(upstream);
    // The bouncer needs the port of a running upstream, so that server is started first. Being
    // declared later, the bouncer is also destroyed before it.
    testing::ZncFixture bouncer("127.0.0.1", upstream.Port());
    OMBREL_GTEST_START(bouncer);
    TRawIrcPeer peer(8000);
    ASSERT_TRUE(peer.Register(bouncer.Port(), "smoke", testing::ZncFixture::PassLine())) << bouncer.Log();
    ASSERT_TRUE(peer.WaitFor(Has(" 376 ")));
    // The prefix is the upstream server's name, which shows that the welcome was relayed and not
    // made up by the bouncer.
    EXPECT_TRUE(peer.Saw(Has(std::string(":") + testing::NgircdFixture::ServerName + " 001 ")));
    peer.Send("JOIN #smoke");
    ASSERT_TRUE(peer.WaitFor(Has(" 353 ")));
    peer.Send("CAP LS 302");
    // A reply that does not come turns into an empty string through value_or, so the expectation
    // fails instead of reading an empty optional.
    EXPECT_TRUE(peer.WaitFor(Has(" LS :")).value_or("").find("server-time") != std::string::npos);
    peer.Send(testing::ZncFixture::JumpLine);
    EXPECT_TRUE(peer.WaitFor(Has(":Connected!"))) << bouncer.Log();
    // A new upstream session begins with its own 001, so this is waited for after the bouncer's
    // notice that it has connected.
    EXPECT_TRUE(peer.WaitFor(Has(std::string(":") + testing::NgircdFixture::ServerName + " 001 ")));
}

TEST(IrssiClientTest, ShowsJisTextDecodedAndSaysItsOwnInJis)
{
    testing::NgircdFixture server;
    OMBREL_GTEST_START(server);
    testing::TIrssiOptions options;
    options.Port = server.Port();
    testing::IrssiClient irssi(options);
    OMBREL_GTEST_START(irssi);
    TRawIrcPeer peer(10000);
    ASSERT_TRUE(peer.Register(server.Port(), "smoke"));
    peer.Send("JOIN " + options.Channel);
    // Numeric 366 ends the NAMES list, so the peer is surely in the channel before it speaks
    // there.
    ASSERT_TRUE(peer.WaitFor(Has(" 366 ")));
    // The doubled backslash is a single byte on the wire, the second half of the middle character.
    peer.Send("PRIVMSG " + options.Channel + " :\x1b$BF|K\\8l\x1b(B");
    EXPECT_TRUE(irssi.WaitForLog("日本語")) << irssi.ChannelLog() << irssi.Screen();
    ASSERT_TRUE(irssi.Say("こんにちは"));
    // The peer compares raw bytes, so this passes only if irssi encoded the UTF-8 input as JIS,
    // with both escape sequences in place.
    EXPECT_TRUE(peer.WaitFor(Has("PRIVMSG " + options.Channel + " :\x1b$B$3$s$K$A$O\x1b(B")));
}

// A server like InspIRCd binds the ports it can and runs on without the others: here, a Python one that
// listens on the ports it is given until it is ended.
constexpr const char* PythonPath = "/usr/bin/python3";
// A port that cannot be bound is passed over in silence, which is the behaviour the test needs.
// The held list keeps the sockets referenced, since Python would otherwise close them, and the
// sleep ends the program after 60 seconds if nothing else does.
constexpr const char* ListenOnWhatItCan = "import socket, sys, time\n"
                                          "held = []\n"
                                          "for port in sys.argv[1:]:\n"
                                          "    try:\n"
                                          "        s = socket.create_server(('127.0.0.1', int(port)))\n"
                                          "        held.append(s)\n"
                                          "    except OSError:\n"
                                          "        pass\n"
                                          "time.sleep(60)\n";

// Tests run in parallel, so another test's server can bind a picked port before ours does: the start
// finds that port held by another program and comes up again on fresh ports.
TEST(FixtureProcessTest, AStartWhosePortAnotherProgramTookComesUpOnFreshPorts)
{
    if (!testing::IsExecutable(PythonPath)) {
        if (testing::MissingProgramsFail()) {
            FAIL() << "python3 is not installed (Debian package python3)";
        }
        GTEST_SKIP() << "python3 is not installed (Debian package python3)";
    }
    testing::TFixtureProcess process;
    TTcpListener otherProgram;
    std::vector<std::vector<std::uint16_t>> tried;
    const auto launch = [&](const std::vector<std::uint16_t>& ports, std::string& error) {
        // On the first attempt the test takes the second port itself before the child starts, so
        // the child can bind just the first one. On later attempts tried is no longer empty and
        // the listener is left alone.
        if (tried.empty() && !otherProgram.Listen("127.0.0.1", ports[1])) {
            error = "the test could not take the port first";
            return false;
        }
        tried.push_back(ports);
        std::vector<std::string> argv = {PythonPath, "-c", ListenOnWhatItCan};
        // With -c, the arguments after the script text become sys.argv[1:], which is where the
        // script reads its ports.
        for (const std::uint16_t port : ports) {
            argv.push_back(std::to_string(port));
        }
        return process.Spawn(argv, "/tmp", "/dev/null");
    };
    std::string error;
    ASSERT_TRUE(process.StartOnFreshPorts(2, 10000, launch, error)) << error;
    // Exactly two attempts: the first turned down, the second accepted. It has to be an ASSERT
    // because tried[1] is read below.
    ASSERT_EQ(tried.size(), 2u);
    EXPECT_EQ(std::count(tried[1].begin(), tried[1].end(), otherProgram.Port()), 0);
    // With a wait of 0 the ports must be listening already, so StartOnFreshPorts may not return
    // before they are.
    EXPECT_TRUE(process.WaitUntilListening(tried[1], 0, error)) << error;
}

} // namespace
} // namespace ombrel
