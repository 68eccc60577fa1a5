#pragma once
// A growable array of untyped entries with checked indexes (TListClone), and the ordered list of 32-bit
// integers built on it (TRecordList, TNumericList).
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

namespace ombrel {

class EListError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The list errors; "%d" stands for the offending number.
inline constexpr const char* SListIndexError = "リストのインデックスが範囲を超えています (%d)";
inline constexpr const char* SListCapacityError = "リストの容量が超えました (%d)";
inline constexpr const char* SListCountError = "リストの個数を超えました (%d)";

enum class TListNotification { lnAdded, lnDeleted };

class TListClone {
public:
    static constexpr int MaxListSize = 134217727;

    TListClone() = default;
    TListClone(const TListClone&) = delete;
    TListClone& operator=(const TListClone&) = delete;
    virtual ~TListClone();

    int Add(void* entry);
    void Insert(int index, void* entry);
    void Delete(int index);
    void* Items(int index) const;
    int Count() const { return FCount; }
    int Capacity() const { return FCapacity; }
    void SetCapacity(int newCapacity);
    void SetCount(int newCount);
    virtual void Clear();

    [[noreturn]] static void Error(const char* messageFormat, int number);

    // The growth rule of every list here: +capacity/4 above 64, +16 from 9, else +4.
    static int GrownCapacity(int capacity);

protected:
    virtual void Grow();
    virtual void Notify(void* entry, TListNotification action);

private:
    void CheckIndex(int index, int limit) const;

    std::vector<void*> FList;
    int FCount = 0;
    int FCapacity = 0;
};

class TRecordList {
public:
    TRecordList();
    virtual ~TRecordList();
    TRecordList(const TRecordList&) = delete;
    TRecordList& operator=(const TRecordList&) = delete;

    int Add(std::int32_t value);
    void Insert(int index, std::int32_t value);
    std::int32_t Items(int index) const;
    int IndexOf(std::int32_t value) const;
    int Count() const;
    void Clear();

private:
    std::unique_ptr<TListClone> FList; // entries point to 4-byte cells this list allocates and frees
};

class TNumericList : public TRecordList {};

} // namespace ombrel
