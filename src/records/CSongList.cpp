/*
 * Implements deep copying and a byte-stream form for records and for lists that own their records.
 * Assign hands the work to the source's AssignTo, and a list's AssignTo rebuilds the destination
 * by adding items there and assigning each one. Loading follows the same pattern: Add creates an
 * item through the subclass's CreateItem, then the item reads itself. StreamIO writes no tags, so
 * fields must be read in the order they were written.
 */
#include "records/CSongList.h"

#include "records/ListClone.h"

#include <algorithm>
#include <fstream>
#include <istream>
#include <ostream>

namespace ombrel {

void TSongData::RaiseAssignError(const TSongData* source, const TSongData* dest)
{
    const std::string sourceName = source ? source->ClassName() : "nil";
    const std::string destName = dest ? dest->ClassName() : "nil";
    throw EConvertError(sourceName + " を " + destName + " に代入することはできません");
}

void TSongData::AssignTo(TSongData* dest) const
{
    RaiseAssignError(this, dest);
}

void TSongData::Assign(const TSongData* source)
{
    if (!source)
        RaiseAssignError(nullptr, this);
    source->AssignTo(this);
}

TSongDataArray::~TSongDataArray()
{
    Clear();
}

void TSongDataArray::CheckIndex(int index) const
{
    if (index < 0 || index >= FCount)
        TListClone::Error(SListIndexError, index);
}

// The vector's length is the capacity, so growing adds empty slots and shrinking below FCount
// lowers the count too: 10 items cut to capacity 4 leave 4.
void TSongDataArray::SetCapacity(int capacity)
{
    if (capacity < 0 || capacity > TListClone::MaxListSize)
        TListClone::Error(SListCapacityError, capacity);
    FItems.resize(capacity);
    FCount = std::min(FCount, capacity);
}

TSongData* TSongDataArray::Items(int index) const
{
    if (index < 0 || index >= FCount)
        return nullptr;
    return FItems[index].get();
}

void TSongDataArray::SetItems(int index, const TSongData* source)
{
    CheckIndex(index);
    FItems[index]->Assign(source);
}

// The slot must exist before CreateItem, because StoreItem only replaces an existing one. FCount
// rises afterwards, so a CreateItem that throws leaves the count as it was.
TSongData* TSongDataArray::Add()
{
    if (Capacity() == FCount)
        SetCapacity(TListClone::GrownCapacity(Capacity()));
    TSongData* item = CreateItem(FCount);
    ++FCount;
    return item;
}

void TSongDataArray::StoreItem(int index, std::unique_ptr<TSongData> item)
{
    FItems.at(index) = std::move(item);
}

void TSongDataArray::Delete(int index)
{
    CheckIndex(index);
    FItems[index].reset();
    // Moving the pointers down leaves the freed last slot null while the capacity stays the same.
    std::move(FItems.begin() + index + 1, FItems.begin() + FCount, FItems.begin() + index);
    --FCount;
}

void TSongDataArray::Clear()
{
    FItems.clear();
    FItems.shrink_to_fit();
    FCount = 0;
}

void TSongDataArray::AssignPropertiesTo(TSongDataArray* dest) const
{
    RaiseAssignError(this, dest);
}

// A destination that is no list, null included, ends in the assignment error. The copies are made
// by the destination's own CreateItem and then filled by each item's Assign.
void TSongDataArray::AssignTo(TSongData* dest) const
{
    auto* list = dynamic_cast<TSongDataArray*>(dest);
    if (!list) {
        TSongData::AssignTo(dest);
        return;
    }
    // Clearing the destination first would lose every item when a list is assigned to itself.
    if (list == this)
        return;
    list->Clear();
    list->SetCapacity(Capacity());
    AssignPropertiesTo(list);
    for (int i = 0; i < FCount; ++i)
        list->Add()->Assign(FItems[i].get());
}

void TSongDataArray::LoadFromStream(std::istream& stream)
{
    Clear();
    const std::int32_t count = StreamIO::ReadInt32(stream);
    if (count < 0)
        throw EReadError("ストリームの読み込みエラー: 項目数が負です");
    // Items are read one at a time, so a corrupt count ends at the end of the stream instead of
    // reserving memory for it.
    for (std::int32_t i = 0; i < count; ++i)
        Add()->LoadFromStream(stream);
}

void TSongDataArray::SaveToStream(std::ostream& stream) const
{
    StreamIO::WriteInt32(stream, FCount);
    for (int i = 0; i < FCount; ++i)
        FItems[i]->SaveToStream(stream);
}

void TSongDataArray::LoadFromFile(const std::string& fileName)
{
    std::ifstream file(fileName, std::ios::binary);
    if (!file.is_open())
        throw EFileError("ファイル " + fileName + " を開けません");
    LoadFromStream(file);
}

void TSongDataArray::SaveToFile(const std::string& fileName) const
{
    std::ofstream file(fileName, std::ios::binary | std::ios::trunc);
    if (!file.is_open())
        throw EFileError("ファイル " + fileName + " を作成できません");
    SaveToStream(file);
    // Buffered bytes may be written only at close, so a full disk can show up as late as here;
    // checking before close would miss it.
    file.close();
    if (file.fail())
        throw EFileError("ファイル " + fileName + " に書き込めません");
}

namespace StreamIO {
namespace {

// Puts the lowest byte first whatever the machine's own order: 258 as 32 bits becomes 02 01 00 00.
template <class T> void WriteLittleEndian(std::ostream& s, T v)
{
    auto bits = static_cast<std::uint64_t>(v);
    char bytes[sizeof(T)];
    for (char& byte : bytes) {
        byte = static_cast<char>(bits & 0xFF);
        bits >>= 8;
    }
    s.write(bytes, sizeof(T));
}

std::string ReadBytes(std::istream& s, std::size_t length)
{
    std::string bytes(length, '\0');
    s.read(bytes.data(), static_cast<std::streamsize>(length));
    if (static_cast<std::size_t>(s.gcount()) != length)
        throw EReadError("ストリームの読み込みエラー: データが途中で終わっています");
    return bytes;
}

template <class T> T ReadLittleEndian(std::istream& s)
{
    const std::string bytes = ReadBytes(s, sizeof(T));
    std::uint64_t bits = 0;
    // Starts at the last byte, the highest, and shifts each lower one in: 02 01 00 00 gives 258.
    // The cast to unsigned char keeps bytes above 0x7F from spreading sign bits.
    for (std::size_t i = sizeof(T); i-- > 0;)
        bits = (bits << 8) | static_cast<unsigned char>(bytes[i]);
    return static_cast<T>(bits);
}

void WriteString(std::ostream& s, const std::string& v, std::size_t maxLength)
{
    const std::size_t length = std::min(v.size(), maxLength);
    s.write(v.data(), static_cast<std::streamsize>(length));
}

std::string TextUpToZero(std::string bytes)
{
    bytes.resize(std::min(bytes.find('\0'), bytes.size()));
    return bytes;
}

} // namespace

void WriteInt32(std::ostream& s, std::int32_t v)
{
    WriteLittleEndian<std::uint32_t>(s, static_cast<std::uint32_t>(v));
}

void WriteInt64(std::ostream& s, std::int64_t v)
{
    WriteLittleEndian<std::uint64_t>(s, static_cast<std::uint64_t>(v));
}

void WriteBool(std::ostream& s, bool v)
{
    WriteLittleEndian<std::uint8_t>(s, v ? 1 : 0);
}

// The length and the bytes are cut to the same limit, so they agree: 300 bytes are stored as the
// length 255 and the first 255 bytes.
void WriteShortString(std::ostream& s, const std::string& v)
{
    WriteLittleEndian<std::uint8_t>(s, static_cast<std::uint8_t>(std::min(v.size(), MaxShortString)));
    WriteString(s, v, MaxShortString);
}

void WriteWordString(std::ostream& s, const std::string& v)
{
    WriteLittleEndian<std::uint16_t>(s, static_cast<std::uint16_t>(std::min(v.size(), MaxWordString)));
    WriteString(s, v, MaxWordString);
}

std::int32_t ReadInt32(std::istream& s)
{
    return static_cast<std::int32_t>(ReadLittleEndian<std::uint32_t>(s));
}

std::int64_t ReadInt64(std::istream& s)
{
    return static_cast<std::int64_t>(ReadLittleEndian<std::uint64_t>(s));
}

bool ReadBool(std::istream& s)
{
    return ReadLittleEndian<std::uint8_t>(s) != 0;
}

// The whole field is consumed even when a zero byte cuts the text short, so the next read starts
// at the next field.
std::string ReadShortString(std::istream& s)
{
    return TextUpToZero(ReadBytes(s, ReadLittleEndian<std::uint8_t>(s)));
}

std::string ReadWordString(std::istream& s)
{
    return TextUpToZero(ReadBytes(s, ReadLittleEndian<std::uint16_t>(s)));
}

} // namespace StreamIO

} // namespace ombrel
