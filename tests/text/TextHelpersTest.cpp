/*
 * Checks the text helpers on two string types: Shift_JIS byte strings and UTF-16 wide strings. The
 * byte cases centre on two-byte characters whose trail byte looks like an ASCII character or
 * another lead byte, so a match counts only if it begins and ends on character boundaries. Larger
 * tests feed a table of inputs and expected results through one helper and print the input on
 * failure. Text positions are 1-based with 0 for "not found", while IndexOfText gives a 0-based
 * list index or -1. The splitting helpers shorten their input in place, so callers can repeat them
 * until it is empty.
 */
#include "text/TextHelpers.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace ombrel {
namespace {

using D = SearchDirection;
using C = CaseMode;

// Shift_JIS pieces used below.
const std::string FullWidthSpace = "\x81\x40"; // U+3000
const std::string LongVowel = "\x81\x5B";      // U+30FC, trail byte 0x5B
const std::string SmallA = "\x83\x40";         // U+30A1, trail byte '@'
const std::string KanaA = "\x83\x41";          // U+30A2, trail byte 'A'
const std::string WideA = "\x82\x60";          // U+FF21
const std::string WideSmallA = "\x82\x81";     // U+FF41
// Two of these in a row are 88 9F 88 9F, which holds the bytes 9F 88 across the character
// boundary. Only counting from the start of the run tells lead from trail.
const std::string Kanji = "\x88\x9F";          // U+4E9C, both bytes are lead values

TEST(TextHelpersTest, CharKindCountsLeadRuns)
{
    // Eight bytes: 61, 88 9F, 88 9F, 83 40, 81. Kind 0 is a single byte, 1 a lead and 2 a trail.
    // The 9F at position 3 could be a lead by value but is a trail because 88 claimed it, and the
    // final 81 counts as a lead although nothing follows it.
    const std::string text = "a" + Kanji + Kanji + SmallA + "\x81";
    const int expected[] = {0, 1, 2, 1, 2, 1, 2, 1};
    for (int pos = 1; pos <= static_cast<int>(text.size()); ++pos)
        EXPECT_EQ(CharKind(text, pos), expected[pos - 1]) << pos;
    // Positions outside 1 to 8 answer 0, the same value as a single-byte character.
    EXPECT_EQ(CharKind(text, 0), 0);
    EXPECT_EQ(CharKind(text, 9), 0);
}

TEST(TextHelpersTest, SplittingTakesTheFirstPiece)
{
    struct Case {
        std::string s, delim, token, rest;
    };
    const Case cases[] = {
        {"nick!user@host", "!", "nick", "user@host"},
        {"nick", "!", "nick", ""},
        {"a::b::c", "::", "a", "b::c"},
        {SmallA + "x@y", "@", SmallA + "x", "y"}, // the trail byte '@' is no delimiter
    };
    for (const Case& c : cases) {
        // s goes in as the whole text and comes out as the rest. Without a delimiter the whole
        // text becomes the token and s ends up empty.
        AnsiString s = c.s, token;
        SplitAt(s, c.delim, token);
        EXPECT_EQ(token, c.token) << c.s;
        EXPECT_EQ(s, c.rest) << c.s;

        WideString w = Utf8ToWide(c.s), wideToken;
        // The row with byte 83 is Shift_JIS and not valid UTF-8, so it has no meaningful wide form
        // and is checked as bytes only.
        if (c.s.find('\x83') == std::string::npos) {
            SplitAt(w, Utf8ToWide(c.delim), wideToken);
            EXPECT_EQ(wideToken, Utf8ToWide(c.token));
            EXPECT_EQ(w, Utf8ToWide(c.rest));
        }
    }

    AnsiString s = "JOIN   #a b", token;
    // The whole run of three blanks is dropped after the first word, but the blank inside the rest
    // stays.
    SplitWord(s, token);
    EXPECT_EQ(token, "JOIN");
    EXPECT_EQ(s, "#a b");
    WideString w = u"JOIN   #a b", wideToken;
    SplitWord(w, wideToken);
    EXPECT_EQ(wideToken, u"JOIN");
    EXPECT_EQ(w, u"#a b");
    w = u"only";
    SplitWord(w, wideToken);
    EXPECT_EQ(wideToken, u"only");
    EXPECT_EQ(w, u"");
}

TEST(TextHelpersTest, SplitLineStopsAtTheFirstLineBreak)
{
    // CR LF counts as one break, while a lone CR or LF is a break of its own. So "a\n\rb" is cut
    // at the LF and the CR stays at the front of the rest.
    const std::pair<std::u16string, std::pair<std::u16string, std::u16string>> cases[] = {
        {u"a\r\nb", {u"a", u"b"}}, {u"a\n\rb", {u"a", u"\rb"}}, {u"a\rb\nc", {u"a", u"b\nc"}},
        {u"\r\n", {u"", u""}},     {u"abc", {u"abc", u""}},
    };
    for (const auto& [input, expected] : cases) {
        WideString s = input, line;
        SplitLine(s, line);
        EXPECT_EQ(line, expected.first);
        EXPECT_EQ(s, expected.second);
    }
}

TEST(TextHelpersTest, TrimmingRemovesBlanks)
{
    // The control character 0x01 is removed like a blank.
    EXPECT_EQ(TrimRight(u"ab \x01"), u"ab");
    EXPECT_EQ(TrimRight(u" a"), u" a");
    EXPECT_EQ(Trim(u" \t a b \x01\r\n"), u"a b");
    // The wide Trim keeps U+3000, unlike TrimFullWidth below, which removes its byte form.
    EXPECT_EQ(Trim(u"\u3000a"), u"\u3000a");
    EXPECT_EQ(Trim(u"  "), u"");

    // The last row is 82 81 40 20. Once the blank is gone it ends in 81 40, which looks like a
    // full-width space, but that 81 is the trail byte of the character before, so the '@' must
    // stay.
    const std::pair<std::string, std::string> bytes[] = {
        {FullWidthSpace + FullWidthSpace, ""},
        {" " + FullWidthSpace + "abc" + FullWidthSpace + "\t", "abc"},
        {"\x81\x81\x40", "\x81\x81\x40"}, // 0x81 0x81 then '@': no full-width space at the end
        {WideSmallA + "@ ", WideSmallA + "@"},
    };
    for (const auto& [input, expected] : bytes)
        EXPECT_EQ(TrimFullWidth(input), expected);
}

TEST(TextHelpersTest, FindTextInByteStrings)
{
    struct Case {
        std::string sub, s;
        // 1-based; 0 or a value past the end finds nothing. It is the left edge of the searched
        // range in both directions: backward from 3 in "abcb" still finds the "b" at 4.
        int start;
        D direction;
        C mode;
        // Number of bytes searched from start, -1 for no limit. The whole match has to fit: "cb"
        // from 2 with window 2 sees only "bc" and fails, and backward from 1 with window 3 misses
        // the "b" at 4 and gives 2.
        int window;
        int expected;
    };
    // In the last row the start falls on a trail byte, so the search goes on to the next whole
    // character at 3.
    const Case cases[] = {
        {"@", LongVowel + "@", 1, D::Forward, C::Exact, -1, 3},
        {"@", SmallA + "@", 1, D::Forward, C::Exact, -1, 3},
        {"@", SmallA + "@", 1, D::Backward, C::Exact, -1, 3},
        {"\x5B", LongVowel, 1, D::Forward, C::Exact, -1, 0},
        {"\x81", "\x81\x40", 1, D::Forward, C::Exact, -1, 0}, // would end inside a character
        {"\x81", "a\x81", 1, D::Forward, C::Exact, -1, 2},
        {"b", "abcb", 1, D::Forward, C::Exact, -1, 2},
        {"b", "abcb", 3, D::Forward, C::Exact, -1, 4},
        {"b", "abcb", 1, D::Backward, C::Exact, -1, 4},
        {"b", "abcb", 1, D::Backward, C::Exact, 3, 2},
        {"b", "abcb", 3, D::Backward, C::Exact, -1, 4},
        {"bc", "abcb", 1, D::Forward, C::Exact, 1, 0},
        {"cb", "abcb", 2, D::Forward, C::Exact, 2, 0},
        {"b", "abcb", 0, D::Forward, C::Exact, -1, 0},
        {"b", "abcb", 5, D::Forward, C::Exact, -1, 0},
        {"b", "abcb", 4, D::Forward, C::Exact, -1, 4},
        {"", "abc", 1, D::Forward, C::Exact, -1, 0},
        {"ABC", "xabc", 1, D::Forward, C::Exact, -1, 0},
        {"ABC", "xabc", 1, D::Forward, C::IgnoreCase, -1, 2},
        {WideA, "x" + WideSmallA, 1, D::Forward, C::IgnoreCase, -1, 2},
        {"a", KanaA, 1, D::Forward, C::IgnoreCase, -1, 0}, // a trail byte is no letter
        {"A", "\x83\x61", 1, D::Forward, C::IgnoreCase, -1, 0},
        {Kanji, Kanji + Kanji, 2, D::Forward, C::Exact, -1, 3},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FindText(c.sub, c.s, c.start, c.direction, c.mode, c.window), c.expected)
            << testing::PrintToString(c.sub) << " in " << testing::PrintToString(c.s) << " from " << c.start;
}

TEST(TextHelpersTest, FindTextInWideStrings)
{
    EXPECT_EQ(FindText(u"B", u"abcb", 1, D::Forward, C::IgnoreCase), 2);
    EXPECT_EQ(FindText(u"B", u"abcb", 1, D::Backward, C::IgnoreCase), 4);
    // Without further arguments the search is case-sensitive.
    EXPECT_EQ(FindText(u"B", u"abcb"), 0);
    EXPECT_EQ(FindText(u"\uFF21", u"x\uFF41", 1, D::Forward, C::IgnoreCase), 2);
    // Accented letters are not folded, only ASCII and full-width Latin.
    EXPECT_EQ(FindText(u"\u00C0", u"\u00E0", 1, D::Forward, C::IgnoreCase), 0);
    EXPECT_EQ(FindText(u"cb", u"abcb", 1, D::Forward, C::Exact, 3), 0);
    EXPECT_EQ(FindText(u"cb", u"abcb", 1, D::Forward, C::Exact, 4), 3);
    EXPECT_EQ(FindText(u"", u"abcb"), 0);
}

TEST(TextHelpersTest, PrefixAndSuffixTestsKeepCharactersWhole)
{
    EXPECT_TRUE(StartsWith(std::string_view("ab"), std::string_view("abc")));
    // The first byte agrees, but it is just half of a two-byte character.
    EXPECT_FALSE(StartsWith(std::string_view("\x81"), std::string_view("\x81\x40")));
    EXPECT_FALSE(StartsWith(std::string_view("abcd"), std::string_view("abc")));
    EXPECT_TRUE(EndsWith(std::string_view("@"), std::string_view("a@")));
    EXPECT_FALSE(EndsWith(std::string_view("@"), std::string_view(SmallA)));
    EXPECT_FALSE(EndsWith(std::string_view("A"), std::string_view("a")));
    EXPECT_TRUE(StartsWith(u"ab", u"abc"));
    EXPECT_FALSE(StartsWith(u"AB", u"abc"));
    EXPECT_TRUE(EndsWith(u"bc", u"abc"));
    EXPECT_FALSE(EndsWith(u"abcd", u"bcd"));
}

TEST(TextHelpersTest, ContainsTextIgnoresCaseOfWholeCharacters)
{
    EXPECT_TRUE(ContainsText("ABC", "xxabcxx"));
    EXPECT_TRUE(ContainsText(WideA, "x" + WideSmallA));
    EXPECT_FALSE(ContainsText("a", KanaA));
    EXPECT_FALSE(ContainsText("@", SmallA));
    EXPECT_FALSE(ContainsText("", "abc"));
}

TEST(TextHelpersTest, ReplaceAllAndCountOccurrencesRespectCharacters)
{
    // Inserted text is not searched again; otherwise replacing "a" with "aa" would never finish.
    EXPECT_EQ(ReplaceAll("aXaXa", "a", "aa"), "aaXaaXaa");
    // Matches are taken from the left, so the first two letters become "b" and the third is left
    // over.
    EXPECT_EQ(ReplaceAll("aaa", "aa", "b"), "ba");
    EXPECT_EQ(ReplaceAll("abc", "", "x"), "abc");
    EXPECT_EQ(ReplaceAll(SmallA + SmallA, "\x40\x83", "!"), SmallA + SmallA);
    EXPECT_EQ(ReplaceAll(SmallA + "@", "@", "at"), SmallA + "at");
    EXPECT_EQ(ReplaceAll(Kanji + Kanji, "\x9F\x88", "!"), Kanji + Kanji);

    // With false, overlapping matches count: "aa" starts at 1, 2 and 3 of "aaaa". With true, each
    // match is skipped whole, leaving 1 and 3.
    EXPECT_EQ(CountOccurrences("aa", "aaaa", false), 3);
    EXPECT_EQ(CountOccurrences("aa", "aaaa", true), 2);
    EXPECT_EQ(CountOccurrences("@", SmallA + "@@", false), 2);
    EXPECT_EQ(CountOccurrences("\x9F\x88", Kanji + Kanji + Kanji, false), 0);
    EXPECT_EQ(CountOccurrences("", "abc", false), 0);
}

TEST(TextHelpersTest, MultiReplaceTriesPatternsInOrder)
{
    struct Case {
        std::string s;
        // Paired by index. One pattern with no replacement gives an empty result, not the
        // unchanged text.
        std::vector<AnsiString> patterns, replacements;
        C mode;
        std::string expected;
    };
    // At each place the first fitting pattern wins, so "&amp;" has to stand before "&" to be taken
    // whole. Replacements are not scanned again: the "&amp;" made from "&" is not turned into "?".
    // An empty pattern is skipped.
    const Case cases[] = {
        {"a&b", {"&", "&amp;"}, {"&amp;", "?"}, C::Exact, "a&amp;b"},
        {"&amp;&", {"&amp;", "&"}, {"A", "B"}, C::Exact, "AB"},
        {"a&b", {"&"}, {}, C::Exact, ""},
        {"abc", {"", "b"}, {"X", "-"}, C::Exact, "a-c"},
        {"ABC", {"b"}, {"x"}, C::IgnoreCase, "AxC"},
        {"ABC", {"b"}, {"x"}, C::Exact, "ABC"},
        {KanaA + "a", {"A"}, {"x"}, C::IgnoreCase, KanaA + "x"},
        {SmallA + SmallA + "@", {"\x40\x83", "@"}, {"!", "at"}, C::Exact, SmallA + SmallA + "at"},
        {"x" + WideA + "y", {WideSmallA}, {"a"}, C::IgnoreCase, "xay"},
        {"%n%m", {"%n", "%m"}, {"nick-long", ""}, C::Exact, "nick-long"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MultiReplace(c.s, c.patterns, c.replacements, c.mode), c.expected) << testing::PrintToString(c.s);
}

TEST(TextHelpersTest, NextTokenTakesPlainQuotedAndBracketedTokens)
{
    struct Case {
        std::string s;
        std::vector<std::string> tokens;
    };
    // A quote closes only before a blank or the end, so "a"b" keeps its inner quote, and a missing
    // close takes all the rest. Inner brackets are counted, so the one after "b" does not end "(a
    // (b) c)". A full-width open bracket pairs with a plain close.
    const Case cases[] = {
        {"+k (my key) x", {"+k", "my key", "x"}},
        {"\"a b\"  c", {"a b", "c"}},
        {"\"a\"b\" c", {"a\"b", "c"}},
        {"\"ab c", {"ab c"}},
        {"(a (b) c) d", {"a (b) c", "d"}},
        {"(a)b c", {"a)b c"}},
        {"\x81\x69"
         "a b) c",
         {"a b", "c"}},
        {"\x81\x69"
         "a b\x81\x6A c",
         {"a b\x81\x6A c"}}, // a full-width close never ends the token
        {"ab" + FullWidthSpace + FullWidthSpace + " cd", {"ab", "cd"}},
        {"(" + SmallA + ")" + FullWidthSpace + "z", {SmallA, "z"}},
    };
    for (const Case& c : cases) {
        AnsiString s = c.s, token;
        std::vector<std::string> tokens;
        // Ends only because each call removes a token together with the blanks after it.
        while (!s.empty()) {
            NextToken(s, token);
            tokens.push_back(token);
        }
        EXPECT_EQ(tokens, c.tokens) << testing::PrintToString(c.s);
    }
    // The loop above never passes an empty string, so this checks that an old token is cleared.
    AnsiString empty, token = "old";
    NextToken(empty, token);
    EXPECT_EQ(token, "");
}

TEST(TextHelpersTest, AppendLineSkipsBlankLines)
{
    // CR LF goes between the parts unless the text is empty or already ends in CR LF; a lone LF
    // does not count as such an end. Leading blanks of an added line are kept.
    const std::pair<std::pair<std::string, std::string>, std::string> cases[] = {
        {{"", "a"}, "a"},
        {{"a", "b"}, "a\r\nb"},
        {{"a\r\n", "b"}, "a\r\nb"},
        {{"a\n", " b"}, "a\n\r\n b"},
        {{"a", FullWidthSpace + " \t"}, "a"},
    };
    for (const auto& [input, expected] : cases) {
        AnsiString text = input.first;
        AppendLine(text, input.second);
        EXPECT_EQ(text, expected);
    }
}

TEST(TextHelpersTest, ChannelNamesAndCharacterSets)
{
    EXPECT_TRUE(IsChannelName(u"#"));
    EXPECT_TRUE(IsChannelName(u"&a"));
    EXPECT_TRUE(IsChannelName(u"+a"));
    EXPECT_TRUE(IsChannelName(u"!a"));
    EXPECT_FALSE(IsChannelName(u""));
    EXPECT_FALSE(IsChannelName(u"a#"));

    // Acts as two bits: 1 for characters in the set, 2 for characters outside it, 3 for both. An
    // empty text or an empty set gives 0.
    EXPECT_EQ(CharsetClass(u"abba", u"ab"), 1);
    EXPECT_EQ(CharsetClass(u"xyz", u"ab"), 2);
    EXPECT_EQ(CharsetClass(u"axb", u"ab"), 3);
    EXPECT_EQ(CharsetClass(u"", u"ab"), 0);
    EXPECT_EQ(CharsetClass(u"a", u""), 0);
}

TEST(TextHelpersTest, CaseFoldingCoversAsciiAndFullWidthLatinOnly)
{
    // The first match ignoring case wins, so index 1 is returned although index 2 is identical.
    EXPECT_EQ(IndexOfText(u"ABC", {u"x", u"abc", u"ABC"}), 1);
    EXPECT_EQ(IndexOfText(u"\uFF21", {u"a", u"\uFF41"}), 1);
    EXPECT_EQ(IndexOfText(u"abc", {}), -1);

    EXPECT_TRUE(SameText(u"Nick", u"nICK"));
    EXPECT_FALSE(SameText(u"\u00C0", u"\u00E0"));
    EXPECT_FALSE(SameText(u"ab", u"abc"));
    EXPECT_LT(CompareText(u"abc", u"ABD"), 0);
    // By raw code 'a' (61) would sort after 'B' (42); folding case first puts it before.
    EXPECT_LT(CompareText(u"a", u"B"), 0);
    EXPECT_GT(CompareText(u"abc", u"AB"), 0);
    EXPECT_EQ(CompareText(u"\uFF21b", u"\uFF41B"), 0);

    EXPECT_TRUE(SameText(std::string_view("Nick" + WideA), std::string_view("nICK" + WideSmallA)));
    // The two differ only in 41 against 61, but these are trail bytes and must not be folded as
    // letters.
    EXPECT_FALSE(SameText(std::string_view(KanaA), std::string_view("\x83\x61")));
    EXPECT_LT(CompareText(std::string_view("a"), std::string_view("B")), 0);
    // The lead byte 88 has to compare as unsigned to sort after 'z' (7A).
    EXPECT_GT(CompareText(std::string_view(Kanji), std::string_view("z")), 0);
    EXPECT_EQ(CompareText(std::string_view("ABC"), std::string_view("abc")), 0);
}

} // namespace
} // namespace ombrel
