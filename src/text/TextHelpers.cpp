/*
 * Searches, splits, trims, replaces and compares text, mostly in twin versions for Shift_JIS bytes
 * and UTF-16. In Shift_JIS the second byte of a character can equal an ASCII character, so the
 * byte versions either step by whole characters from the start or check a map of byte kinds before
 * they accept a match. Case is ignored by folding both sides first, which keeps lengths and
 * therefore positions. FindText counts positions from 1 and returns 0 for "not found", while the
 * helpers below it count from 0.
 */
#include "text/TextHelpers.h"

#include <algorithm>
#include <optional>

namespace ombrel {
namespace {

constexpr unsigned char KindSingle = 0;
constexpr unsigned char KindLead = 1;
constexpr unsigned char KindTrail = 2;

using Kinds = std::vector<unsigned char>;

unsigned char ByteAt(std::string_view s, std::size_t i)
{
    // Through unsigned char, because a plain char may be signed and bytes from 0x80 up would then
    // compare as negative.
    return static_cast<unsigned char>(s[i]);
}

// Length of the character starting at I; a lead byte at the very end stands alone.
std::size_t CharLength(std::string_view s, std::size_t i)
{
    // The byte after a lead is taken as its trail whatever its value.
    return IsShiftJISLead(ByteAt(s, i)) && i + 1 < s.size() ? 2 : 1;
}

// The kind of every byte in one pass from the start, the same answer CharKind gives position by position.
Kinds KindMap(std::string_view s)
{
    Kinds kinds(s.size(), KindSingle);
    // Stepping by characters keeps a trail byte from being judged as a lead. The bytes 83 5C 41
    // come out as lead, trail, single.
    for (std::size_t i = 0; i < s.size(); i += CharLength(s, i)) {
        if (!IsShiftJISLead(ByteAt(s, i)))
            continue;
        kinds[i] = KindLead;
        if (i + 1 < s.size())
            kinds[i + 1] = KindTrail;
    }
    return kinds;
}

bool IsBlankByte(unsigned char c)
{
    // Takes in all control bytes, so tabs and line ends count as blank too.
    return c <= 0x20;
}

bool IsFullWidthSpaceAt(std::string_view s, std::size_t i)
{
    // Compares bytes only, so i must be the start of a character: in 83 81 40 the last two bytes
    // look like this space, but 81 is the trail of 83.
    return i + 1 < s.size() && ByteAt(s, i) == 0x81 && ByteAt(s, i + 1) == 0x40;
}

AnsiString FoldBytes(std::string_view s)
{
    // Same length as the input, so a position found in the folded text is valid in the original.
    AnsiString folded(s.size(), '\0');
    TFoldingReader reader(s);
    for (std::size_t i = 0; i < s.size(); ++i)
        folded[i] = static_cast<char>(reader.At(i));
    return folded;
}

// A byte string prepared for matching: folded when case is ignored, with the kind of each byte.
struct MatchText {
    // The kinds come from the unfolded text; both members have the length of s and share their
    // indexes.
    MatchText(std::string_view s, CaseMode mode)
        : bytes(mode == CaseMode::IgnoreCase ? FoldBytes(s) : AnsiString(s)), kinds(KindMap(s))
    {
    }

