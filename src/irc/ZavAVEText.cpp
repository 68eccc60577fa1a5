/*
 * Converts between wide text and host code-page bytes, compares names with folding, cuts IRC lines
 * into words and parses decimal numbers. The splitting functions take the caller's view by
 * reference and move it forward, so successive calls read successive parameters of one line
 * without copying it. The words they return point into the caller's text, which must outlive them.
 */
#include "irc/ZavAVEText.h"

#include "platform/FileBytes.h"
#include "text/CodePages.h"
#include "text/TextHelpers.h"

#include <algorithm>
#include <cstdlib>

namespace ombrel {

namespace {

bool IsAscii(std::u16string_view text)
{
    for (char16_t c : text) {
        if (c >= 0x80) {
            return false;
        }
    }
    return true;
}

bool IsAscii(std::string_view bytes)
{
    for (char c : bytes) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            return false;
        }
    }
    return true;
}

} // namespace

int CompareNames(std::string_view a, std::string_view b)
{
    TFoldingReader left(a);
    TFoldingReader right(b);
    std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i) {
        // Compared as unsigned bytes, so that values from 0x80 up sort after ASCII instead of
        // before it.
        unsigned char x = left.At(i);
        unsigned char y = right.At(i);
        if (x != y) {
            return x < y ? -1 : 1;
        }
    }
    // The names agree up to the shorter length, so the shorter one sorts first: "bob" before
    // "bobby".
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

AnsiString ToHostBytes(std::u16string_view text)
{
    if (IsAscii(text)) {
        // Every unit is below 0x80 here, so narrowing it to one byte loses nothing.
        return AnsiString(text.begin(), text.end());
    }
    return EncodePlatform(text, cpHostDefault);
}

WideString FromHostBytes(std::string_view bytes)
{
    if (IsAscii(bytes)) {
        return WideString(bytes.begin(), bytes.end());
    }
    return DecodePlatform(bytes, cpHostDefault);
}

// A view that starts with a space yields an empty word, and the call still removes those spaces
// from the rest.
std::u16string_view SplitWordView(std::u16string_view& s)
{
    std::size_t space = s.find(u' ');
    std::u16string_view token = s.substr(0, space);
    if (space == std::u16string_view::npos) {
        s = {};
        return token;
    }
    s.remove_prefix(space + 1);
    std::size_t next = s.find_first_not_of(u' ');
    s.remove_prefix(next == std::u16string_view::npos ? s.size() : next);
    return token;
}

std::u16string_view NextParamView(std::u16string_view& s)
{
    if (!s.empty() && s.front() == u':') {
        // Only the first colon goes: "::) hi" gives ":) hi".
        std::u16string_view all = s.substr(1);
        s = {};
        return all;
    }
    return SplitWordView(s);
}

std::optional<std::int64_t> ParseInt64(std::u16string_view text)
{
    bool negative = !text.empty() && text.front() == u'-';
    if (negative) {
        text.remove_prefix(1);
    }
    // Nineteen digits reach at most 9999999999999999999, which fits 64 unsigned bits, so the loop
    // below cannot wrap. Leading zeros count toward the limit, and a lone "-" is refused as empty.
    if (text.empty() || text.size() > 19) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (char16_t c : text) {
        if (c < u'0' || c > u'9') {
            return std::nullopt;
        }
        value = value * 10 + static_cast<std::uint64_t>(c - u'0');
    }
    // Tested on the magnitude, so negative results end at -INT64_MAX and the negation below cannot
    // overflow.
    if (value > static_cast<std::uint64_t>(INT64_MAX)) {
        return std::nullopt;
    }
    auto signedValue = static_cast<std::int64_t>(value);
    return negative ? -signedValue : signedValue;
}

int ParseIntDef(std::u16string_view text, int fallback)
{
    std::optional<std::int64_t> value = ParseInt64(text);
    // A number outside 32 bits gives the fallback rather than a truncated value.
    if (!value || *value < INT32_MIN || *value > INT32_MAX) {
        return fallback;
    }
    return static_cast<int>(*value);
}

WideString TrimRightKeepCtcp(std::u16string_view text)
{
    WideString trimmed = TrimRight(text);
    if (!text.empty() && text.back() == u'\x01') {
        trimmed += u'\x01';
    }
    return trimmed;
}

WideString IntToWide(std::int64_t value)
{
    std::string digits = std::to_string(value);
    return WideString(digits.begin(), digits.end());
}

void IRCDebugLog(std::string_view text)
{
    // The environment is read once, on the first call; a later change has no effect in the same
    // run.
    static const bool enabled = [] {
        const char* flag = std::getenv("OMBREL_DEBUG_IRC");
        return flag != nullptr && std::string_view(flag) == "1";
    }();
    if (enabled)
        WriteErrorLine("[irc] " + std::string(text));
}

} // namespace ombrel
