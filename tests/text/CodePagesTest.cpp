/*
 * Tests the conversion between Unicode and the Japanese, Latin and Unicode code pages, the
 * detection of a line's code page, and the decoding of received lines that joins the two. Expected
 * bytes come from three sources: tables of hand-written cases, arithmetic on JIS rows and cells,
 * and iconv as a second decoder. Wide sweeps cover whole code ranges, and the small tables pin
 * down malformed input and fallbacks. The host code page is shared state: the tests expect it to
 * be Shift_JIS, and the one that changes it sets it back.
 */
#include "text/CodePages.h"

#include "text/CodePageDetect.h"
#include "text/HostConverter.h"

#include <gtest/gtest.h>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace ombrel {
namespace {

// Takes ints so that values from 0x80 up and character literals can be mixed in one list. Zero
// bytes are kept: {'A', 0, 'B', 0} gives a string of length 4, which a plain C string literal
// would cut at the first zero.
std::string Bytes(std::initializer_list<int> values)
{
    std::string out;
    for (int v : values)
        out.push_back(static_cast<char>(v));
    return out;
}

// One two-byte character as a complete JIS line: ESC $ B switches to two-byte mode, ESC ( B goes
// back to ASCII. JISPair(0x24, 0x22) is hiragana a, U+3042.
std::string JISPair(int j1, int j2)
{
    return Bytes({0x1B, '$', 'B', j1, j2, 0x1B, '(', 'B'});
}

struct TDecodeCase {
    const char* Name;
    std::string Jis;
    std::u16string Text;
};

TEST(JISDecode, EscapesModesAndLineEnds)
{
    // A line break returns the decoder to ASCII, so the pair 0x24 0x22 after CR LF reads as the
    // two characters $ and ". A space inside two-byte mode is copied without leaving the mode, and
    // the next pair is still a kana. A lone last byte and an unfinished or unknown escape come
    // through as they are.
    const TDecodeCase cases[] = {
        {"hiragana a", Bytes({0x1B, 0x24, 0x42, 0x24, 0x22, 0x1B, 0x28, 0x42}), u"\u3042"},
        {"lower-case final", Bytes({0x1B, 0x24, 0x62, 0x24, 0x22, 0x1B, 0x28, 0x42}), u"\u3042"},
        {"never switched back", Bytes({0x1B, '$', 'B', 0x24, 0x22, 0x24, 0x24}), u"\u3042\u3044"},
        {"CR LF end two-byte mode", Bytes({0x1B, '$', 'B', 0x24, 0x22, '\r', '\n', 0x24, 0x22}), u"\u3042\r\n$\""},
        {"LF alone", Bytes({0x1B, '$', 'B', 0x24, 0x22, '\n', 'A'}), u"\u3042\nA"},
        {"lone final byte", Bytes({0x1B, '$', 'B', 0x24, 0x22, 0x24}), u"\u3042$"},
        {"space inside two-byte mode", Bytes({0x1B, '$', 'B', 0x24, 0x22, ' ', 0x24, 0x24}), u"\u3042 \u3044"},
        {"LF ends half-width mode", Bytes({0x1B, '(', 'I', 0x31, '\n', 0x31}), u"\uFF71\n1"},
        {"half-width katakana", Bytes({0x1B, '(', 'I', 0x31, 0x32, 0x1B, '(', 'B', 'x'}), u"\uFF71\uFF72x"},
        {"8-bit half-width katakana", Bytes({'a', 0xB1, 0xDE}), u"a\uFF71\uFF9E"},
        {"JIS Roman", Bytes({0x1B, '(', 'J', 'a', 'b'}), u"ab"},
        {"unknown escape copied", Bytes({0x1B, '[', '1', 'm', 'x'}), u"\x1B[1mx"},
        {"escape cut short", Bytes({'a', 0x1B, '$'}), u"a\x1B$"},
        {"kanji and ASCII", Bytes({'I', 0x1B, '$', 'B', 0x46, 0x7C, 0x4B, 0x5C, 0x1B, '(', 'B', '!'}),
         u"I\u65E5\u672C!"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DecodeText(cpJIS, c.Jis), c.Text) << c.Name;
}

struct TEncodeCase {
    const char* Name;
    int CodePage;
    std::u16string Text;
    std::string Bytes;
};

TEST(Encode, JapaneseCodePages)
{
    // The JIS cases expect a single two-byte run for neighbouring characters and a return to ASCII
    // at the end. Half-width U+FF71 becomes the full-width pair 0x25 0x22 in JIS, but stays the
    // byte 0xB1 in Shift_JIS and 0x8E 0xB1 in EUC-JP. A character the target lacks becomes one
    // "?", also when it takes two UTF-16 units as the emoji does. The unknown page 12345 gives the
    // host's Shift_JIS bytes.
    const TEncodeCase cases[] = {
        {"JIS", cpJIS, u"a\u3042b", Bytes({0x61, 0x1B, 0x24, 0x42, 0x24, 0x22, 0x1B, 0x28, 0x42, 0x62})},
        {"JIS ends in two-byte mode", cpJIS, u"\u3042", JISPair(0x24, 0x22)},
        {"JIS half-width becomes full-width", cpJIS, u"a\uFF71\uFF72b",
         Bytes({'a', 0x1B, '$', 'B', 0x25, 0x22, 0x25, 0x24, 0x1B, '(', 'B', 'b'})},
        {"JIS kana then half-width", cpJIS, u"\u3042\uFF71",
         Bytes({0x1B, '$', 'B', 0x24, 0x22, 0x25, 0x22, 0x1B, '(', 'B'})},
        {"JIS IBM kanji as its NEC-selected twin", cpJIS, u"\u9AD9", JISPair(0x7C, 0x62)},
        {"JIS user-defined character", cpJIS, u"a\uE000b", "a?b"},
        {"JIS emoji", cpJIS, u"a\U0001F600b", "a?b"},
        {"Shift_JIS", cpShiftJIS, u"\u3042\uFF71", Bytes({0x82, 0xA0, 0xB1})},
        {"EUC-JP", cpEUCJP, u"a\u3042\uFF71", Bytes({'a', 0xA4, 0xA2, 0x8E, 0xB1})},
        {"ASCII", cpASCII, u"abc", "abc"},
        {"Latin-1", 28591, u"caf\u00E9", Bytes({'c', 'a', 'f', 0xE9})},
        {"UTF-7", cpUTF7, u"\u3042", "+MEI-"},
        {"unknown code page uses host", 12345, u"\u3042", Bytes({0x82, 0xA0})},
        {"host default", cpHostDefault, u"\u3042", Bytes({0x82, 0xA0})},
        {"not in the code page", cpShiftJIS, u"a\u0100b", "a?b"},
        {"surrogate pair is one character", cpShiftJIS, u"a\U0001F600b", "a?b"},
        {"empty", cpJIS, u"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EncodeText(c.CodePage, c.Text), c.Bytes) << c.Name;
    EXPECT_EQ(EncodeUTF8(u"a\u3042"), "a\xE3\x81\x82");
}

// Every cell of every JIS X 0208 row: JIS -> Shift_JIS -> JIS and -> EUC-JP agree with the arithmetic,
// and the host tables read the Shift_JIS and EUC-JP forms as the same character.
TEST(JISConvert, RoundTripsEveryRowAndCell)
{
    for (int row = 1; row <= 94; ++row) {
        for (int cell = 1; cell <= 94; ++cell) {
            // JIS bytes are the row and cell numbers plus 0x20: row 4, cell 2 gives 0x24 0x22,
            // which is 0x82 0xA0 in Shift_JIS and, with the high bits set, 0xA4 0xA2 in EUC-JP.
            const int j1 = 0x20 + row;
            const int j2 = 0x20 + cell;
            const std::string jis = JISPair(j1, j2);
            const std::string sjis = JISToShiftJIS(jis);
            // Stops the test at the first wrong length, since the checks below need a real pair.
            ASSERT_EQ(sjis.size(), 2u) << row << "-" << cell;
            EXPECT_EQ(ShiftJISToJIS(sjis), jis) << row << "-" << cell;
            const std::string euc = ShiftJISToEUC(sjis);
            // Rows past 84 are empty in JIS X 0208 and vendor rows in CP932; EUC-JP cannot carry them.
            EXPECT_EQ(euc, row <= 84 ? Bytes({j1 | 0x80, j2 | 0x80}) : "?") << row << "-" << cell;
            const std::u16string fromSjis = DecodeText(cpShiftJIS, sjis);
            // Cells without a character are left out: they decode to a replacement character, at
            // times followed by the second byte as a character of its own.
            if (row <= 84 && fromSjis.size() == 1 && fromSjis != u"\uFFFD") {
                EXPECT_EQ(DecodePlatform(euc, cpEUCJP), fromSjis) << row << "-" << cell;
            }
        }
    }
}

// What a JIS line must look like: only the escapes ESC $ B and ESC ( B, two-byte runs of 0x21..0x7E pairs,
// 7-bit bytes outside them, and ASCII mode at the end. Empty when it does; the fault otherwise.
std::string JISShapeFault(std::string_view jis)
{
    // The mode at the start of a line is ASCII, and it must be ASCII again at the end, because the
    // next line is read without knowledge of this one.
    bool twoByte = false;
    for (std::size_t i = 0; i < jis.size(); ++i) {
        const auto b = static_cast<unsigned char>(jis[i]);
        if (b == 0x1B) {
            // Near the end substr returns fewer than three bytes, so an escape cut short matches
            // neither form and is reported.
            const std::string_view escape = jis.substr(i, 3);
            if (escape != "\x1B$B" && escape != "\x1B(B")
                return "unexpected escape at " + std::to_string(i);
            twoByte = escape == "\x1B$B";
            // Together with the loop's own step this passes the three bytes of the escape.
            i += 2;
        } else if (b >= 0x80) {
            return "8-bit byte at " + std::to_string(i);
        } else if (twoByte) {
            // Both bytes must lie in 0x21..0x7E, so a space, a control byte or a missing second
            // byte inside two-byte mode is a fault. The length is tested first to keep the read of
            // the second byte within the string.
            const bool pair = i + 1 < jis.size() && b >= 0x21 && b <= 0x7E &&
                              static_cast<unsigned char>(jis[i + 1]) >= 0x21 &&
                              static_cast<unsigned char>(jis[i + 1]) <= 0x7E;
            if (!pair)
                return "not a JIS pair at " + std::to_string(i);
            ++i;
        }
    }
    return twoByte ? "ends in two-byte mode" : "";
}

// The full-width letters the half-width katakana U+FF61..U+FF9F go out as.
const std::u16string kFullWidthOfHalfWidth =
    u"。「」、・ヲァィゥェォャュョッーアイウエオカキクケコサシスセソタチツテトナニヌネノ"
    u"ハヒフヘホマミムメモヤユヨラリルレロワン゛゜";

std::u16string ExpectedThroughJIS(char16_t c)
{
    // The table starts at U+FF61, so U+FF71 takes index 16, the full-width katakana a.
    if (c >= 0xFF61 && c <= 0xFF9F)
        return std::u16string(1, kFullWidthOfHalfWidth[c - 0xFF61]);
    if (c >= 0xE000 && c <= 0xF8FF)
        return u"?"; // user-defined characters have no JIS code
    return std::u16string(1, c);
}

// Every character of CP932, alone and between other text, goes out as 7-bit JIS that reads back as itself
// (or its full-width form, or "?" for a user-defined character).
TEST(JISConvert, EveryCP932CharacterGoesOutAsSevenBitJIS)
{
    // Collects each candidate code: 95 ASCII bytes, 63 half-width katakana bytes and 60 lead bytes
    // with 188 trail bytes each, 11438 in all. Unassigned ones are sorted out later by decoding
    // them.
    std::vector<std::string> codes;
    for (int b = 0x20; b <= 0x7E; ++b)
        codes.push_back(Bytes({b}));
    for (int b = 0xA1; b <= 0xDF; ++b)
        codes.push_back(Bytes({b}));
    for (int lead = 0x81; lead <= 0xFC; ++lead) {
        // Bytes 0xA1..0xDF are characters by themselves and were added above; 0xA0 starts no pair
        // either.
        if (lead >= 0xA0 && lead < 0xE0)
            continue;
        for (int trail = 0x40; trail <= 0xFC; ++trail)
            if (trail != 0x7F)
                codes.push_back(Bytes({lead, trail}));
    }
    int walked = 0;
    for (const std::string& code : codes) {
        const std::u16string text = DecodeText(cpShiftJIS, code);
        if (text.size() != 1 || text == u"\uFFFD")
            continue; // unassigned in CP932
        ++walked;
        // Some characters have two codes in CP932, so the comparison is made on the decoded
        // character and not on the code it came from.
        const std::u16string expected = ExpectedThroughJIS(text[0]);
        const std::string alone = EncodeText(cpJIS, text);
        EXPECT_EQ(JISShapeFault(alone), "") << testing::PrintToString(code);
        EXPECT_EQ(DecodeText(cpJIS, alone), expected) << testing::PrintToString(code);
        // The ASCII letter before and the kana after force the encoder to enter two-byte mode for
        // the character and to continue or switch correctly behind it.
        const std::string inText = EncodeText(cpJIS, u"a" + text + u"\u3042");
        EXPECT_EQ(JISShapeFault(inText), "") << testing::PrintToString(code);
        EXPECT_EQ(DecodeText(cpJIS, inText), u"a" + expected + u"\u3042") << testing::PrintToString(code);
    }
    EXPECT_GT(walked, 7000); // the walk really covered CP932
}

TEST(JISConvert, HalfWidthMarksCombine)
{
    // A half-width voicing mark is a character of its own, while full-width kana have it built in:
    // ka plus the mark goes out as the one letter ga. Where no such letter exists, as for a or ma,
    // or where no kana stands before it, the mark goes out as a separate full-width character.
    const struct {
        std::u16string Typed;
        std::u16string Sent;
    } cases[] = {
        {u"ｶﾞ", u"ガ"},   {u"ﾊﾟ", u"パ"},   {u"ﾎﾞ", u"ボ"},         {u"ｳﾞ", u"ヴ"},   {u"ﾄﾞ", u"ド"},
        {u"ｱﾞ", u"ア゛"}, {u"ﾏﾟ", u"マ゜"}, {u"ｶﾀｶﾅ", u"カタカナ"}, {u"ﾞｶ", u"゛カ"}, {u"ｷﾀ━(ﾟ∀ﾟ)", u"キタ━(゜∀゜)"},
    };
    for (const auto& c : cases) {
        const std::string jis = EncodeText(cpJIS, c.Typed);
        EXPECT_EQ(JISShapeFault(jis), "");
        EXPECT_EQ(DecodeText(cpJIS, jis), c.Sent) << testing::PrintToString(jis);
    }
}

TEST(JISConvert, VendorKanjiSurviveJIS)
{
    // U+9AD9 and U+FA11 live in the IBM extension rows of CP932 (lead bytes FA-FC).
    const std::u16string names = u"\u9AD9\uFA11\u2460";
    // Only the characters are compared, not the bytes: U+9AD9 has an IBM code in Shift_JIS but
    // travels in JIS as the NEC-selected pair 0x7C 0x62, and must still read back as the same
    // character.
    const std::string jis = EncodeText(cpJIS, names);
    EXPECT_EQ(DecodeText(cpJIS, jis), names);
}

TEST(JISConvert, HalfWidthAndMalformedShiftJIS)
{
    // The half-width byte 0xB1 turns into the pair 0x25 0x22 and shares one two-byte run with the
    // kana after it, without escapes in between.
    EXPECT_EQ(ShiftJISToJIS(Bytes({'a', 0xB1, 0x82, 0xA0, 'b'})),
              Bytes({'a', 0x1B, '$', 'B', 0x25, 0x22, 0x24, 0x22, 0x1B, '(', 'B', 'b'}));
    EXPECT_EQ(ShiftJISToEUC(Bytes({0xB1, 'x', 0x82, 0xA0})), Bytes({0x8E, 0xB1, 'x', 0xA4, 0xA2}));
    // Vendor kanji (NEC-selected ED 40, IBM FB FC) and user-defined F0 40 have no EUC-JP pair of their own.
    EXPECT_EQ(ShiftJISToEUC(Bytes({0xED, 0x40, 0xFB, 0xFC, 0xF0, 0x40, 0x87, 0x40})),
              Bytes({'?', '?', '?', 0xAD, 0xA1}));
    // A lead byte without a trail byte is not read past the input; JIS carries no 8-bit byte for it.
    EXPECT_EQ(ShiftJISToJIS(Bytes({'a', 0x82})), "a?");
    // A line feed is no trail byte, so it must survive as a line feed and not be swallowed by the
    // lead byte. Here the EUC-JP conversion passes both bytes through.
    EXPECT_EQ(ShiftJISToEUC(Bytes({0x82, '\n'})), Bytes({0x82, '\n'}));
    EXPECT_EQ(JISToShiftJIS(""), "");
}

struct TLineCase {
    const char* Text; // UTF-8
};

// Everyday chat lines, short and long, with and without ASCII and half-width katakana.
const TLineCase kJapaneseLines[] = {
    {"こんにちは"},
    {"草"},
    {"うん"},
    {"了解です"},
    {"それな"},
    {"マジか"},
    {"わかった"},
    {"おつかれさまでした〜"},
    {"今日は雨だね"},
    {"明日の会議って何時から？"},
    {"OK、あとで送るね"},
    {"ワロタｗｗｗ"},
    {"ありがとう！助かりました"},
    {"URL貼っとく http://example.jp/a"},
    {"ｷﾀ━━━━(ﾟ∀ﾟ)━━━━!! 新作きた"},
    {"駅前のﾗｰﾒﾝ屋、閉店したらしい"},
    {"さっきのPRはレビュー済みです。マージお願いします"},
    {"寝る"},
    {"今から出ます"},
    {"東京は晴れ、大阪は曇り"},
    {"ｵﾊﾖｳｺﾞｻﾞｲﾏｽ"},
    {"漢字"},
    {"経済産業省"},
};

// Each line is encoded four ways and must be recognised every time. The short ones are the hard
// ones: a single kanji is only two bytes in Shift_JIS or EUC-JP, which leaves the detector little
// to go by.
TEST(Detect, JapaneseLinesInEveryEncoding)
{
    for (const auto& line : kJapaneseLines) {
        const std::u16string text = Utf8ToWide(line.Text);
        EXPECT_EQ(DetectCodePage(EncodeText(cpShiftJIS, text)), cpShiftJIS) << line.Text;
        EXPECT_EQ(DetectCodePage(EncodeText(cpEUCJP, text)), cpEUCJP) << line.Text;
        EXPECT_EQ(DetectCodePage(EncodeText(cpJIS, text)), cpJIS) << line.Text;
        EXPECT_EQ(DetectCodePage(line.Text), cpUTF8) << line.Text;
    }
}

TEST(Detect, PlainAsciiIsAlways20127)
{
    // An empty line counts as ASCII. An ESC byte alone does not make a line JIS: the colour
    // sequence with ESC [ is not a JIS escape, and the last line has the characters of the JIS
    // escapes but no ESC byte.
    const char* lines[] = {"",
                           "hello",
                           ":nick!user@host PRIVMSG #chan :hi there",
                           "\x1B[31mred\x1B[0m",
                           "tab\tand\x01"
                           "ACTION\x01",
                           "$B$\"(B without escape bytes"};
    for (const char* line : lines)
        EXPECT_EQ(DetectCodePage(line), cpASCII) << line;
}

TEST(Detect, JISEscapesDecide)
{
    // One JIS escape is enough, whatever the other bytes suggest: 0xE3 0x81 0x82 alone would be
    // UTF-8 for U+3042, but with ESC ( B behind it the line is JIS.
    const std::string lines[] = {
        Bytes({0x1B, '(', 'I', 0x31, 0x1B, '(', 'B'}),       // half-width katakana only
        Bytes({'a', 0x1B, '$', 'b', 0x24, 0x22}),            // lower-case final, never switched back
        Bytes({0x1B, '$', '@', 0x30, 0x21, 0x1B, '(', 'J'}), // JIS C 6226
        Bytes({0xB1, 0xB2, 0x1B, '$', 'B', 0x24, 0x22}),     // 8-bit katakana before the escape
        Bytes({0xE3, 0x81, 0x82, 0x1B, '(', 'B'}),           // an escape wins over UTF-8
    };
    for (const auto& line : lines)
        EXPECT_EQ(DetectCodePage(line), cpJIS) << testing::PrintToString(line);
}

TEST(Detect, NotUTF8OrJISUnlessItIs)
{
    // Holds broken or cut sequences, such as 0xE3 0x81 without its third byte, and a lone ESC at
    // the end. The pair 0xC4 0xA1 is well-formed UTF-8 for U+0121 but is also a EUC-JP pair, and
    // must not be taken for UTF-8. The test says only what the answer is not.
    const std::string lines[] = {
        Bytes({'c', 'a', 'f', 0xE9}), Bytes({'n', 'a', 0xEF, 'v', 'e'}),
        Bytes({0xDC, 'b', 'e', 'r'}), Bytes({0xC4, 0xA1}),
        Bytes({0xB1, 0xD8}),          Bytes({0x82, 0xA0, 0x1B}),
        Bytes({0xFF, 0xFE, 0x00}),    Bytes({0x80}),
        Bytes({0xE3, 0x81}),
    };
    for (const auto& line : lines) {
        const int cp = DetectCodePage(line);
        EXPECT_NE(cp, cpUTF8) << testing::PrintToString(line);
        EXPECT_NE(cp, cpJIS) << testing::PrintToString(line);
    }
}

TEST(Detect, LatinUTF8StaysUTF8)
{
    EXPECT_EQ(DetectCodePage("caf\xC3\xA9 cr\xC3\xA8me"), cpUTF8);
    // The literal is split because a hex escape takes in following hex digits: without the break,
    // the b and e of "ber" would become part of it.
    EXPECT_EQ(DetectCodePage("\xC3\x9C"
                             "ber"),
              cpUTF8);
}

struct TFallbackCase {
    const char* Name;
    std::string Bytes;
    int CodePage;
};

TEST(Detect, FallbackDetector)
{
    // A zero in the second byte of a pair points to little-endian, in the first to big-endian, and
    // zeros in both places decide nothing. Without zeros, a kana read as little-endian decides:
    // 0x42 0x30 is U+3042. Text that passes as single bytes or Shift_JIS pairs gives the Western
    // page, and broken text without kana gives big-endian.
    const TFallbackCase cases[] = {
        {"single-byte text", "plain text", cpWestern},
        {"half-width katakana", Bytes({0xB1, 0xB2, 0xB3}), cpWestern},
        {"Shift_JIS pairs", Bytes({0x82, 0xA0, 0x88, 0x9F}), cpWestern},
        {"zero at odd index", Bytes({'A', 0, 'B', 0}), cpUTF16LE},
        {"zero at even index", Bytes({0, 'A', 0, 'B'}), cpUTF16BE},
        {"zeros at both", Bytes({'A', 0, 0, 'B'}), cpWestern},
        {"kana as little-endian", Bytes({0x42, 0x30, 0xFF, 0x30}), cpUTF16LE},
        {"no kana", Bytes({0xE9, ' ', 'a', 'u'}), cpUTF16BE},
        {"odd last byte ignored", Bytes({0x42, 0x30, 0xFD}), cpUTF16LE},
        {"broken lead", Bytes({0x80, 'a'}), cpUTF16BE},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DetectFallbackCodePage(c.Bytes.data(), c.Bytes.size()), c.CodePage) << c.Name;
}

TEST(Detect, UndecidableLinesGoThroughTheFallback)
{
    // 0xE9 is a Shift_JIS lead byte: followed by a space it forms no pair, at the end of the line
    // it is merely cut off, and the fallback answers differently. The third line has only bytes
    // below 0x80, so it is ASCII before the fallback could call it UTF-16.
    EXPECT_EQ(DetectCodePage("caf\xE9 au lait"), cpUTF16BE);
    EXPECT_EQ(DetectCodePage("caf\xE9"), cpWestern);
    EXPECT_EQ(DetectCodePage(Bytes({'A', 0, 'B', 0})), cpASCII);
}

TEST(Decode, InvalidBytesBecomeReplacementCharacters)
{
    EXPECT_EQ(DecodeText(cpShiftJIS, Bytes({'a', 0x82})), u"a\uFFFD");
    // A bad byte costs only itself: 0xFD becomes one replacement character, and the b and the kana
    // after it are read normally.
    EXPECT_EQ(DecodeText(cpShiftJIS, Bytes({0xFD, 'b', 0x82, 0xA0})), u"\uFFFDb\u3042");
    EXPECT_EQ(DecodePlatform(Bytes({0xA4, 'x', 0xA4, 0xA2}), cpEUCJP), u"\uFFFDx\u3042");
    EXPECT_EQ(DecodePlatform(Bytes({'a', 0xFF, 0xE3, 0x81, 0x82}), cpUTF8), u"a\uFFFD\u3042");
    EXPECT_EQ(DecodePlatform(Bytes({'a', 0x80}), cpASCII), u"a\uFFFD");
    // Row 9, cell 1 is 0x85 0x40 in Shift_JIS. The lead byte becomes the replacement character and
    // 0x40 is read again as "@".
    EXPECT_EQ(DecodeText(cpJIS, JISPair(0x29, 0x21)), u"\uFFFD@"); // unassigned row 9: the bad lead byte only
}

// The Shift_JIS and EUC-JP tables must decode exactly as iconv does, replacement characters included.
TEST(Decode, TablesAgreeWithIconv)
{
    // The seed is fixed, so each run tests the same bytes and a failure can be repeated.
    std::mt19937 random(7);
    for (int cp : {cpShiftJIS, cpEUCJP}) {
        for (int round = 0; round < 3000; ++round) {
            // Lengths run from 1 to 12. Odd rounds use only bytes from 0x80 up, which gives many
            // multi-byte sequences; even rounds use all byte values, which breaks sequences off
            // with ASCII.
            std::string bytes(1 + random() % 12, '\0');
            for (char& c : bytes)
                c = static_cast<char>(round % 2 ? 0x80 + random() % 0x80 : random() % 0x100);
            ASSERT_EQ(host::ToWide(bytes, cp), host::IconvToWide(bytes, cp)) << cp << testing::PrintToString(bytes);
        }
    }
}

// Every two-byte sequence, and every three-byte one after EUC-JP's 0x8F, with a byte after it: the tables
// keep rows only for the bytes that start a sequence, so a row in the wrong place shows up here.
TEST(Decode, TablesAgreeWithIconvOnEverySequence)
{
    for (int cp : {cpShiftJIS, cpEUCJP}) {
        for (int code = 0; code < 0x10000; ++code) {
            // Code 0x82A0 gives the bytes 0x82 0xA0 and z. The z shows whether both decoders
            // continue at the same place after a valid or broken sequence.
            const std::string pair = {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF), 'z'};
            ASSERT_EQ(host::ToWide(pair, cp), host::IconvToWide(pair, cp)) << cp << testing::PrintToString(pair);
            // In EUC-JP 0x8F starts a three-byte sequence; in Shift_JIS it is an ordinary lead
            // byte, so there the same string tests a pair followed by other bytes.
            const std::string triple = "\x8F" + pair;
            ASSERT_EQ(host::ToWide(triple, cp), host::IconvToWide(triple, cp)) << cp << testing::PrintToString(triple);
        }
    }
}

TEST(Decode, CodePagesAndFallbacks)
{
    EXPECT_EQ(DecodePlatform(Bytes({0x82, 0xA0}), cpHostDefault), u"\u3042");
    EXPECT_EQ(DecodePlatform(Bytes({'c', 0xE9}), 1252), u"c\u00E9");
    EXPECT_EQ(DecodePlatform("+MEI-", cpUTF7), u"\u3042");
    // JIS lines carry 8-bit half-width katakana, which the general decoder takes as well.
    EXPECT_EQ(DecodePlatform(Bytes({0xB1}) + JISPair(0x24, 0x22), cpJIS), u"\uFF71\u3042");
    EXPECT_EQ(EncodePlatform(u"\uFF71\u3042", cpJIS), Bytes({0x1B, '$', 'B', 0x25, 0x22, 0x24, 0x22, 0x1B, '(', 'B'}));
    // The UTF-16 pages can be detected but not decoded: the result is an empty text, in line with
    // IsConvertible() saying no for them.
    EXPECT_EQ(DecodePlatform(Bytes({0x42, 0x30}), cpUTF16LE), u"");
    EXPECT_EQ(DecodePlatform(Bytes({0x30, 0x42}), cpUTF16BE), u"");
    EXPECT_EQ(DecodeText(12345, Bytes({0x82, 0xA0})), u"\u3042");
    EXPECT_EQ(DecodeText(cpEUCJP, Bytes({0xA4, 0xA2})), u"\u3042");
    EXPECT_EQ(DecodeText(cpShiftJIS, ""), u"");
    EXPECT_EQ(DecodePlatform("", cpUTF8), u"");
}

TEST(CodePages, IsConvertible)
{
    for (int cp : {cpHostDefault, cpShiftJIS, cpJIS, cpEUCJP, cpUTF8, cpUTF7, cpASCII, cpWestern, 28591})
        EXPECT_TRUE(IsConvertible(cp)) << cp;
    // Page 12345 is refused here although DecodeText() and EncodeText() accept it, since they fall
    // back to the host page. A yes from IsConvertible() therefore means the page itself is
    // supported.
    for (int cp : {cpUTF16LE, cpUTF16BE, 12345, -1})
        EXPECT_FALSE(IsConvertible(cp)) << cp;
}

TEST(CodePages, HostCodePageStandsForZero)
{
    EXPECT_EQ(HostCodePage(), cpShiftJIS);
    // Changes the setting for the whole process. The checks before it is set back use EXPECT,
    // which goes on after a failure; an ASSERT could leave EUC-JP in force for the tests that
    // follow.
    SetHostCodePage(cpEUCJP);
    EXPECT_EQ(DecodePlatform(Bytes({0xA4, 0xA2}), cpHostDefault), u"\u3042");
    // An unknown page follows the new host page as well, and now gives EUC-JP bytes.
    EXPECT_EQ(EncodeText(12345, u"\u3042"), Bytes({0xA4, 0xA2}));
    SetHostCodePage(cpShiftJIS);
    EXPECT_EQ(EncodePlatform(u"\u3042", cpHostDefault), Bytes({0x82, 0xA0}));
}

TEST(CodePages, ReEncodingByteStrings)
{
    const std::string utf8 = "\xE3\x81\x82";
    EXPECT_EQ(ToUTF8(Bytes({0x82, 0xA0}), cpHostDefault), utf8);
    EXPECT_EQ(ToUTF8(Bytes({0xA4, 0xA2}), cpEUCJP), utf8);
    // From UTF-8 to UTF-8 the bytes are passed through unchanged, so an invalid 0xFF is neither
    // replaced nor dropped. The last check holds the same for the other direction.
    EXPECT_EQ(ToUTF8("\xFF", cpUTF8), "\xFF");
    EXPECT_EQ(FromUTF8(utf8, cpEUCJP), Bytes({0xA4, 0xA2}));
    EXPECT_EQ(FromUTF8(utf8, cpJIS), JISPair(0x24, 0x22));
    EXPECT_EQ(FromUTF8("\xFF", cpUTF8), "\xFF");
}

struct TReceivedCase {
    const char* Name;
    std::string Raw;
    // The user's preferred page, used when detection cannot decide; CodePage is the one expected
    // in the result.
    int Fallback;
    int CodePage;
    std::u16string Text;
};

TEST(DecodeReceivedLine, DetectsAndFallsBack)
{
    // A clear detection wins over the preference: the UTF-8 line is read as UTF-8 although JIS is
    // preferred. When detection ends at the Western page, the preference is used and reported, so
    // 0xE9 becomes U+00E9 with page 28591 but a replacement character with UTF-8. A UTF-16 guess
    // is reported as such and yields an empty text.
    const TReceivedCase cases[] = {
        {"ASCII", "hello", cpUTF8, cpASCII, u"hello"},
        {"JIS", JISPair(0x24, 0x22), cpUTF8, cpJIS, u"\u3042"},
        {"Shift_JIS", EncodeText(cpShiftJIS, u"\u4ECA\u65E5\u306F"), cpUTF8, cpShiftJIS, u"\u4ECA\u65E5\u306F"},
        {"EUC-JP", EncodeText(cpEUCJP, u"\u4ECA\u65E5\u306F"), cpUTF8, cpEUCJP, u"\u4ECA\u65E5\u306F"},
        {"UTF-8", "\xE3\x81\x82", cpJIS, cpUTF8, u"\u3042"},
        {"undecidable, first preference", Bytes({'c', 'a', 'f', 0xE9}), 28591, 28591, u"caf\u00E9"},
        {"undecidable, no preference", Bytes({'c', 'a', 'f', 0xE9}), cpUTF8, cpUTF8, u"caf\uFFFD"},
        {"undecidable, JIS preference", Bytes({0xB1}), cpJIS, cpJIS, u"\uFF71"},
        {"UTF-16 guess gives no text", "caf\xE9 au lait", cpUTF8, cpUTF16BE, u""},
    };
    for (const auto& c : cases) {
        const TReceivedText line = DecodeReceivedLine(c.Raw, c.Fallback);
        EXPECT_EQ(line.CodePage, c.CodePage) << c.Name;
        EXPECT_EQ(line.Text, c.Text) << c.Name;
    }
}

TEST(CodePages, ConvertersAreSafeAcrossThreads)
{
    const std::u16string text = u"\u4ECA\u65E5\u306F\uFF71 mixed text";
    const int codePages[] = {cpShiftJIS, cpEUCJP, cpJIS, cpUTF7, 1252};
    std::vector<std::thread> threads;
    // Each thread counts in its own element, so no lock is needed, and the counts are read only
    // after the joins.
    std::vector<int> failures(4, 0);
    for (int t = 0; t < 4; ++t) {
        // The index is captured by value because the loop changes it while the threads run; the
        // rest is shared by reference and outlives them.
        threads.emplace_back([&, t] {
            for (int round = 0; round < 200; ++round) {
                // The offset by thread number gives the four threads different pages in the same
                // round, and each thread uses each page 40 times. Page 1252 lacks the four
                // Japanese characters, hence the four question marks expected there.
                const int cp = codePages[(round + t) % 5];
                // JIS sends half-width katakana in their full-width form.
                const std::u16string expected = cp == 1252    ? u"???? mixed text"
                                                : cp == cpJIS ? u"\u4ECA\u65E5\u306F\u30A2 mixed text"
                                                              : text;
                if (DecodePlatform(EncodePlatform(text, cp), cp) != expected)
                    ++failures[t];
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(failures, std::vector<int>(4, 0));
}

} // namespace
} // namespace ombrel