    AnsiString bytes;
    Kinds kinds;
};

// The Shift_JIS match rule: equal bytes, the same kind of byte at both ends of the match, and no match
// that ends on a lead byte whose trail byte follows in the text.
bool MatchesAt(const MatchText& text, const MatchText& sub, std::size_t pos)
{
    const std::size_t n = sub.bytes.size();
    // An empty pattern never matches, which also keeps the kinds[0] and kinds[n - 1] reads below
    // within bounds.
    if (n == 0 || pos + n > text.bytes.size())
        return false;
    if (text.bytes.compare(pos, n, sub.bytes) != 0)
        return false;
    // Looking for a backslash (5C) in 83 5C finds equal bytes at 1, but there 5C is a trail and in
    // the pattern a single. As no pattern begins with a trail kind, a match cannot start inside a
    // character.
    if (text.kinds[pos] != sub.kinds[0] || text.kinds[pos + n - 1] != sub.kinds[n - 1])
        return false;
    return sub.kinds[n - 1] != KindLead || pos + n == text.bytes.size();
}

int CountMatches(const MatchText& text, const MatchText& sub, bool skipOverlaps)
{
    int count = 0;
    for (std::size_t pos = 0; pos < text.bytes.size();) {
        if (MatchesAt(text, sub, pos)) {
            ++count;
            // In "aaaa", "aa" counts twice when overlaps are skipped and three times when they are
            // not.
            pos += skipOverlaps ? sub.bytes.size() : 1;
        } else {
            ++pos;
        }
    }
    return count;
}

std::size_t ReservedLength(const MatchText& text, const std::vector<MatchText>& patterns,
                           const std::vector<AnsiString>& replacements)
{
    // An upper bound for the result, so the replacing pass need not reallocate. Patterns are
    // counted independently, even where they compete for the same bytes. Replacing "a" by "bbb" in
    // "aXa" gives 3 + 2 * 2 = 7.
    std::size_t length = text.bytes.size();
    for (std::size_t i = 0; i < patterns.size(); ++i) {
        const std::size_t patternLength = patterns[i].bytes.size();
        // Shorter replacements are left out; they need no room, and the unsigned difference would
        // wrap.
        if (patternLength == 0 || replacements[i].size() <= patternLength)
            continue;
        length += CountMatches(text, patterns[i], true) * (replacements[i].size() - patternLength);
    }
    return length;
}

// One pass from the left: the first pattern that matches at a position is replaced, otherwise one byte
// is copied. The original bytes are copied, not their folded form.
AnsiString ReplacePass(std::string_view s, const std::vector<AnsiString>& patterns,
                       const std::vector<AnsiString>& replacements, CaseMode mode)
{
    const MatchText text(s, mode);
    std::vector<MatchText> prepared;
    for (const AnsiString& pattern : patterns)
        prepared.emplace_back(pattern, mode);

    AnsiString out;
    out.reserve(ReservedLength(text, prepared, replacements));
    // Moves over the original text only, so inserted replacements are never searched again.
    for (std::size_t pos = 0; pos < s.size();) {
        const auto hit =
            std::find_if(prepared.begin(), prepared.end(), [&](const MatchText& p) { return MatchesAt(text, p, pos); });
        if (hit == prepared.end()) {
            out += s[pos++];
            continue;
        }
        // A hit's index also selects its replacement, so both lists must be equally long. Order in
        // the list decides between patterns that match at the same place.
        out += replacements[hit - prepared.begin()];
        pos += hit->bytes.size();
    }
    return out;
}

// Positions (from 0) of the searched area are tested with MatchAt forward or backward; the answer counts
// from 1.
template <class MatchAt>
int SearchArea(std::size_t subLength, std::size_t length, int start, SearchDirection direction, int window,
               MatchAt matchAt)
{
    if (subLength == 0 || length == 0 || start < 1 || static_cast<std::size_t>(start) > length)
        return 0;
    // A negative window means no limit; otherwise it is the number of bytes or units from start in
    // which the whole match must lie.
    if (window >= 0 && static_cast<std::size_t>(window) < subLength)
        return 0;
    const std::size_t first = static_cast<std::size_t>(start) - 1;
    const std::size_t areaEnd = window < 0 ? length : std::min(length, first + static_cast<std::size_t>(window));
    if (areaEnd - first < subLength)
        return 0;
    // The last position where the pattern still fits. With length 10, start 3, window 5 and a
    // pattern of 2, first is 2, areaEnd 7 and last 5.
    const std::size_t last = areaEnd - subLength;
    if (direction == SearchDirection::Forward) {
        for (std::size_t pos = first; pos <= last; ++pos)
            if (matchAt(pos))
                return static_cast<int>(pos + 1);
        return 0;
    }
    // Start is the left edge of the area here too; only the order of testing is reversed. The
    // comparison comes before the decrement, so the loop visits last down to first and ends
    // correctly when first is 0.
    for (std::size_t pos = last + 1; pos-- > first;)
        if (matchAt(pos))
            return static_cast<int>(pos + 1);
    return 0;
}

bool SameUnits(std::u16string_view a, std::u16string_view b, CaseMode mode)
{
    if (mode == CaseMode::Exact)
        return a == b;
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](char16_t x, char16_t y) { return FoldCase(x) == FoldCase(y); });
}

