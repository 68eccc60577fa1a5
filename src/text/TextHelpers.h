#pragma once
// String operations shared by the whole system, for wide strings and for Shift_JIS byte strings.
// Byte-string operations never split a two-byte Shift_JIS character: a match only counts when it starts
// and ends on the same kind of byte in both strings and does not end inside a character. Positions count
// from 1; 0 means "not found". Blanks are the characters up to U+0020 (bytes up to 0x20); some byte
// operations also take the full-width space 0x81 0x40 as a blank.
#include "text/Strings.h"

#include <string_view>
#include <vector>

namespace ombrel {

enum class SearchDirection { Forward, Backward };
enum class CaseMode { Exact, IgnoreCase };

// Shift_JIS character class of the byte at Position (from 1): 0 single byte, 1 lead byte, 2 trail byte;
// 0 outside the string.
int CharKind(std::string_view bytes, int position);
// Inline: the byte forms of the comparisons below ask it for every byte of every lookup in a sorted list.
inline bool IsShiftJISLead(unsigned char byte)
{
    return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

WideString Trim(std::u16string_view s);
WideString TrimRight(std::u16string_view s);
// Removes bytes up to 0x20 and full-width spaces at both ends.
AnsiString TrimFullWidth(std::string_view s);

// Token := S before the first Delim, S := the rest after it; without Delim, Token := S and S := empty.
void SplitAt(AnsiString& s, std::string_view delim, AnsiString& token);
void SplitAt(WideString& s, std::u16string_view delim, WideString& token);
// SplitAt with a space, then the spaces (only U+0020) that lead S are removed.
void SplitWord(AnsiString& s, AnsiString& token);
void SplitWord(WideString& s, WideString& token);
// Line := S up to the first CR or LF; S := the rest, without an LF directly after a CR.
void SplitLine(WideString& s, WideString& line);
// Takes the next plain, "quoted" or (bracketed) token of S; brackets nest, full-width ones too.
void NextToken(AnsiString& s, AnsiString& token);
// Appends Line to Text on a new CR LF line, unless Line is blank.
void AppendLine(AnsiString& text, std::string_view line);

bool IsChannelName(std::u16string_view s);

// Position of Sub in the Window characters of S from Start, or 0. Window < 0 means unlimited.
int FindText(std::string_view sub, std::string_view s, int start = 1,
             SearchDirection direction = SearchDirection::Forward, CaseMode mode = CaseMode::Exact, int window = -1);
int FindText(std::u16string_view sub, std::u16string_view s, int start = 1,
             SearchDirection direction = SearchDirection::Forward, CaseMode mode = CaseMode::Exact, int window = -1);

bool StartsWith(std::string_view sub, std::string_view s);
bool StartsWith(std::u16string_view sub, std::u16string_view s);
bool EndsWith(std::string_view sub, std::string_view s);
bool EndsWith(std::u16string_view sub, std::u16string_view s);
// Sub occurs in S, ignoring letter case; an empty Sub never does.
bool ContainsText(std::string_view sub, std::string_view s);
// Index of the first entry equal to S ignoring letter case, or -1.
int IndexOfText(std::u16string_view s, const std::vector<WideString>& list);

// Every exact occurrence of Old replaced, left to right, without rescanning inserted text.
AnsiString ReplaceAll(std::string_view s, std::string_view oldText, std::string_view newText);
// With skipOverlaps the count resumes after the end of each match.
int CountOccurrences(std::string_view sub, std::string_view s, bool skipOverlaps);
// One left-to-right pass; at each position the first matching pattern in list order is replaced.
// Empty patterns never match; lists of different lengths give an empty result.
AnsiString MultiReplace(std::string_view s, const std::vector<AnsiString>& patterns,
                        const std::vector<AnsiString>& replacements, CaseMode mode);

// 1 every character of S is in Set, 2 none is, 3 some are; 0 when S or Set is empty.
int CharsetClass(std::u16string_view s, std::u16string_view set);

// Case-insensitive comparison and ordering that fold ASCII and full-width Latin letters to lower case
// and compare everything else by code unit or byte (locale-free, so sorted lists are the same on every
// machine). The byte forms fold Shift_JIS characters, never a trail byte.
char16_t FoldCase(char16_t c);
int CompareText(std::u16string_view a, std::u16string_view b);
bool SameText(std::u16string_view a, std::u16string_view b);
int CompareText(std::string_view a, std::string_view b);
bool SameText(std::string_view a, std::string_view b);

// The bytes of S folded as the byte forms above fold them: ASCII letters and the full-width Latin
// capitals of Shift_JIS (0x82 0x60..0x79) become lower case. At must be called for 0, 1, 2, ... in
// turn, since whether a byte is a trail byte depends on the bytes before it. Inline: sorted lists
// compare with it on every lookup.
class TFoldingReader {
public:
    explicit TFoldingReader(std::string_view s) : FText(s) {}

    unsigned char At(std::size_t i)
    {
        const auto c = static_cast<unsigned char>(FText[i]);
        if (FTrail) {
            FTrail = false;
            return FLead == 0x82 && c >= 0x60 && c <= 0x79 ? static_cast<unsigned char>(c + 0x21) : c;
        }
        if (IsShiftJISLead(c) && i + 1 < FText.size()) {
            FTrail = true;
            FLead = c;
            return c;
        }
        return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + ('a' - 'A')) : c;
    }

private:
    std::string_view FText;
    bool FTrail = false;
    unsigned char FLead = 0;
};

} // namespace ombrel
