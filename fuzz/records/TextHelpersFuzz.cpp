// Runs the Shift_JIS byte-string helpers on arbitrary bytes: the text, then two patterns, separated by
// zero bytes. Checks the properties every answer must have besides not crashing.
#include "text/TextHelpers.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using ombrel::AnsiString;
using ombrel::CaseMode;
using ombrel::SearchDirection;

// Returns exactly three pieces, padding with empty ones. Only the first two zero bytes split, so
// the third piece may contain zeros itself.
std::vector<AnsiString> Pieces(std::string_view input)
{
    std::vector<AnsiString> pieces;
    while (pieces.size() < 2) {
        const std::size_t zero = input.find('\0');
        if (zero == std::string_view::npos)
            break;
        pieces.emplace_back(input.substr(0, zero));
        input.remove_prefix(zero + 1);
    }
    pieces.emplace_back(input);
    pieces.resize(3);
    return pieces;
}

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

// Each call must take at least one byte off s, or a caller looping until s is empty would never
// finish.
void CheckTokens(AnsiString s)
{
    AnsiString token;
    while (!s.empty()) {
        const std::size_t before = s.size();
        ombrel::NextToken(s, token);
        Check(s.size() < before && token.size() <= before);
    }
}

// Positions count from 1 and 0 means not found. A hit must lie at or after start in both
// directions and, for a window of 0 or more, end inside it: with start 3, window 4 and a two-byte
// sub, 5 is the last position allowed.
void CheckSearch(const AnsiString& s, const AnsiString& sub, int start, int window)
{
    for (const auto direction : {SearchDirection::Forward, SearchDirection::Backward}) {
        const int pos = ombrel::FindText(sub, s, start, direction, CaseMode::Exact, window);
        if (pos == 0)
            continue;
        Check(pos >= start && s.compare(pos - 1, sub.size(), sub) == 0);
        Check(ombrel::CharKind(s, pos) != 2);
        Check(window < 0 || pos - start + sub.size() <= static_cast<std::size_t>(window));
    }
    // The result goes unchecked: a match that ignores case need not equal sub byte for byte.
    ombrel::FindText(sub, s, start, SearchDirection::Backward, CaseMode::IgnoreCase, window);
}

// Replacing a text with itself must change nothing, whether the pattern is empty, absent or
// repeated. Swapping a and b has no such simple answer, so that call only has to return.
void CheckReplacement(const AnsiString& s, const AnsiString& a, const AnsiString& b)
{
    Check(ombrel::ReplaceAll(s, a, a) == s);
    Check(ombrel::MultiReplace(s, {a, b}, {a, b}, CaseMode::Exact) == s);
    ombrel::MultiReplace(s, {a, b}, {b, a}, CaseMode::IgnoreCase);
    // Passing true may only lower the count, never raise it.
    Check(ombrel::CountOccurrences(a, s, true) <= ombrel::CountOccurrences(a, s, false));
    ombrel::ContainsText(a, s);
}

void CheckSplitAndTrim(const AnsiString& s, const AnsiString& delim)
{
    AnsiString rest = s;
    AnsiString token;
    ombrel::SplitAt(rest, delim, token);
    // Either the whole text became the token, or token, delimiter and rest join up to the original
    // with no byte lost.
    Check(token == s || token + delim + rest == s);
    const AnsiString trimmed = ombrel::TrimFullWidth(s);
    // Trimming must be complete in one pass, so a second pass finds nothing to remove.
    Check(ombrel::TrimFullWidth(trimmed) == trimmed);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::vector<AnsiString> pieces = Pieces(std::string_view(reinterpret_cast<const char*>(data), size));
    const AnsiString& s = pieces[0];
    CheckTokens(s);
    // The start runs from 1 to 7 and may lie past the end of a short text. An empty third piece
    // gives window -1, which is no limit; four bytes give 3.
    CheckSearch(s, pieces[1], 1 + static_cast<int>(size % 7), static_cast<int>(pieces[2].size()) - 1);
    CheckReplacement(s, pieces[1], pieces[2]);
    CheckSplitAndTrim(s, pieces[1]);
    return 0;
}