template <class Str, class View> void SplitAtFirst(Str& s, View delim, Str& token)
{
    // "a,b,c" split at "," gives position 2, token "a" and the rest "b,c". An empty delimiter is
    // never found, so the whole text becomes the token.
    const int pos = FindText(delim, View(s));
    if (pos == 0) {
        token = std::move(s);
        // A moved-from string has no guaranteed content, and callers rely on the rest being empty.
        s.clear();
        return;
    }
    const std::size_t delimLength = delim.size();
    token = s.substr(0, pos - 1);
    s.erase(0, pos - 1 + delimLength);
}

template <class Str> void DropLeadingSpaces(Str& s)
{
    // When there are only spaces the search returns npos, and the min turns that into "erase
    // everything".
    s.erase(0, std::min(s.find_first_not_of(' '), s.size()));
}

bool IsWideBlank(char16_t c)
{
    // Covers control characters as well, but not the full-width space U+3000.
    return c <= u' ';
}

std::size_t SkipBlanksAndFullWidthSpaces(std::string_view s, std::size_t i)
{
    while (i < s.size()) {
        if (IsBlankByte(ByteAt(s, i)))
            ++i;
        else if (IsFullWidthSpaceAt(s, i))
            i += 2;
        else
            break;
    }
    return i;
}

bool EndsTokenAt(std::string_view s, std::size_t i)
{
    return i >= s.size() || IsBlankByte(ByteAt(s, i)) || IsFullWidthSpaceAt(s, i);
}

constexpr std::string_view FullWidthOpen = "\x81\x69";  // （
constexpr std::string_view FullWidthClose = "\x81\x6A"; // ）

bool HasAt(std::string_view s, std::size_t i, std::string_view what)
{
    // The index may be at most s.size(), as substr throws beyond that. Near the end it returns a
    // shorter piece, which simply compares unequal.
    return s.substr(i, what.size()) == what;
}

std::optional<std::size_t> FindQuoteEnd(std::string_view s)
{
    // Starts after the opening quote. A quote followed directly by more text does not close the
    // token, so one inside a word is kept as part of it.
    for (std::size_t i = 1; i < s.size(); i += CharLength(s, i))
        if (s[i] == '"' && EndsTokenAt(s, i + 1))
            return i;
    return std::nullopt;
}

std::optional<std::size_t> FindBracketEnd(std::string_view s)
{
    int depth = 0;
    // Starts on the opening bracket itself, which brings depth to 1. In "(a(b)c) d" depth runs 1,
    // 2, 1, 0 and the end is at index 6.
    for (std::size_t i = 0; i < s.size(); i += CharLength(s, i)) {
        if (s[i] == '(' || HasAt(s, i, FullWidthOpen)) {
            ++depth;
        } else if (HasAt(s, i, FullWidthClose)) {
            --depth;
        } else if (s[i] == ')') {
            if (--depth == 0 && EndsTokenAt(s, i + 1))
                return i;
        }
    }
    return std::nullopt;
}

std::optional<std::size_t> FindPlainEnd(std::string_view s)
{
    for (std::size_t i = 0; i < s.size(); i += CharLength(s, i))
        if (EndsTokenAt(s, i))
            return i;
    // Without a blank the whole rest is the token, and NextToken treats it so.
    return std::nullopt;
}

} // namespace

int CharKind(std::string_view bytes, int position)
{
    if (position < 1 || static_cast<std::size_t>(position) > bytes.size())
        return KindSingle;
    const std::size_t i = static_cast<std::size_t>(position) - 1;
    std::size_t run = 0;
    // Counts the lead-range bytes directly before this one. The byte before that run ends a
    // character, so the run starts on a boundary and pairs up from there; an odd count leaves one
    // lead waiting for this byte. In 83 83 5C, position 2 has a run of 1 and is a trail, and
    // position 3 has a run of 2 and is a single.
    while (run < i && IsShiftJISLead(ByteAt(bytes, i - 1 - run)))
        ++run;
    if (run % 2 == 1)
        return KindTrail;
    return IsShiftJISLead(ByteAt(bytes, i)) ? KindLead : KindSingle;
}

WideString TrimRight(std::u16string_view s)
{
    // The base of the reverse iterator points just after the last character kept, or at the start
    // when all are blank.
    const auto end = std::find_if_not(s.rbegin(), s.rend(), IsWideBlank).base();
    return WideString(s.begin(), end);
}

WideString Trim(std::u16string_view s)
{
    const auto begin = std::find_if_not(s.begin(), s.end(), IsWideBlank);
    return TrimRight(std::u16string_view(begin, s.end()));
}

