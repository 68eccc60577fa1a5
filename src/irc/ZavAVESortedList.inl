#pragma once
// Template bodies of TIRCSortedList.
#include "text/TextHelpers.h"

#include <algorithm>

namespace ombrel {

template <class T>
bool TIRCSortedList<T>::Find(std::string_view key, int& index) const
{
    int low = 0;
    int high = Count() - 1;
    while (low <= high) {
        int middle = (low + high) / 2;
        int order = CompareText(FItems[static_cast<std::size_t>(middle)]->SortKey(), key);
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

template <class T>
T* TIRCSortedList<T>::FindItem(std::string_view key) const
{
    int index;
    return Find(key, index) ? Items(index) : nullptr;
}

template <class T>
int TIRCSortedList<T>::IndexOf(const T* item) const
{
    int index;
    if (item != nullptr && Find(item->SortKey(), index) && Items(index) == item) {
        return index;
    }
    return -1;
}

template <class T>
T* TIRCSortedList<T>::InsertAt(int index, std::unique_ptr<T> item)
{
    return FItems.insert(FItems.begin() + index, std::move(item))->get();
}

template <class T>
std::unique_ptr<T> TIRCSortedList<T>::Extract(int index)
{
    std::unique_ptr<T> item = std::move(FItems[static_cast<std::size_t>(index)]);
    FItems.erase(FItems.begin() + index);
    return item;
}

template <class T>
void TIRCSortedList<T>::MergeSorted(std::vector<std::unique_ptr<T>>& items)
{
    if (items.empty()) {
        return;
    }
    auto less = [](const std::unique_ptr<T>& a, const std::unique_ptr<T>& b) {
        return CompareText(a->SortKey(), b->SortKey()) < 0;
    };
    std::size_t middle = FItems.size();
    std::move(items.begin(), items.end(), std::back_inserter(FItems));
    items.clear();
    std::inplace_merge(FItems.begin(), FItems.begin() + static_cast<std::ptrdiff_t>(middle), FItems.end(), less);
}

} // namespace ombrel
