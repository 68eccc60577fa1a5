/*
 * Inserts each keyword where a binary search places it, which keeps the list sorted; a match
 * ignoring case keeps the spelling already stored.
 */
#include "display/KeywordList.h"

#include "text/TextHelpers.h"

#include <algorithm>

namespace ombrel {

void TKeywordList::Add(std::u16string_view keyword)
{
    const auto at =
        std::lower_bound(FItems.begin(), FItems.end(), keyword,
                         [](const WideString& item, std::u16string_view key) { return CompareText(item, key) < 0; });
    if (at != FItems.end() && CompareText(*at, keyword) == 0)
        return;
    FItems.insert(at, WideString(keyword));
}

} // namespace ombrel
