/*
 * Checks how outgoing chat text is cut to fit a 512-byte IRC line and which code page each
 * destination gets. The first tests call SplitToFit and MessageRoom directly; the later ones feed
 * server lines to a harness engine, send text through it and check the bytes written. Feeding
 * comes first, because the engine learns its own prefix, its users and their code pages from those
 * lines. Sent() hands over the lines written since the last call, so a bare call discards what the
 * feeding caused.
 */
#include "irc/ZavAVESplit.h"
#include "support/EngineHarness.h"
#include "text/CodePages.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace ombrel {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using testing::TEngineHarness;

std::vector<std::string> Utf8Pieces(const std::vector<WideString>& pieces)
{
    std::vector<std::string> out;
    for (const WideString& piece : pieces)
        out.push_back(WideToUtf8(piece));
    return out;
}

// Room counts bytes encoded in CodePage, while Text and Pieces are UTF-8 whatever the code page.
struct TSplitCase {
    const char* Name;
    int CodePage;
    const char* Text; // UTF-8
    std::size_t Room;
    std::vector<std::string> Pieces;
};

TEST(SplitToFit, CutsBetweenCharactersPreferringSpacesAndFullStops)
{
    // In UTF-8 each kana takes 3 bytes, so room 7 holds two (6) and not three (9). In JIS a
    // Japanese run adds 3 bytes of escape on either side: three characters need 3+6+3 = 12, and
    // "abc日" needs 3+3+2+3 = 11, too much for room 10.
    const TSplitCase cases[] = {
        {"fits", cpUTF8, "hello world", 11, {"hello world"}},
        {"empty", cpUTF8, "", 10, {}},
        {"at a space, which is dropped", cpUTF8, "aaaa bbbb cccc", 10, {"aaaa bbbb", "cccc"}},
        {"UTF-8 never inside a character", cpUTF8, "あいうえお", 7, {"あい", "うえ", "お"}},
        {"surrogate pairs stay whole", cpUTF8, "😀😀😀", 9, {"😀😀", "😀"}},
        {"after an ideographic full stop",
         cpUTF8,
         "あいうえおかきくけ。こさしすせそ",
         36,
         {"あいうえおかきくけ。", "こさしすせそ"}},
        {"a far space is not taken", cpUTF8, "a bbbbbbbbbbbbbbbbbbb", 12, {"a bbbbbbbbbb", "bbbbbbbbb"}},
        {"JIS pieces carry their own escapes", cpJIS, "日本語日本語", 12, {"日本語", "日本語"}},
        {"JIS mixed text", cpJIS, "abc日本def", 10, {"abc", "日本", "def"}},
        {"a character longer than the room goes alone", cpUTF8, "😀a", 2, {"😀", "a"}},
        {"no room at all still sends whole characters", cpUTF8, "😀あ", 0, {"😀", "あ"}},
    };
    for (const auto& c : cases) {
        const std::vector<WideString> pieces = SplitToFit(Utf8ToWide(c.Text), c.CodePage, c.Room);
        EXPECT_THAT(Utf8Pieces(pieces), ElementsAreArray(c.Pieces)) << c.Name;
    }
}

TEST(SplitToFit, EveryPieceFitsAndTheTextComesBack)
{
    WideString text;
    for (int i = 0; i < 120; ++i)
        text += u"髙橋さんと山﨑さんのｶﾀｶﾅ①② 😀。";
    for (int codePage : {cpJIS, cpUTF8}) {
        const std::vector<WideString> pieces = SplitToFit(text, codePage, 400);
        ASSERT_GT(pieces.size(), 5u);
        WideString joined;
        for (const WideString& piece : pieces) {
            // The limit is on encoded bytes, so the piece is measured as it goes on the wire, JIS
            // escapes included.
            EXPECT_LE(WireBytes(piece, codePage).size(), 400u);
            joined += piece;
        }
        // Only the spaces at the cuts are gone.
        WideString withoutSpaces = text;
        // A joined text can't show which spaces were dropped at cuts, so both sides are compared
        // without spaces.
        std::erase(withoutSpaces, u' ');
        std::erase(joined, u' ');
        EXPECT_EQ(joined, withoutSpaces) << codePage;
    }
}

