/*
 * Turns a wildcard mask into a list of tokens and runs Shift_JIS text against it. Mask and text
 * both go through FoldedChars first, so everything after it compares 16-bit character codes and
 * needs no knowledge of bytes or case. The constructor does all the checking and throws on a bad
 * mask; matching then only reads the finished tokens. The free functions build a fresh mask for
 * each comparison.
 */
#include "settings/Masks.h"

#include "text/CodePages.h"
#include "text/TextHelpers.h"

#include <algorithm>
#include <string>

namespace ombrel {
namespace {

constexpr int kMaxStars = 30;

// The string as one code per character: a two-byte character as lead * 256 + trail, a single byte with
// ASCII letters folded to upper case. A lead byte with nothing after it stands alone.
std::vector<std::uint16_t> FoldedChars(std::string_view s)
{
    std::vector<std::uint16_t> chars;
    chars.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        const auto byte = static_cast<unsigned char>(s[i]);
        // Taking the trail byte together with its lead keeps it from being read as ASCII: the
        // bytes 0x83 0x5B become 0x835B, not a "[" that would open a set.
        if (IsShiftJISLead(byte) && i + 1 < s.size()) {
            chars.push_back(static_cast<std::uint16_t>(byte << 8 | static_cast<unsigned char>(s[++i])));
            continue;
        }
        chars.push_back(byte >= 'a' && byte <= 'z' ? byte - 'a' + 'A' : byte);
    }
    return chars;
}

} // namespace

EMaskException::EMaskException(std::string_view mask, int position)
    : std::runtime_error(std::to_string(position) + " 番目の文字（'" + ToUTF8(mask, cpShiftJIS) +
                         "'）は正しくないマスク文字です"),
      FPosition(position)
{
}

bool TMask::TToken::Accepts(std::uint16_t c) const
{
    switch (Kind) {
    case TKind::Literal:
        return c == Code;
    case TKind::Any:
        return true;
    case TKind::Set:
        // Negate flips the result of the range test: for "[!a-c]" the character B lies in A-C, so
        // true != true refuses it.
        return Negate !=
               std::any_of(Ranges.begin(), Ranges.end(), [c](const auto& r) { return c >= r.first && c <= r.second; });
    // Matches handles a star before it asks Accepts, so this case only completes the switch.
    case TKind::Star:
        break;
    }
    return false;
}

TMask::TMask(std::string_view mask)
{
    const std::vector<std::uint16_t> chars = FoldedChars(mask);
    // Positions count characters, so a two-byte character before the fault adds one, not two.
    const auto invalidAt = [&](std::size_t i) { throw EMaskException(mask, static_cast<int>(i) + 1); };
    int stars = 0;
    for (std::size_t i = 0; i < chars.size(); ++i) {
        const std::uint16_t c = chars[i];
        if (c == '*') {
            if (++stars > kMaxStars)
                invalidAt(i);
            FTokens.push_back(TToken::Of(TKind::Star));
        } else if (c == '?') {
            if (i == 0 || chars[i - 1] != '*')
                FTokens.push_back(TToken::Of(TKind::Any));
        } else if (c == '[') {
            TToken set = TToken::Of(TKind::Set);
            std::size_t j = i + 1;
            if (j < chars.size() && chars[j] == '!') {
                set.Negate = true;
                ++j;
            }
            if (j < chars.size() && chars[j] == '-')
                invalidAt(j);
            for (; j < chars.size() && chars[j] != ']'; ++j) {
                // A "-" forms a range only with a character other than "]" after it, so "[a-]"
                // holds "a" and "-" as two single entries.
                if (j + 2 < chars.size() && chars[j + 1] == '-' && chars[j + 2] != ']') {
                    set.Ranges.emplace_back(chars[j], chars[j + 2]);
                    j += 2;
                } else
                    set.Ranges.emplace_back(chars[j], chars[j]);
            }
            // Running off the end reports the place after the last character: "[abc" gives
            // position 5.
            if (j == chars.size())
                invalidAt(j);
            // Besides an empty set this refuses one whose ranges all run backwards, such as
            // "[z-a]"; "[z-ab]" passes because "b" can still match.
            if (std::none_of(set.Ranges.begin(), set.Ranges.end(), [](const auto& r) { return r.first <= r.second; }))
                invalidAt(j);
            FTokens.push_back(std::move(set));
            i = j;
        } else
            FTokens.push_back(TToken::Of(TKind::Literal, c));
    }
}

// Greedy matching that backtracks only to the last "*": enough, since every other token takes exactly one
// character.
bool TMask::Matches(std::string_view text) const
{
    const std::vector<std::uint16_t> chars = FoldedChars(text);
    std::size_t t = 0, m = 0;
    // FTokens.size() stands for "no star seen yet".
    std::size_t starToken = FTokens.size(), starText = 0;
    while (t < chars.size()) {
        if (m < FTokens.size() && FTokens[m].Kind == TKind::Star) {
            starToken = m++;
            starText = t;
        } else if (m < FTokens.size() && FTokens[m].Accepts(chars[t])) {
            ++m;
            ++t;
        } else if (starToken != FTokens.size()) {
            // The last star swallows one more character and the tokens after it start over. With
            // "*ab" on "aab", B fails at the second "a", so the text position returns to 1 and
            // "ab" then matches.
            m = starToken + 1;
            t = ++starText;
        } else
            return false;
    }
    // Stars left over once the text is used up match an empty run; any other token left means no
    // match.
    while (m < FTokens.size() && FTokens[m].Kind == TKind::Star)
        ++m;
    return m == FTokens.size();
}

bool MatchesMask(std::string_view text, std::string_view mask)
{
    return TMask(mask).Matches(text);
}

bool MatchesAnyMask(std::string_view text, const std::vector<AnsiString>& masks)
{
    return std::any_of(masks.begin(), masks.end(), [text](const AnsiString& mask) {
        // Catching inside the lambda lets the search go on to the masks after an invalid one.
        try {
            return MatchesMask(text, mask);
        } catch (const EMaskException&) {
            return false;
        }
    });
}

bool SameAsciiText(std::string_view a, std::string_view b)
{
    return FoldedChars(a) == FoldedChars(b);
}

} // namespace ombrel
