#pragma once
// The update check's rules: the published version read from the update-information page, compared with
// the program's own, and the once-a-day trigger.
#include "text/Strings.h"

#include <chrono>
#include <compare>
#include <cstddef>
#include <string_view>

namespace ombrel {

struct TVersionTriple {
    int Major = 0;
    int Minor = 0;
    int Release = 0;

    auto operator<=>(const TVersionTriple&) const = default;
};

// A page body larger than this is dropped unread: the page names one version.
constexpr std::size_t MaxUpdatePageBytes = 1024 * 1024;

// The body (UTF-8) cut after "<h3>ダウンロード</h3>", then after "<strong>", then before "</strong>"; a
// missing first or second marker leaves nothing, a missing last one keeps the rest.
WideString PublishedVersionText(std::string_view body);

// The major number before the first "."; of the rest the last two characters are the release and those
// before them the minor number; each part that is no number counts 0 ("1.108" is 1, 1, 8).
TVersionTriple ParseVersionText(std::u16string_view text);

// A check is due when today is later than the day of the last one.
bool UpdateCheckDue(std::chrono::year_month_day lastCheck, std::chrono::year_month_day today);

// The last check day assumed when none is stored or it cannot be read.
std::chrono::year_month_day NoLastCheckDay(std::chrono::year_month_day today);

} // namespace ombrel