TEST(MessageRoom, CountsPrefixHeadTailAndLineEnd)
{
    EXPECT_EQ(MessageRoom(u"Privmsg #c :", u"", cpUTF8, 100), 512u - 100 - 12 - 2);
    // The literal is broken after \x01 because a hex escape takes in following hex digits, and A
    // and C are such digits. The head is 20 bytes and the tail 1, leaving 469.
    EXPECT_EQ(MessageRoom(u"Privmsg #c :\x01"
                          u"ACTION ",
                          u"\x01", cpUTF8, 20),
              512u - 20 - 20 - 1 - 2);
    // The head is measured as encoded: the two Japanese characters take 4 bytes plus 3 for each
    // escape, making 21 in all and leaving 489.
    EXPECT_EQ(MessageRoom(u"Privmsg #日本 :", u"", cpJIS, 0), 512u - (9 + 3 + 4 + 3 + 2) - 2);
    // A prefix longer than the line must give 0, where plain unsigned subtraction would wrap to a
    // huge room.
    EXPECT_EQ(MessageRoom(u"Privmsg #c :", u"", cpUTF8, 600), 0u);
}

class LongMessageTest : public ::testing::Test {
protected:
    TIRCSend& Engine() { return *Harness.Engine; }
    TEngineHarness Harness{{cpJIS, cpUTF8}};

    // The count is in UTF-16 units. The sample has no surrogate pairs, so cutting at any length
    // leaves whole characters.
    static WideString JapaneseText(std::size_t characters)
    {
        const std::u16string_view sample = u"吾輩は猫である。名前はまだ無い。どこで生れたかとんと見当がつかぬ。";
        WideString text;
        while (text.size() < characters)
            text += sample;
        return text.substr(0, characters);
    }
    // The texts of the messages sent, decoded, each checked against the limit with the given prefix.
    std::vector<WideString> SentTexts(std::string_view head, std::size_t prefixLength, int codePage)
    {
        std::vector<WideString> texts;
        for (const std::string& line : Harness.Sent()) {
            // The line is checked as others receive it: the server's prefix goes in front, and 2
            // bytes are added for the line end.
            EXPECT_LE(prefixLength + line.size() + 2, MaxIRCLine) << line;
            EXPECT_TRUE(line.starts_with(head)) << line;
            const std::string body = line.substr(head.size());
            texts.push_back(codePage == cpUTF8 ? Utf8ToWide(body) : DecodeText(codePage, body));
        }
        return texts;
    }
    static WideString Joined(const std::vector<WideString>& texts)
    {
        WideString all;
        for (const WideString& text : texts)
            all += text;
        return all;
    }
};

// The 43-byte prefix and 12-byte head leave 455 bytes. Less 6 for JIS escapes, that holds 224
// characters, so 700 need at least four lines.
TEST_F(LongMessageTest, ChannelLinesFitWithTheOwnPrefixAsSeenInTheJoinEcho)
{
    Harness.Feed(":me!someuser@a-rather-long-host.example.jp JOIN #c");
    Harness.Sent();
    const WideString text = JapaneseText(700); // about 2,000 bytes in either code page
    Engine().Channels()->Find(u"#c")->PrivMsg(text);
    const std::size_t prefix = std::string_view(":me!someuser@a-rather-long-host.example.jp ").size();
    const std::vector<WideString> texts = SentTexts("Privmsg #c :", prefix, cpJIS);
    EXPECT_GE(texts.size(), 4u);
    EXPECT_EQ(Joined(texts), text);
    // Each piece ends at a full stop when one is near.
    for (std::size_t i = 0; i + 1 < texts.size(); ++i)
        EXPECT_TRUE(texts[i].ends_with(u'\u3002')) << WideToUtf8(texts[i]);
}

