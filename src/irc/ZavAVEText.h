#pragma once
// Small text helpers of the engine's hot path: they work on views so that a line is decoded once and
// then only sliced.
#include "text/Strings.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace ombrel {

// Conversions between wide text and host code-page bytes; plain ASCII takes a fast path.
AnsiString ToHostBytes(std::u16string_view text);
WideString FromHostBytes(std::string_view bytes);

// CompareText on host code-page bytes, folded on the fly instead of through two folded copies: the
// sorted lists compare on every lookup.
int CompareNames(std::string_view a, std::string_view b);

// Calls Take for every non-empty space-separated word of Text.
template <class TTake> void ForEachWord(std::string_view text, TTake&& take)
{
    while (!text.empty()) {
        std::size_t space = text.find(' ');
        std::string_view word = text.substr(0, space);
        text.remove_prefix(space == std::string_view::npos ? text.size() : space + 1);
        if (!word.empty()) {
            take(word);
        }
    }
}

// SplitWord on a view: the part before the first space; S keeps the rest without its leading spaces.
std::u16string_view SplitWordView(std::u16string_view& s);
// One IRC parameter: a leading ":" takes the whole remainder, otherwise one word (see SplitWordView).
std::u16string_view NextParamView(std::u16string_view& s);

// Decimal numbers as a strict decimal parse (an optional "-", then digits only); nullopt otherwise.
std::optional<std::int64_t> ParseInt64(std::u16string_view text);
int ParseIntDef(std::u16string_view text, int fallback);

// TrimRight that gives a text ending in U+0001 its closing U+0001 back after the trimming.
WideString TrimRightKeepCtcp(std::u16string_view text);

WideString IntToWide(std::int64_t value);

// The developer log (stderr), written only when OMBREL_DEBUG_IRC=1 is set in the environment.
void IRCDebugLog(std::string_view text);

} // namespace ombrel
