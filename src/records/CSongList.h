#pragma once
// The base of every stored record (TSongData) and the owning, index-addressed record list
// (TSongDataArray): deep copy with Assign and a little-endian byte-stream form.
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace ombrel {

// The assignment error: "%s を %s に代入することはできません".
class EConvertError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A stream that ends before a record is complete.
class EReadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TSongData {
public:
    virtual ~TSongData() = default;

    virtual const char* ClassName() const = 0;
    // Copies this record's fields into Dest; the base raises the assignment error.
    virtual void AssignTo(TSongData* dest) const;
    void Assign(const TSongData* source);

    virtual void LoadFromStream(std::istream& stream) = 0;
    virtual void SaveToStream(std::ostream& stream) const = 0;

    [[noreturn]] static void RaiseAssignError(const TSongData* source, const TSongData* dest);
};

class TSongDataArray : public TSongData {
public:
    ~TSongDataArray() override;

    int Count() const { return FCount; }
    int Capacity() const { return static_cast<int>(FItems.size()); }
    void SetCapacity(int capacity);

    // Null when the index is out of range.
    TSongData* Items(int index) const;
    // Assigns Source to the item at a valid index.
    void SetItems(int index, const TSongData* source);
    TSongData* Add();
    void Delete(int index);
    void Clear();

    void AssignTo(TSongData* dest) const override;
    void LoadFromStream(std::istream& stream) override;
    void SaveToStream(std::ostream& stream) const override;
    void LoadFromFile(const std::string& fileName);
    void SaveToFile(const std::string& fileName) const;

    // The growth rule shared with TListClone: +capacity/4 above 64, +16 from 9, else +4.
    static int GrownCapacity(int capacity);

protected:
    // Copies the list's own properties (not its items); the base raises the assignment error.
    virtual void AssignPropertiesTo(TSongDataArray* dest) const;
    // Creates a new item owned by the list, stores it at Index and returns it.
    virtual TSongData* CreateItem(int index) = 0;
    void StoreItem(int index, std::unique_ptr<TSongData> item);

private:
    int FCount = 0;
    std::vector<std::unique_ptr<TSongData>> FItems;
};

// Little-endian field codecs of the stream form. Readers raise EReadError on a short stream; a string
// longer than its field is written cut to the field's maximum. A read string ends at its first zero byte.
namespace StreamIO {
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
