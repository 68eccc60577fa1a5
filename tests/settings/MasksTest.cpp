/*
 * Checks the wildcard masks through MatchesMask, the TMask constructor, MatchesAnyMask and
 * SameAsciiText. What matches is a table of parameterised cases; what is malformed is a table of
 * masks, each with the position its EMaskException must report. Texts are raw bytes, so Shift_JIS
 * characters appear as hex escapes such as \x83\x41, whose second byte equals an ASCII A.
 */
#include "settings/Masks.h"

#include <gtest/gtest.h>

namespace ombrel {
namespace {

// The mask comes first here, while MatchesMask takes the text first.
struct TMatchCase {
    const char* Mask;
    const char* Text;
    bool Expected;
};

class MaskMatchTest : public ::testing::TestWithParam<TMatchCase> {};

TEST_P(MaskMatchTest, Matches)
{
    const TMatchCase& c = GetParam();
    EXPECT_EQ(MatchesMask(c.Text, c.Mask), c.Expected) << c.Mask << " ~ " << c.Text;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MaskMatchTest,
    ::testing::Values(TMatchCase{"*!*@*.example", "alice!al@pc1.EXAMPLE", true},
                      TMatchCase{"*!*@*.example", "alice!al@example", false},
                      TMatchCase{"*!~user?@*", "bob!~user1@host", true},
                      TMatchCase{"*!~user?@*", "bob!~user@host", false}, TMatchCase{"*!*?@*", "bob!@host", true},
                      TMatchCase{"*!*?@*", "bob!x@host", true}, TMatchCase{"*!*@*", "", false},
                      TMatchCase{"*", "", true}, TMatchCase{"", "", true}, TMatchCase{"abc", "abcd", false},
                      TMatchCase{"a*c", "abbbbc", true}, TMatchCase{"a*c", "abbbbcd", false},
                      TMatchCase{"*a*b*", "xxaxxbxx", true}, TMatchCase{"*a*b*", "xxbxxaxx", false},
                      // a two-byte Shift_JIS character is one character, and its trail byte is never folded
                      TMatchCase{"?!*@*", "\x83\x41!u@h", true},
                      TMatchCase{"?"
                                 "?!*@*",
                                 "\x83\x41!u@h", false},
                      TMatchCase{"\x83\x41*", "\x83\x61!u@h", false}, TMatchCase{"\x83\x41*", "\x83\x41!u@h", true},
                      TMatchCase{"*\x83\x41", "a\x83\x41", true},
                      // sets, ranges and negation, ignoring ASCII case
                      TMatchCase{"[a-c]x", "Bx", true}, TMatchCase{"[a-c]x", "dx", false},
                      TMatchCase{"[!a-c]x", "dx", true}, TMatchCase{"[!a-c]x", "ax", false},
                      TMatchCase{"[xyz]", "Z", true}, TMatchCase{"[a-]", "-", true},
                      TMatchCase{"[\x83\x41]", "\x83\x41", true}, TMatchCase{"[\x83\x41]", "A", false},
                      TMatchCase{"*[0-9]", "nick7", true}, TMatchCase{"*[0-9]", "nick", false}));

TEST(MaskTest, InvalidMasksReportThePosition)
{
    struct TCase {
        std::string Mask;
        int Position;
    };
    // Positions start at 1 and count characters, not bytes. An unclosed set reports one past the
    // end: [abc gives 5, and a two-byte character followed by [ gives 3. The second row has 31
    // stars in 33 characters, so the star over the limit is at 33.
    const TCase cases[] = {{std::string(31, '*'), 31},
                           {"a*b*" + std::string(29, '*'), 33},
                           {"[-a]", 2},
                           {"[!-a]", 3},
                           {"[]", 2},
                           {"[!]", 3},
                           {"[z-a]", 5},
                           {"[abc", 5},
                           {"\x83\x41[", 3}};
    for (const TCase& c : cases) {
        try {
            TMask mask(c.Mask);
            ADD_FAILURE() << c.Mask << " was accepted";
        } catch (const EMaskException& e) {
            EXPECT_EQ(e.Position(), c.Position) << c.Mask;
        }
    }
    // Thirty stars is the largest number accepted; the first row above has one more.
    EXPECT_NO_THROW(TMask(std::string(30, '*')));
}

TEST(MaskTest, InvalidMaskMessage)
{
    try {
        TMask mask("*!*@[-a]");
        FAIL();
    } catch (const EMaskException& e) {
        // The hyphen that opens the set is the sixth character of the mask, and the message quotes
        // the whole mask.
        EXPECT_STREQ(e.what(), "6 番目の文字（'*!*@[-a]'）は正しくないマスク文字です");
    }
}

TEST(MaskTest, AnyMaskSkipsInvalidOnes)
{
    EXPECT_TRUE(MatchesAnyMask("a!b@c", {"[", "x!*@*", "a!*@*"}));
    // With nothing but invalid masks the answer is false and no exception gets out.
    EXPECT_FALSE(MatchesAnyMask("a!b@c", {"[", "[]"}));
    EXPECT_FALSE(MatchesAnyMask("a!b@c", {}));
}

TEST(MaskTest, SameAsciiTextFoldsOnlyAsciiLetters)
{
    EXPECT_TRUE(SameAsciiText("#Test", "#tEST"));
    EXPECT_FALSE(SameAsciiText("#Test", "#Tests"));
    // The two texts differ only in the trail byte, 0x41 against 0x61, which would be equal if
    // bytes were folded one by one.
    EXPECT_FALSE(SameAsciiText("#\x83\x41", "#\x83\x61"));
    EXPECT_FALSE(SameAsciiText("\x82\x60", "\x82\x81")) << "full-width letters are not folded";
}

} // namespace
} // namespace ombrel
