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

// Rows after the splice, moved in place; Make(i) gives the row of the i-th insert, at AddedIndexes[i].
template <class T, class Make>
void SpliceRows(std::vector<T>& rows, const std::vector<int>& removed, const std::vector<int>& addedIndexes, Make make)
{
    // Removals first, moving rows down; each insert's place then counts the removed rows before it.
    std::vector<std::size_t> places(addedIndexes.begin(), addedIndexes.end());
    if (!removed.empty()) {
        std::size_t kept = static_cast<std::size_t>(removed.front());
        for (std::size_t row = kept, gone = 0; row < rows.size(); ++row) {
            if (gone < removed.size() && static_cast<std::size_t>(removed[gone]) == row) {
                ++gone;
            } else {
                rows[kept++] = std::move(rows[row]);
            }
        }
        rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(kept), rows.end());
        auto gone = removed.begin();
        for (std::size_t& place : places) {
            for (; gone != removed.end() && static_cast<std::size_t>(*gone) < place; ++gone) {
            }
            place -= static_cast<std::size_t>(gone - removed.begin());
        }
    }
    // Then inserts from the back, as a merge: each block of old rows moves up once.
    std::size_t end = rows.size();
    rows.resize(end + places.size());
    for (std::size_t i = places.size(); i-- > 0;) {
        std::move_backward(rows.begin() + static_cast<std::ptrdiff_t>(places[i]),
                           rows.begin() + static_cast<std::ptrdiff_t>(end),
                           rows.begin() + static_cast<std::ptrdiff_t>(end + i + 1));
        rows[places[i] + i] = make(i);
        end = places[i];
    }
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