// The steps share one engine, so each address must replace the one before. The prefix goes from 12
// to 90 and back to 24 bytes, covering both growth and shrinkage.
TEST_F(LongMessageTest, TheLatestOwnAddressCounts)
{
    const std::string longHost(80, 'h');
    const struct {
        const char* Name;
        std::string Line;
        std::size_t Prefix;
    } steps[] = {
        {"first seen writing", ":me!u@short PRIVMSG #c :hi", std::string_view(":me!u@short ").size()},
        {"a JOIN echo with a new host", ":me!user@" + longHost + " JOIN #c", 4 + 2 + 4 + longHost.size()},
        {"a WHOIS of us", ":irc.test 311 me me whoisuser w.example * :Real", 4 + 2 + 9 + 9},
    };
    for (const auto& step : steps) {
        Harness.Feed(step.Line);
        Harness.Sent();
        Engine().PrivMsg(u"#c", JapaneseText(400));
        // With the 12-byte prefix, lines cut to the 100-byte allowance would reach at most 424
        // bytes when relayed, well short of the 505 required below.
        std::size_t longest = 0;
        for (const std::string& line : Harness.Sent()) {
            EXPECT_LE(step.Prefix + line.size() + 2, MaxIRCLine) << step.Name;
            longest = std::max(longest, line.size());
        }
        // The pieces are as long as that prefix allows, not cut to the 100-byte allowance.
        EXPECT_GT(step.Prefix + longest + 2, MaxIRCLine - 8) << step.Name;
    }
}

// No line showing our own address has been fed, so the split has to reserve the fixed allowance
// instead of a measured prefix.
TEST_F(LongMessageTest, UnknownPrefixLeavesAHundredBytes)
{
    Engine().PrivMsg(u"#nowhere", JapaneseText(400));
    const std::vector<WideString> texts = SentTexts("Privmsg #nowhere :", UnknownRelayPrefixLength, cpJIS);
    EXPECT_EQ(Joined(texts), JapaneseText(400));
}

// Each line is a separate CTCP message to its receiver, so every piece needs both the opening
// ACTION and the closing \x01, and both reduce the room for text.
TEST_F(LongMessageTest, ActionsAndNoticesKeepTheirFramingInEveryPiece)
{
    Harness.Feed(":me!u@h JOIN " + EncodeUTF8(u"#ユニ"));
    Harness.Sent();
    TIRCChannel* channel = Engine().Channels()->Find(u"#ユニ");
    const WideString text = JapaneseText(500) + u" 😀";
    channel->Action(text);
    const std::string head = "Privmsg " + EncodeUTF8(u"#ユニ") + " :\x01" + "ACTION ";
    std::vector<WideString> texts = SentTexts(head, 8, cpUTF8);
    ASSERT_GE(texts.size(), 3u);
    for (WideString& piece : texts) {
        ASSERT_TRUE(piece.ends_with(u'\x01'));
        piece.pop_back();
    }
    EXPECT_EQ(Joined(texts), text); // cut at full stops, so no space is dropped
    channel->Notice(JapaneseText(500));
    EXPECT_EQ(Joined(SentTexts("Notice " + EncodeUTF8(u"#ユニ") + " :", 8, cpUTF8)), JapaneseText(500));
}

// A typed command goes through the same split. The handler must get the text of each line in
// sending order, not the whole text once.
TEST_F(LongMessageTest, MacroLinesAreEchoedPieceByPiece)
{
    Harness.Feed(":me!u@h JOIN #c");
    Harness.Sent();
    std::vector<WideString> echoed;
    Engine().OnPrivMsg = [&](TIRCSend*, TIRCUser*, TIRCChannel*, const WideString& text) { echoed.push_back(text); };
    Engine().SendCommand(u"PRIVMSG #c :" + JapaneseText(600), true);
    const std::vector<WideString> texts = SentTexts("Privmsg #c :", 8, cpJIS);
    EXPECT_GE(texts.size(), 3u);
    EXPECT_EQ(echoed, texts);
}

