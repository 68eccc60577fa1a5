#pragma once
// Template bodies of TIRCSortedList.
#include "irc/ZavAVEText.h"

#include <algorithm>

namespace ombrel {

template <class T> bool TIRCSortedList<T>::Find(std::string_view key, int& index) const
{
    int low = 0;
    int high = Count() - 1;
    while (low <= high) {
        int middle = (low + high) / 2;
        int order = CompareNames(FItems[static_cast<std::size_t>(middle)]->SortKey(), key);
        if (order < 0) {
            low = middle + 1;
        } else if (order > 0) {
            high = middle - 1;
        } else {
            index = middle;
            return true;
        }
    }
    index = low;
    return false;
}

template <class T> T* TIRCSortedList<T>::FindItem(std::string_view key) const
{
    int index;
    return Find(key, index) ? Items(index) : nullptr;
}

template <class T> int TIRCSortedList<T>::IndexOf(const T* item) const
{
    int index;
    if (item != nullptr && Find(item->SortKey(), index) && Items(index) == item) {
        return index;
    }
    return -1;
}

template <class T> void TIRCSortedList<T>::Clear()
{
    FItems.clear();
}

template <class T> T* TIRCSortedList<T>::InsertAt(int index, std::unique_ptr<T> item)
{
    T* inserted = item.get();
    FItems.insert(FItems.begin() + index, std::move(item));
    return inserted;
}

template <class T> std::unique_ptr<T> TIRCSortedList<T>::Extract(int index)
{
    std::unique_ptr<T> extracted = std::move(FItems[static_cast<std::size_t>(index)]);
    FItems.erase(FItems.begin() + index);
    return extracted;
}

template <class T> void TIRCSortedList<T>::SortUnique(std::vector<std::unique_ptr<T>>& items)
{
    auto less = [](const auto& a, const auto& b) { return CompareNames(a->SortKey(), b->SortKey()) < 0; };
    auto same = [](const auto& a, const auto& b) { return CompareNames(a->SortKey(), b->SortKey()) == 0; };
    std::stable_sort(items.begin(), items.end(), less);
    items.erase(std::unique(items.begin(), items.end(), same), items.end());
}

template <class T> void TIRCSortedList<T>::MergeSorted(std::vector<std::unique_ptr<T>>& items)
{
    // From the back: each new item's place among the old ones is found by bisection and the old items
    // above it move up in one block, so a merge costs one pass of moves.
    auto before = [](const std::unique_ptr<T>& item, std::string_view key) {
        return CompareNames(item->SortKey(), key) < 0;
    };
    std::size_t end = FItems.size();
    FItems.resize(end + items.size());
    for (std::size_t j = items.size(); j-- > 0;) {
        auto old = FItems.begin();
        auto place = std::lower_bound(old, old + static_cast<std::ptrdiff_t>(end), items[j]->SortKey(), before);
        auto position = static_cast<std::size_t>(place - old);
        std::move_backward(place, old + static_cast<std::ptrdiff_t>(end),
                           old + static_cast<std::ptrdiff_t>(end + j + 1));
        FItems[position + j] = std::move(items[j]);
        end = position;
    }
    items.clear();
}

} // namespace ombrel
