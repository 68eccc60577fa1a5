#pragma once
// A splice of the member list (IMemberListView::Splice) applied to any row store: the shadow's entries, the
// list model's rows, a test's recording. One pass over the rows, however many members a burst changed.
#include "sessions/SessionInterfaces.h"

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

namespace ombrel {

// Where the row at Row before the splice stands after it; -1 when it was removed.
inline int SplicedRow(int row, const std::vector<int>& removed, const std::vector<TMemberRowInsert>& added)
{
    auto gone = std::lower_bound(removed.begin(), removed.end(), row);
    if (gone != removed.end() && *gone == row) {
        return -1;
    }
    auto before = std::upper_bound(added.begin(), added.end(), row,
                                   [](int index, const TMemberRowInsert& insert) { return index < insert.Index; });
    return row - static_cast<int>(gone - removed.begin()) + static_cast<int>(before - added.begin());
}

// Rows after the splice; Make(i) gives the row of the i-th insert, at AddedIndexes[i].
template <class T, class Make>
void SpliceRows(std::vector<T>& rows, const std::vector<int>& removed, const std::vector<int>& addedIndexes, Make make)
{
    if (removed.empty() && addedIndexes.size() == 1) {
        rows.insert(rows.begin() + addedIndexes.front(), make(std::size_t{0}));
        return;
    }
    if (removed.size() == 1 && addedIndexes.empty()) {
        rows.erase(rows.begin() + removed.front());
        return;
    }
    std::vector<T> next;
    next.reserve(rows.size() - removed.size() + addedIndexes.size());
    std::size_t gone = 0;
    std::size_t insert = 0;
    for (std::size_t row = 0; row <= rows.size(); ++row) {
        for (; insert < addedIndexes.size() && static_cast<std::size_t>(addedIndexes[insert]) == row; ++insert) {
            next.push_back(make(insert));
        }
        if (row == rows.size()) {
            break;
        }
        if (gone < removed.size() && static_cast<std::size_t>(removed[gone]) == row) {
            ++gone;
            continue;
        }
        next.push_back(std::move(rows[row]));
    }
    rows = std::move(next);
}

inline std::vector<int> InsertIndexes(const std::vector<TMemberRowInsert>& added)
{
    std::vector<int> indexes;
    indexes.reserve(added.size());
    for (const TMemberRowInsert& insert : added) {
        indexes.push_back(insert.Index);
    }
    return indexes;
}

} // namespace ombrel
