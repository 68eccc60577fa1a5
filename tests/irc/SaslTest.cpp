// SASL login during the registration against the scripted server: the AUTHENTICATE exchange of PLAIN
// and EXTERNAL, CAP END only once it is over, and a refused login that goes on or disconnects as set.
#include "irc/ZavAVE.h"
#include "support/FakeIrcServer.h"
#include "text/CodePages.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace ombrel {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using testing::FakeIrcServer;

// The test plays both sides in turn: it sends a line as the server, pumps the main thread until
// the engine has received it, then reads the engine's answer from the server's side.
class SaslTest : public ::testing::Test {
protected:
    SaslTest()
    {
        Engine.Host = u"127.0.0.1";
        Engine.Port = Server.Port();
        Engine.Nick = "me";
        Engine.UserName = "user";
        Engine.RealName = u"real";
        Engine.CodePages().Add(cpUTF8);
        // Pump() measures its progress by this count, so a test that replaces this handler must
        // keep counting.
        Engine.OnReceive = [this](TIRCSend*, const WideString&) { ++Received; };
        Engine.OnSaslResult = [this](TIRCSend*, bool success, const WideString& text) {
            Results.push_back((success ? "ok " : "failed ") + WideToUtf8(text));
        };
        Engine.OnDisconnect = [this](TIRCSend* sender) {
            Ended = "disconnect " + std::to_string(sender->DisconnectCode) + " " + WideToUtf8(sender->DisconnectReason);
        };
    }

    // The handlers capture this, so the link has to be down while the members still exist. Closing
    // the server ends the connection even if QUIT went unanswered; the pump then waits up to 5 s
    // for the engine to notice, and the main thread is shut down last because the pump needs it.
    ~SaslTest() override
    {
        if (Engine.Connected()) {
            Engine.Quit(u"");
        }
        Server.Close();
        Main->PumpUntil([this] { return !Engine.Connected(); }, 5s);
        Main->Shutdown();
    }

    // Registers up to the server's offer of SASL and its ACK; the engine's first AUTHENTICATE is read.
    void NegotiateUpToAuthenticate(const std::string& mechanism)
    {
        bool registering = false;
        Engine.OnConnect = [&](TIRCSend*) { registering = true; };
        Engine.Connect();
        ASSERT_TRUE(Server.Accept());
        ASSERT_TRUE(Main->PumpUntil([&] { return registering; }, 5s));
        ASSERT_TRUE(Server.Expect("CAP LS 302")) << Server.LastMismatch();
        ASSERT_TRUE(Server.Expect("NICK me"));
        // This reads the line after NICK without checking its content; it must be taken, or the
        // next Expect would meet it instead of CAP REQ.
        ASSERT_TRUE(Server.ReadLine().has_value());
        // The offer has sasl first and with a value. The request names the capabilities without
        // values and in another order, which the Expect below fixes.
        Server.Send(":irc.test CAP * LS :sasl=PLAIN,EXTERNAL multi-prefix");
        Pump(1);
        ASSERT_TRUE(Server.Expect("CAP REQ :multi-prefix sasl")) << Server.LastMismatch();
        Server.Send(":irc.test CAP * ACK :multi-prefix sasl");
        Pump(1);
        ASSERT_TRUE(Server.Expect("AUTHENTICATE " + mechanism)) << Server.LastMismatch();
        // With this "+" the server asks for the credentials, so the next line a test reads is the
        // engine's payload.
        Server.Send("AUTHENTICATE +");
        Pump(1);
    }

    void Pump(int lines)
    {
        // The target counts from the lines received so far: after the three of the negotiation,
        // Pump(2) waits for five. Each line sent therefore needs its share in a Pump, or a late
        // one would satisfy the next call too early.
        const int target = Received + lines;
        ASSERT_TRUE(Main->PumpUntil([&] { return Received >= target; }, 5s));
    }

    // Members are destroyed in reverse order, so Engine goes before the server and the main thread
    // it works with.
    std::shared_ptr<TTestMainThread> Main = std::make_shared<TTestMainThread>();
    FakeIrcServer Server;
    TIRCSend Engine{Main};
    int Received = 0;
    std::vector<std::string> Results;
    std::string Ended;
};