AnsiString TrimFullWidth(std::string_view s)
{
    const std::size_t begin = SkipBlanksAndFullWidthSpaces(s, 0);
    const Kinds kinds = KindMap(s);
    std::size_t end = s.size();
    while (end > begin) {
        // Going backwards, the bytes alone do not tell where a character starts, hence the kinds
        // map: 83 81 40 ends in the pair 81 40, yet 81 is a trail there and nothing is cut.
        if (IsBlankByte(ByteAt(s, end - 1)))
            --end;
        else if (end - begin >= 2 && kinds[end - 2] == KindLead && IsFullWidthSpaceAt(s, end - 2))
            end -= 2;
        else
            break;
    }
    return AnsiString(s.substr(begin, end - begin));
}

void SplitAt(AnsiString& s, std::string_view delim, AnsiString& token)
{
    SplitAtFirst(s, delim, token);
}

void SplitAt(WideString& s, std::u16string_view delim, WideString& token)
{
    SplitAtFirst(s, delim, token);
}

void SplitWord(AnsiString& s, AnsiString& token)
{
    // The split is at the first space, so text that begins with a space gives an empty token.
    SplitAt(s, " ", token);
    DropLeadingSpaces(s);
}

void SplitWord(WideString& s, WideString& token)
{
    SplitAt(s, u" ", token);
    DropLeadingSpaces(s);
}

void SplitLine(WideString& s, WideString& line)
{
    const std::size_t end = s.find_first_of(u"\r\n");
    if (end == WideString::npos) {
        line = std::move(s);
        s.clear();
        return;
    }
    // CR LF counts as one line end, a lone CR or LF as one as well. "a\r\n\r\nb" therefore yields
    // "a", an empty line and "b".
    const bool crlf = s[end] == u'\r' && end + 1 < s.size() && s[end + 1] == u'\n';
    line = s.substr(0, end);
    s.erase(0, end + (crlf ? 2 : 1));
}

void NextToken(AnsiString& s, AnsiString& token)
{
    token.clear();
    if (s.empty())
        return;
    // Brought down to the one-byte bracket, so that the length of 1 in opening fits this form too.
    if (HasAt(s, 0, FullWidthOpen))
        s.replace(0, FullWidthOpen.size(), "(");

    std::size_t opening = 1;
    std::optional<std::size_t> end;
    if (s[0] == '"') {
        end = FindQuoteEnd(s);
    } else if (s[0] == '(') {
        end = FindBracketEnd(s);
    } else {
        opening = 0;
        end = FindPlainEnd(s);
    }
    // An unclosed quote or bracket, or a last plain word: the token is everything after the
    // opening mark.
    if (!end) {
        token = s.substr(opening);
        s.clear();
        return;
    }
    token = s.substr(opening, *end - opening);
    // A closing quote or bracket is dropped with the blanks after it; a plain token ends at a blank.
    const std::size_t closing = opening;
    // For "a b" in quotes followed by two blanks and c, end is 4, the token has 3 bytes, and
    // erasing up to index 7 leaves c.
    s.erase(0, SkipBlanksAndFullWidthSpaces(s, *end + closing));
}

void AppendLine(AnsiString& text, std::string_view line)
{
    // Lines made of blanks and full-width spaces are dropped, but a line that is kept goes in
    // untrimmed.
    if (TrimFullWidth(line).empty())
        return;
    if (!text.empty() && !text.ends_with("\r\n"))
        text += "\r\n";
    text += line;
}

bool IsChannelName(std::u16string_view s)
{
    return !s.empty() && std::u16string_view(u"#&+!").find(s[0]) != std::u16string_view::npos;
}

int FindText(std::string_view sub, std::string_view s, int start, SearchDirection direction, CaseMode mode, int window)
{
    if (sub.empty() || s.empty())
        return 0;
    // The kinds are built from the beginning of s even when start lies further on, because lead
    // and trail bytes are told apart by what precedes them.
    const MatchText text(s, mode);
    const MatchText pattern(sub, mode);
    return SearchArea(sub.size(), s.size(), start, direction, window,
                      [&](std::size_t pos) { return MatchesAt(text, pattern, pos); });
}

int FindText(std::u16string_view sub, std::u16string_view s, int start, SearchDirection direction, CaseMode mode,
             int window)
{
    return SearchArea(sub.size(), s.size(), start, direction, window,
                      [&](std::size_t pos) { return SameUnits(s.substr(pos, sub.size()), sub, mode); });
}

