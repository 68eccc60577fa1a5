/*
 * Cuts the published version out of a page body, turns a version text into three comparable
 * numbers and decides by calendar day whether a check is due. Unreadable input raises no error: a
 * page without the markers gives an empty text, and that parses as 0, 0, 0.
 */
#include "update/UpdateCheck.h"

#include "text/TextHelpers.h"

#include <charconv>
#include <string>

namespace ombrel {

namespace {

// A decimal integer with an optional sign and surrounding spaces, else 0.
int NumberOrZero(std::u16string_view text)
{
    std::string digits;
    for (const char16_t c : Trim(text)) {
        if (c > 0x7F)
            return 0;
        digits += static_cast<char>(c);
    }
    // from_chars accepts a minus sign but no plus.
    if (digits.starts_with('+'))
        digits.erase(0, 1);
    int value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // Overflow or a leftover character makes the whole text 0: "12a" is 0, not 12.
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size())
        return 0;
    return value;
}

} // namespace

WideString PublishedVersionText(std::string_view body)
{
    WideString text = Utf8ToWide(body);
    WideString before;
    SplitAt(text, u"<h3>ダウンロード</h3>", before);
    SplitAt(text, u"<strong>", before);
    SplitAt(text, u"</strong>", before);
    return before;
}

TVersionTriple ParseVersionText(std::u16string_view text)
{
    WideString rest(text);
    WideString major;
    SplitAt(rest, u".", major);
    // "108" splits at 1 into "1" and "08"; two characters or fewer are all release, so "1.8" is 1,
    // 0, 8.
    const std::size_t releaseStart = rest.size() > 2 ? rest.size() - 2 : 0;
    return {NumberOrZero(major), NumberOrZero(std::u16string_view(rest).substr(0, releaseStart)),
            NumberOrZero(std::u16string_view(rest).substr(releaseStart))};
}

bool UpdateCheckDue(std::chrono::year_month_day lastCheck, std::chrono::year_month_day today)
{
    return today > lastCheck;
}

std::chrono::year_month_day NoLastCheckDay(std::chrono::year_month_day today)
{
    // Going through sys_days carries the subtraction across month and year ends.
    return std::chrono::year_month_day(std::chrono::sys_days(today) - std::chrono::days(20));
}

} // namespace ombrel