TEST_F(SaslTest, PlainSendsAccountAndPasswordThenEndsTheNegotiation)
{
    // The last field decides what a refused login does: false goes on without login, true
    // disconnects.
    Engine.Sasl = {"PLAIN", u"taro", u"秘密", false};
    std::vector<std::string> serverMessages;
    Engine.OnServerMessage = [&](TIRCSend*, int code, const WideString& text) {
        serverMessages.push_back(std::to_string(code) + " " + WideToUtf8(text));
    };
    // A failed ASSERT inside the helper returns from the helper alone; this wrapper makes it end
    // the test as well.
    ASSERT_NO_FATAL_FAILURE(NegotiateUpToAuthenticate("PLAIN"));
    // base64 of "taro\0taro\0秘密"
    EXPECT_TRUE(Server.Expect("AUTHENTICATE dGFybwB0YXJvAOenmOWvhg==")) << Server.LastMismatch();
    Server.Send(":irc.test 900 me me!user@host taro :You are now logged in as taro");
    Server.Send(":irc.test 903 me :SASL authentication successful");
    // Both numerics are taken before CAP END is looked for. 900 reaches OnServerMessage as
    // ordinary text, while 903 goes to OnSaslResult alone, so each list below has one entry.
    Pump(2);
    EXPECT_TRUE(Server.Expect("CAP END")) << Server.LastMismatch();
    EXPECT_THAT(Results, ElementsAre("ok SASL authentication successful"));
    EXPECT_THAT(serverMessages, ElementsAre("900 You are now logged in as taro"));
    EXPECT_TRUE(Engine.Caps().Enabled("multi-prefix"));
}

TEST_F(SaslTest, LongPayloadGoesInPiecesOf400WithAClosingPlus)
{
    // 3 + 1 + 3 + 1 + 292 bytes encode to exactly 400 characters.
    Engine.Sasl = {"PLAIN", u"abc", WideString(292, u'p'), false};
    ASSERT_NO_FATAL_FAILURE(NegotiateUpToAuthenticate("PLAIN"));
    const std::optional<std::string> piece = Server.ReadLine();
    ASSERT_TRUE(piece.has_value());
    // A piece of exactly 400 characters means that more follows, so although 300 bytes fill it
    // without a remainder, a lone "+" has to close the payload.
    EXPECT_EQ(piece->size(), std::string("AUTHENTICATE ").size() + 400);
    EXPECT_TRUE(Server.Expect("AUTHENTICATE +")) << Server.LastMismatch();
}

TEST_F(SaslTest, ExternalAnswersWithAnEmptyResponse)
{
    // EXTERNAL takes the identity from outside the exchange, so account and password stay empty,
    // and an empty response is written as "+".
    Engine.Sasl = {"EXTERNAL", u"", u"", false};
    ASSERT_NO_FATAL_FAILURE(NegotiateUpToAuthenticate("EXTERNAL"));
    EXPECT_TRUE(Server.Expect("AUTHENTICATE +")) << Server.LastMismatch();
}

TEST_F(SaslTest, RefusedLoginGoesOnWithoutLoginWhenSoSet)
{
    Engine.Sasl = {"PLAIN", u"taro", u"wrong", false};
    ASSERT_NO_FATAL_FAILURE(NegotiateUpToAuthenticate("PLAIN"));
    // Takes the payload off the stream unchecked; the refusal is what matters here.
    ASSERT_TRUE(Server.ReadLine().has_value());
    Server.Send(":irc.test 904 me :SASL authentication failed");
    Pump(1);
    // The negotiation has to be closed after a refusal too, since the server holds back the
    // registration until CAP END.
    EXPECT_TRUE(Server.Expect("CAP END")) << Server.LastMismatch();
    EXPECT_THAT(Results, ElementsAre("failed SASL authentication failed"));
    EXPECT_TRUE(Engine.Connected());
}

TEST_F(SaslTest, RefusedLoginDisconnectsWithTheServersReasonWhenSoSet)
{
    // Differs from the test before only in the last field, so the QUIT in place of CAP END comes
    // from that setting.
    Engine.Sasl = {"PLAIN", u"taro", u"wrong", true};
    ASSERT_NO_FATAL_FAILURE(NegotiateUpToAuthenticate("PLAIN"));
    ASSERT_TRUE(Server.ReadLine().has_value());
    Server.Send(":irc.test 904 me :SASL authentication failed");
    Pump(1);
    EXPECT_TRUE(Server.Expect("QUIT")) << Server.LastMismatch();
    ASSERT_TRUE(Main->PumpUntil([&] { return !Engine.Connected(); }, 5s));
    // The reason given to the user is the text of the 904 itself, together with the code
    // dcSaslFailed.
    EXPECT_EQ(Ended, "disconnect " + std::to_string(dcSaslFailed) + " SASL authentication failed");
}

} // namespace
} // namespace ombrel
