#pragma once
// String operations shared by the whole system, for wide strings and for Shift_JIS byte strings.
// Byte-string operations never split a two-byte Shift_JIS character. Positions count from 1; 0 means
// "not found".
#include "text/Strings.h"

#include <string_view>
#include <vector>

namespace ombrel {

enum class SearchDirection { Forward, Backward };
enum class CaseMode { Exact, IgnoreCase };

// Shift_JIS character class of the byte at Position (from 1): 0 single byte, 1 lead byte, 2 trail byte.
int CharKind(std::string_view bytes, int position);
bool IsShiftJISLead(unsigned char byte);

WideString Trim(std::u16string_view s);
WideString TrimRight(std::u16string_view s);
AnsiString TrimFullWidth(std::string_view s);

void SplitAt(AnsiString& s, std::string_view delim, AnsiString& token);
void SplitAt(WideString& s, std::u16string_view delim, WideString& token);
void SplitWord(AnsiString& s, AnsiString& token);
void SplitWord(WideString& s, WideString& token);
void SplitLine(WideString& s, WideString& line);
void NextToken(AnsiString& s, AnsiString& token);
void AppendLine(AnsiString& text, std::string_view line);

bool IsChannelName(std::u16string_view s);

// Window < 0 means unlimited.
int FindText(std::string_view sub, std::string_view s, int start = 1,
             SearchDirection direction = SearchDirection::Forward, CaseMode mode = CaseMode::Exact,
             int window = -1);
int FindText(std::u16string_view sub, std::u16string_view s, int start = 1,
             SearchDirection direction = SearchDirection::Forward, CaseMode mode = CaseMode::Exact,
             int window = -1);

bool StartsWith(std::string_view sub, std::string_view s);
bool StartsWith(std::u16string_view sub, std::u16string_view s);
bool EndsWith(std::string_view sub, std::string_view s);
bool EndsWith(std::u16string_view sub, std::u16string_view s);
bool ContainsText(std::string_view sub, std::string_view s);
int IndexOfText(std::u16string_view s, const std::vector<WideString>& list);

AnsiString ReplaceAll(std::string_view s, std::string_view oldText, std::string_view newText);
int CountOccurrences(std::string_view sub, std::string_view s, bool skipOverlaps);
AnsiString MultiReplace(std::string_view s, const std::vector<AnsiString>& patterns,
                        const std::vector<AnsiString>& replacements, CaseMode mode);

// 1 every character of S is in Set, 2 none is, 3 some are; 0 when S or Set is empty.
int CharsetClass(std::u16string_view s, std::u16string_view set);

// Case-insensitive comparison and ordering that fold ASCII and full-width Latin letters only
// (locale-free, so sorted lists are the same on every machine).
char16_t FoldCase(char16_t c);
int CompareText(std::u16string_view a, std::u16string_view b);
bool SameText(std::u16string_view a, std::u16string_view b);
int CompareText(std::string_view a, std::string_view b);
bool SameText(std::string_view a, std::string_view b);

} // namespace ombrel
