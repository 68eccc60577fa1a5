// Outgoing commands: exact letter case, code page per destination, and the one gate to the socket.
#include "irc/ZavAVE.h"
#include "support/CaseName.h"
#include "support/EngineHarness.h"
#include "text/CodePages.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace ombrel {
namespace {

using ::testing::ElementsAre;
using testing::TEngineHarness;

// With several code pages the encoding of a channel name is uncertain: the first page is tried and
// the channel is marked rjProbeCodePage. With a single page there is nothing to probe.
TEST(JoinTest, ProbesOnlyWithSeveralCodePages)
{
    TEngineHarness both{{cpJIS, cpUTF8}};
    both.Engine->Join(u"#日本", 0, u"");
    EXPECT_THAT(both.Sent(), ElementsAre("JOIN " + EncodeText(cpJIS, u"#日本")));
    EXPECT_EQ(both.Engine->Channels()->Find(u"#日本")->RejoinState, rjProbeCodePage);

    TEngineHarness utf8{{cpUTF8}};
    utf8.Engine->Join(u"#日本", 0, u"");
    utf8.Engine->Join(u"#abc", cpJIS, u"k1");
    // cpASCII does not count as a choice, so it leaves the JIS picked by the line before in place.
    utf8.Engine->Join(u"#abc", cpASCII, u"");
    EXPECT_THAT(utf8.Sent(), ElementsAre("JOIN " + EncodeUTF8(u"#日本"), "JOIN #abc k1", "JOIN #abc"));
    // Only the explicitly chosen code page leaves a channel behind, to keep it through the JOIN echo.
    ASSERT_EQ(utf8.Engine->Channels()->Count(), 1);
    EXPECT_EQ(utf8.Engine->Channels()->Find(u"#abc")->AsciiCode, cpJIS);
    EXPECT_EQ(utf8.Engine->Channels()->Find(u"#abc")->RejoinState, rjNone);
}

// JIS comes first in the list and so serves as the default for destinations whose code page is not
// known yet.
class CommandsTest : public ::testing::Test {
protected:
    TIRCSend& Engine() { return *Harness.Engine; }
    TEngineHarness Harness{{cpJIS, cpUTF8}};
};

TEST_F(CommandsTest, EngineOperationsUseTheirLetterCaseAndDefaultCodePage)
{
    Engine().PrivMsg(u"#c", u"日本");
    Engine().Notice(u"bob", u"x");
    Engine().SetNick("newnick");
    // While connected, SetNick just asks the server; the stored nick does not change with the
    // request.
    EXPECT_EQ(Engine().Nick, "me");
    Engine().Quit(u"bye");
    EXPECT_THAT(Harness.Sent(),
                ElementsAre("Privmsg #c :" + EncodeText(cpJIS, u"日本"), "Notice bob :x", "NICK newnick", "QUIT :bye"));
    // Quit records its code and reason at once, before the link has ended.
    EXPECT_EQ(Engine().DisconnectCode, dcQuitSent);
    EXPECT_EQ(Engine().DisconnectReason, u"bye");
}

TEST_F(CommandsTest, DestinationsSendInTheirOwnCodePage)
{
    // Each of these lines teaches the engine the code page of its channel or sender; sjis even
    // uses one that is not configured.
    Harness.Feed(":me!u@h JOIN " + EncodeUTF8(u"#ユニ"));
    Harness.Feed(":bob!b@h PRIVMSG me :" + EncodeUTF8(u"やあ"));
    Harness.Feed(":sjis!s@h PRIVMSG me :" + EncodePlatform(u"やあ", cpShiftJIS));
    // Throws away anything sent so far, so the check below sees the three messages alone.
    Harness.Sent();
    Engine().Channels()->Find(u"#ユニ")->PrivMsg(u"こんにちは ");
    Engine().Users()->FindItem("bob")->Notice(u"元気");
    Engine().Users()->FindItem("sjis")->Action(u"手を振る");
    // The blank at the end of the channel message is trimmed. The \x01 is a literal of its own
    // because the A of ACTION would be read as a hex digit.
    EXPECT_THAT(Harness.Sent(),
                ElementsAre("Privmsg " + EncodeUTF8(u"#ユニ :こんにちは"), "Notice bob :" + EncodeUTF8(u"元気"),
                            "Privmsg sjis :" + EncodePlatform(u"\x01"
                                                              u"ACTION 手を振る\x01",
                                                              cpShiftJIS)));
}

TEST_F(CommandsTest, MacroCommandLines)
{
    Harness.Feed(":me!u@h JOIN #c");
    Harness.Feed(":bob!b@h PRIVMSG me :" + EncodeUTF8(u"やあ"));
    Harness.Sent();
    std::vector<std::string> echoed;
    Engine().OnPrivMsg = [&](TIRCSend*, TIRCUser*, TIRCChannel* channel, const WideString& text) {
        echoed.push_back((channel ? "channel " : "private ") + WideToUtf8(text));
    };
    // The second argument asks for an echo through OnPrivMsg. A message to oneself and one without
    // text send nothing. TOPIC goes out in Shift JIS, while messages use their destination's page:
    // JIS for #c and UTF-8 for bob. An unknown nick still gets its message, echoed as private.
    Engine().SendCommand(u"TOPIC #c ダメ text", false);
    Engine().SendCommand(u"PRIVMSG me :to myself", true);
    Engine().SendCommand(u"PRIVMSG #c", true);
    Engine().SendCommand(u"privmsg #c :日本", true);
    Engine().SendCommand(u"NOTICE bob :元気", false);
    Engine().SendCommand(u"PRIVMSG nobody :x", true);
    EXPECT_THAT(Harness.Sent(), ElementsAre("TOPIC #c " + EncodePlatform(u"ダメ text", cpShiftJIS),
                                            "Privmsg #c :" + EncodeText(cpJIS, u"日本"),
                                            "Notice bob :" + EncodeUTF8(u"元気"), "Privmsg nobody :x"));
    EXPECT_THAT(echoed, ElementsAre("channel 日本", "private x"));
}

struct TSmuggleCase {
    const char* Name;
    std::string Line;
    std::string Written;
};

void PrintTo(const TSmuggleCase& c, std::ostream* os)
{
    *os << c.Name;
}

class SendLineTest : public CommandsTest, public ::testing::WithParamInterface<TSmuggleCase> {};

TEST_P(SendLineTest, NeverWritesACrLfOrNulInsideALine)
{
    Engine().SendLine(GetParam().Line);
    // Compares the raw bytes on the link, so the CR LF that ends the line is checked too.
    EXPECT_EQ(Harness.Link->Written, GetParam().Written);
}

// The line is cut at its first break and the rest is dropped, not sent as a second line. A break
// at the very start leaves an empty line, which is still terminated.
INSTANTIATE_TEST_SUITE_P(Lines, SendLineTest,
                         ::testing::Values(TSmuggleCase{"Plain", "PRIVMSG #c :plain", "PRIVMSG #c :plain\r\n"},
                                           TSmuggleCase{"CrLf", "PRIVMSG #c :a\r\nQUIT", "PRIVMSG #c :a\r\n"},
                                           TSmuggleCase{"LoneLf", "PRIVMSG #c :a\nQUIT", "PRIVMSG #c :a\r\n"},
                                           TSmuggleCase{"LoneCr", "PRIVMSG #c :a\rQUIT", "PRIVMSG #c :a\r\n"},
                                           TSmuggleCase{"Nul", std::string("PRIVMSG #c :a\0QUIT", 17),
                                                        "PRIVMSG #c :a\r\n"},
                                           TSmuggleCase{"BreakFirst", "\nQUIT", "\r\n"}),
                         testing::TCaseName());

TEST_F(CommandsTest, TypedTextWithLineBreaksStaysOneCommand)
{
    Harness.Feed(":me!u@h JOIN #c");
    Harness.Sent();
    // Text from both routes, a channel's own method and a typed command line, must be cut before
    // it reaches the socket.
    Engine().Channels()->Find(u"#c")->PrivMsg(u"hello\r\nKICK #c bob");
    Engine().SendCommand(u"NOTICE #c :a\nQUIT :x", false);
    EXPECT_THAT(Harness.Sent(), ElementsAre("Privmsg #c :hello", "Notice #c :a"));
}

TEST(OfflineTest, OperationsDoNothingWhileDisconnected)
{
    auto main = std::make_shared<TTestMainThread>();
    TIRCSend engine(main);
    // Without a link the nick is stored directly, unlike the connected case, where it stays until
    // the server has been asked. Quit then leaves no disconnect code behind.
    engine.SetNick("stored");
    engine.Quit(u"bye");
    engine.Join(u"#c", 0, u"");
    engine.SendCommand(u"PRIVMSG #c :x", true);
    engine.DispatchLine("PING :x");
    EXPECT_EQ(engine.Nick, "stored");
    EXPECT_EQ(engine.DisconnectCode, dcNone);
    EXPECT_FALSE(engine.Connected());
    // No code page was added to this engine, so the default falls back to UTF-8.
    EXPECT_EQ(engine.DefaultCodePage(), cpUTF8);
    EXPECT_EQ(engine.Port, 6667);
    EXPECT_EQ(engine.ClientInfo, u"Ping,Version,Time,ClientInfo,Finger,UserInfo");
}

} // namespace
} // namespace ombrel
