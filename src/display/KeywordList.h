#pragma once
// A sorted list of call keywords: order and duplicates are decided ignoring letter case, so adding a
// string that is already present (in any case) does nothing.
#include "text/Strings.h"

#include <cstddef>
#include <vector>

namespace ombrel {

class TKeywordList {
public:
    void Add(std::u16string_view keyword);
    void Clear() { FItems.clear(); }
    std::size_t Count() const { return FItems.size(); }
    const WideString& operator[](std::size_t index) const { return FItems[index]; }
    const std::vector<WideString>& Items() const { return FItems; }

    bool operator==(const TKeywordList&) const = default;

private:
    std::vector<WideString> FItems;
};

} // namespace ombrel
