/*
 * Provides a growable array of untyped pointers and, on top of it, a list of integers that keeps
 * each value in its own heap cell. TListClone does not own its entries; it only reports additions
 * and removals of non-null ones through Notify. TRecordList owns its cells, so it frees them
 * itself before it empties the inner list.
 */
#include "records/ListClone.h"

#include <algorithm>
#include <string>

namespace ombrel {

TListClone::~TListClone()
{
    TListClone::Clear();
}

// Steps widen with size: from 0 the capacities run 4, 8, 12, 28, 44, 60, 76, 95.
int TListClone::GrownCapacity(int capacity)
{
    if (capacity > 64)
        return capacity + capacity / 4;
    if (capacity > 8)
        return capacity + 16;
    return capacity + 4;
}

void TListClone::Error(const char* messageFormat, int number)
{
    std::string message = messageFormat;
    const auto at = message.find("%d");
    if (at != std::string::npos)
        message.replace(at, 2, std::to_string(number));
    throw EListError(message);
}

// Limit is itself allowed: Insert passes FCount so that it can append, while Delete and Items pass
// FCount - 1, which rejects every index in an empty list.
void TListClone::CheckIndex(int index, int limit) const
{
    if (index < 0 || index > limit)
        Error(SListIndexError, index);
}

int TListClone::Add(void* entry)
{
    const int index = FCount;
    if (FCount == FCapacity)
        Grow();
    FList[index] = entry;
    ++FCount;
    if (entry)
        Notify(entry, TListNotification::lnAdded);
    return index;
}

void TListClone::Insert(int index, void* entry)
{
    CheckIndex(index, FCount);
    if (FCount == FCapacity)
        Grow();
    std::move_backward(FList.begin() + index, FList.begin() + FCount, FList.begin() + FCount + 1);
    FList[index] = entry;
    ++FCount;
    if (entry)
        Notify(entry, TListNotification::lnAdded);
}

void TListClone::Delete(int index)
{
    CheckIndex(index, FCount - 1);
    void* entry = FList[index];
    --FCount;
    // FCount is already lowered, so the range ends at the old last entry. Notify comes last and
    // sees the list without the entry.
    std::move(FList.begin() + index + 1, FList.begin() + FCount + 1, FList.begin() + index);
    FList[FCount] = nullptr;
    if (entry)
        Notify(entry, TListNotification::lnDeleted);
}

void* TListClone::Items(int index) const
{
    CheckIndex(index, FCount - 1);
    return FList[index];
}

void TListClone::SetCapacity(int newCapacity)
{
    if (newCapacity < FCount || newCapacity > MaxListSize)
        Error(SListCapacityError, newCapacity);
    if (newCapacity == FCapacity)
        return;
    FList.resize(newCapacity);
    FList.shrink_to_fit();
    FCapacity = newCapacity;
}

void TListClone::SetCount(int newCount)
{
    if (newCount < 0 || newCount > MaxListSize)
        Error(SListCountError, newCount);
    if (newCount > FCapacity)
        SetCapacity(newCount);
    if (newCount > FCount) {
        std::fill(FList.begin() + FCount, FList.begin() + newCount, nullptr);
        FCount = newCount;
        return;
    }
    for (int i = FCount - 1; i >= newCount; --i)
        Delete(i);
}

void TListClone::Clear()
{
    // SetCapacity rejects a value below FCount, so the count must reach 0 first.
    SetCount(0);
    SetCapacity(0);
}

void TListClone::Grow()
{
    SetCapacity(GrownCapacity(FCapacity));
}

void TListClone::Notify(void*, TListNotification) {}

TRecordList::TRecordList() : FList(std::make_unique<TListClone>()) {}

TRecordList::~TRecordList()
{
    Clear();
}

int TRecordList::Add(std::int32_t value)
{
    // The unique_ptr keeps the cell until the list has taken it, because growing the list can
    // throw; releasing earlier would leak it.
    auto cell = std::make_unique<std::int32_t>(value);
    const int index = FList->Add(cell.get());
    cell.release();
    return index;
}

void TRecordList::Insert(int index, std::int32_t value)
{
    auto cell = std::make_unique<std::int32_t>(value);
    FList->Insert(index, cell.get());
    cell.release();
}

std::int32_t TRecordList::Items(int index) const
{
    return *static_cast<const std::int32_t*>(FList->Items(index));
}

int TRecordList::IndexOf(std::int32_t value) const
{
    for (int i = 0; i < FList->Count(); ++i)
        if (Items(i) == value)
            return i;
    return -1;
}

int TRecordList::Count() const
{
    return FList->Count();
}

void TRecordList::Clear()
{
    for (int i = 0; i < FList->Count(); ++i)
        delete static_cast<std::int32_t*>(FList->Items(i));
    FList->Clear();
}

} // namespace ombrel