bool StartsWith(std::string_view sub, std::string_view s)
{
    // Needed because MatchesAt refuses an empty pattern, whereas the UTF-16 version accepts one.
    if (sub.empty())
        return true;
    return sub.size() <= s.size() && MatchesAt(MatchText(s, CaseMode::Exact), MatchText(sub, CaseMode::Exact), 0);
}

bool StartsWith(std::u16string_view sub, std::u16string_view s)
{
    return s.starts_with(sub);
}

bool EndsWith(std::string_view sub, std::string_view s)
{
    if (sub.empty())
        return true;
    // The size test comes first so that the unsigned subtraction cannot wrap.
    return sub.size() <= s.size() &&
           MatchesAt(MatchText(s, CaseMode::Exact), MatchText(sub, CaseMode::Exact), s.size() - sub.size());
}

bool EndsWith(std::u16string_view sub, std::u16string_view s)
{
    return s.ends_with(sub);
}

bool ContainsText(std::string_view sub, std::string_view s)
{
    return FindText(sub, s, 1, SearchDirection::Forward, CaseMode::IgnoreCase) > 0;
}

int IndexOfText(std::u16string_view s, const std::vector<WideString>& list)
{
    const auto hit = std::find_if(list.begin(), list.end(), [&](const WideString& e) { return SameText(s, e); });
    // Counts from 0 with -1 for "not found", unlike FindText.
    return hit == list.end() ? -1 : static_cast<int>(hit - list.begin());
}

AnsiString ReplaceAll(std::string_view s, std::string_view oldText, std::string_view newText)
{
    return ReplacePass(s, {AnsiString(oldText)}, {AnsiString(newText)}, CaseMode::Exact);
}

int CountOccurrences(std::string_view sub, std::string_view s, bool skipOverlaps)
{
    return CountMatches(MatchText(s, CaseMode::Exact), MatchText(sub, CaseMode::Exact), skipOverlaps);
}

AnsiString MultiReplace(std::string_view s, const std::vector<AnsiString>& patterns,
                        const std::vector<AnsiString>& replacements, CaseMode mode)
{
    // Lists of unequal length give an empty result, not the unchanged text.
    if (patterns.size() != replacements.size())
        return {};
    return ReplacePass(s, patterns, replacements, mode);
}

int CharsetClass(std::u16string_view s, std::u16string_view set)
{
    if (s.empty() || set.empty())
        return 0;
    const auto inSet =
        std::count_if(s.begin(), s.end(), [&](char16_t c) { return set.find(c) != std::u16string_view::npos; });
    // The answer is 1 when all characters are in the set, 2 when none is, 3 for a mixture, and 0
    // when either argument is empty.
    if (inSet == static_cast<std::ptrdiff_t>(s.size()))
        return 1;
    return inSet == 0 ? 2 : 3;
}

char16_t FoldCase(char16_t c)
{
    if (c >= u'A' && c <= u'Z')
        return static_cast<char16_t>(c + (u'a' - u'A'));
    // Full-width A to Z folds like ASCII, by the same distance of 0x20. Other letters stay as they
    // are, so accented capitals differ from their small forms.
    if (c >= u'\uFF21' && c <= u'\uFF3A')
        return static_cast<char16_t>(c + (u'\uFF41' - u'\uFF21'));
    return c;
}

int CompareText(std::u16string_view a, std::u16string_view b)
{
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i) {
        const char16_t x = FoldCase(a[i]);
        const char16_t y = FoldCase(b[i]);
        if (x != y)
            return x < y ? -1 : 1;
    }
    if (a.size() == b.size())
        return 0;
    // When the common part is equal the shorter text sorts first: "ab" before "abc".
    return a.size() < b.size() ? -1 : 1;
}

bool SameText(std::u16string_view a, std::u16string_view b)
{
    return SameUnits(a, b, CaseMode::IgnoreCase);
}

int CompareText(std::string_view a, std::string_view b)
{
    const int order = FoldBytes(a).compare(FoldBytes(b));
    // Reduces the result to -1, 0 or 1, since compare promises no more than the sign.
    return (order > 0) - (order < 0);
}

bool SameText(std::string_view a, std::string_view b)
{
    // Folding keeps the length, so texts of different size can be told apart without folding them.
    return a.size() == b.size() && FoldBytes(a) == FoldBytes(b);
}

} // namespace ombrel
