#pragma once
// The base of every stored record (TSongData) and the owning, index-addressed record list
// (TSongDataArray): deep copy with Assign and a little-endian byte-stream form.
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace ombrel {

// The assignment error: "%s を %s に代入することはできません".
class EConvertError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A stream that ends before a record is complete, or holds an impossible item count.
class EReadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A record file that cannot be opened, created or completely written.
class EFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TSongData {
public:
    virtual ~TSongData() = default;

    virtual const char* ClassName() const = 0;
    // Copies this record's fields into Dest; the base raises the assignment error.
    virtual void AssignTo(TSongData* dest) const;
    // Copies Source into this record through Source's AssignTo; a null Source raises the assignment error.
    void Assign(const TSongData* source);

    virtual void LoadFromStream(std::istream& stream) = 0;
    virtual void SaveToStream(std::ostream& stream) const = 0;

    // "<source class> を <destination class> に代入することはできません", "nil" for a missing object.
    [[noreturn]] static void RaiseAssignError(const TSongData* source, const TSongData* dest);
};

class TSongDataArray : public TSongData {
public:
    TSongDataArray() = default;
    TSongDataArray(const TSongDataArray&) = delete;
    TSongDataArray& operator=(const TSongDataArray&) = delete;
    ~TSongDataArray() override;

    int Count() const { return FCount; }
    int Capacity() const { return static_cast<int>(FItems.size()); }
    // Shrinking frees the items beyond the new capacity; a capacity below 0 or above
    // TListClone::MaxListSize raises EListError.
    void SetCapacity(int capacity);

    // Null when the index is out of range.
    TSongData* Items(int index) const;
    // Assigns Source to the item at a valid index; a bad index raises EListError.
    void SetItems(int index, const TSongData* source);
    TSongData* Add();
    // Frees the item at a valid index; a bad index raises EListError.
    void Delete(int index);
    void Clear();

    void AssignTo(TSongData* dest) const override;
    // Reading replaces the items; a short or corrupt stream raises EReadError and may leave
    // the items read so far.
    void LoadFromStream(std::istream& stream) override;
    void SaveToStream(std::ostream& stream) const override;
    void LoadFromFile(const std::string& fileName);
    void SaveToFile(const std::string& fileName) const;

protected:
    // Copies the list's own properties (not its items); the base raises the assignment error.
    virtual void AssignPropertiesTo(TSongDataArray* dest) const;
    // Creates a new item owned by the list, stores it at Index and returns it.
    virtual TSongData* CreateItem(int index) = 0;
    void StoreItem(int index, std::unique_ptr<TSongData> item);

    // For CreateItem: makes a TItem from Args, stores it at Index and returns it.
    template <class TItem, class... Args> TItem* StoreNewItem(int index, Args&&... args)
    {
        auto item = std::make_unique<TItem>(std::forward<Args>(args)...);
        TItem* result = item.get();
        StoreItem(index, std::move(item));
        return result;
    }

private:
    void CheckIndex(int index) const;

    int FCount = 0;
    std::vector<std::unique_ptr<TSongData>> FItems;
};

// Little-endian field codecs of the stream form. Readers raise EReadError on a short stream; a string
// longer than its field is written cut to the field's maximum. A read string ends at its first zero byte.
namespace StreamIO {
inline constexpr std::size_t MaxShortString = 255;
inline constexpr std::size_t MaxWordString = 65535;

void WriteInt32(std::ostream& s, std::int32_t v);
void WriteInt64(std::ostream& s, std::int64_t v);
void WriteBool(std::ostream& s, bool v);
void WriteShortString(std::ostream& s, const std::string& v);
void WriteWordString(std::ostream& s, const std::string& v);
std::int32_t ReadInt32(std::istream& s);
std::int64_t ReadInt64(std::istream& s);
bool ReadBool(std::istream& s);
std::string ReadShortString(std::istream& s);
std::string ReadWordString(std::istream& s);
} // namespace StreamIO

} // namespace ombrel