// A reply of 600 characters is longer than an IRC line, yet it must go out as one. Feeding a
// message from bob first puts him in the user list.
TEST_F(LongMessageTest, CtcpTextStaysWhole)
{
    Harness.Feed(":bob!b@h PRIVMSG me :hi");
    Harness.Sent();
    Engine().Users()->FindItem("bob")->CTCPReply(u"VERSION", WideString(600, u'v'));
    EXPECT_EQ(Harness.Sent().size(), 1u);
}

// --- code page per destination -------------------------------------------------------------------

struct TJoinCodePageCase {
    const char* Name;
    int Chosen;
    const char* Echo;
    int Kept;
};

// An ASCII channel name looks the same in either code page, so its echo must not overwrite a
// choice made at Join. With 0 or US-ASCII there is no choice to keep, and the channel gets JIS.
TEST(JoinCodePage, AChosenCodePageSurvivesThePlainAsciiEcho)
{
    const TJoinCodePageCase cases[] = {
        {"UTF-8 chosen", cpUTF8, ":me!u@h JOIN #abc", cpUTF8},
        {"JIS chosen", cpJIS, ":me!u@h JOIN #abc", cpJIS},
        {"automatic", 0, ":me!u@h JOIN #abc", cpJIS},
        {"US-ASCII chooses nothing", cpASCII, ":me!u@h JOIN #abc", cpJIS},
    };
    for (const auto& c : cases) {
        TEngineHarness harness{{cpJIS, cpUTF8}};
        harness.Engine->Join(u"#abc", c.Chosen, u"");
        harness.Feed(c.Echo);
        TIRCChannel* channel = harness.Engine->Channels()->Find(u"#abc");
        ASSERT_NE(channel, nullptr) << c.Name;
        EXPECT_TRUE(channel->Connected()) << c.Name;
        EXPECT_EQ(channel->AsciiCode, c.Kept) << c.Name;
        harness.Sent();
        channel->PrivMsg(u"😀");
        // JIS has no emoji and sends a question mark, so the sent bytes show that the kept code
        // page is really used.
        const std::string expected = c.Kept == cpUTF8 ? EncodeUTF8(u"😀") : "?";
        EXPECT_THAT(harness.Sent(), ElementsAre("Privmsg #abc :" + expected)) << c.Name;
    }
}

struct TPrivateCase {
    const char* Name;
    std::string Learned; // the bytes the user wrote
    const char16_t* Reply;
    int SentIn;
};

TEST(PrivateCodePage, AReplyGoesInTheLearnedCodePageOnlyWhenItCarriesTheText)
{
    // A question mark in the encoded reply doesn't prove a loss: 本当? contains one itself and must
    // stay in JIS. Only a reply with characters the learned code page lacks, such as Hangul in
    // Shift_JIS, switches to UTF-8.
    const TPrivateCase cases[] = {
        {"JIS carries Japanese", EncodeText(cpJIS, u"やあ"), u"こんにちは ｶﾀｶﾅ", cpJIS},
        {"JIS cannot carry an emoji", EncodeText(cpJIS, u"やあ"), u"やあ😀", cpUTF8},
        {"Shift_JIS cannot carry Hangul", EncodePlatform(u"やあ", cpShiftJIS), u"한국어", cpUTF8},
        {"Shift_JIS carries Japanese", EncodePlatform(u"やあ", cpShiftJIS), u"日本", cpShiftJIS},
        {"a question mark is no loss", EncodeText(cpJIS, u"やあ"), u"本当?", cpJIS},
        {"UTF-8 writer", EncodeUTF8(u"やあ"), u"한국어", cpUTF8},
    };
    for (const auto& c : cases) {
        TEngineHarness harness{{cpJIS, cpUTF8}};
        harness.Feed(":bob!b@h PRIVMSG me :" + c.Learned);
        harness.Sent();
        harness.Engine->Users()->FindItem("bob")->PrivMsg(c.Reply);
        const std::string text = c.SentIn == cpUTF8 ? EncodeUTF8(c.Reply) : EncodeText(c.SentIn, c.Reply);
        EXPECT_THAT(harness.Sent(), ElementsAre("Privmsg bob :" + text)) << c.Name;
    }
}

} // namespace
} // namespace ombrel
