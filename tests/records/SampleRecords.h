/*
 * Provides a two-level tree of records, a list of servers that are themselves lists of channels,
 * with every kind of field the stream format knows. The lists create their items through
 * CreateItem, both when items are added and when they are loaded or copied, so the item class of
 * each list is fixed there. Channels stream their own fields, while servers and the server list
 * leave streaming to the base class.
 */
#pragma once
// Small record classes shaped like the saved servers and channels, for the record tests and the
// stream fuzzer.
#include "records/CSongList.h"

#include <cstdint>
#include <istream>
#include <ostream>
#include <string>

namespace ombrel::sample {

class TTestServer;

// A channel-like record: strings, booleans and numbers of every field kind.
class TTestChannel : public TSongData {
public:
    explicit TTestChannel(TTestServer* owner = nullptr) : FOwner(owner) {}

    const char* ClassName() const override { return "TTestChannel"; }
    // FOwner is left out on purpose: the copy belongs to its own list. A null or foreign
    // destination makes the cast give null, and the base version then raises the conversion error.
    void AssignTo(TSongData* dest) const override
    {
        auto* channel = dynamic_cast<TTestChannel*>(dest);
        if (!channel) {
            TSongData::AssignTo(dest);
            return;
        }
        channel->Name = Name;
        channel->PassWord = PassWord;
        channel->AutoConnect = AutoConnect;
        channel->Logged = Logged;
        channel->FileName = FileName;
        channel->Position = Position;
        channel->ErrorCode = ErrorCode;
    }
    // The fields carry no names or tags, so the order and widths must match SaveToStream exactly.
    void LoadFromStream(std::istream& s) override
    {
        Name = StreamIO::ReadShortString(s);
        PassWord = StreamIO::ReadShortString(s);
        AutoConnect = StreamIO::ReadBool(s);
        Logged = StreamIO::ReadBool(s);
        FileName = StreamIO::ReadWordString(s);
        Position = StreamIO::ReadInt64(s);
        ErrorCode = StreamIO::ReadInt32(s);
    }
    void SaveToStream(std::ostream& s) const override
    {
        StreamIO::WriteShortString(s, Name);
        StreamIO::WriteShortString(s, PassWord);
        StreamIO::WriteBool(s, AutoConnect);
        StreamIO::WriteBool(s, Logged);
        StreamIO::WriteWordString(s, FileName);
        StreamIO::WriteInt64(s, Position);
        StreamIO::WriteInt32(s, ErrorCode);
    }
    // Ignores FOwner, so a channel equals its copy in another server.
    bool operator==(const TTestChannel& o) const
    {
        return Name == o.Name && PassWord == o.PassWord && AutoConnect == o.AutoConnect && Logged == o.Logged &&
               FileName == o.FileName && Position == o.Position && ErrorCode == o.ErrorCode;
    }

    // Not owned; null for a channel that stands alone.
    TTestServer* FOwner;
    std::string Name;
    std::string PassWord;
    bool AutoConnect = false;
    bool Logged = false;
    std::string FileName;
    std::int64_t Position = 0;
    std::int32_t ErrorCode = 0;
};

// A server-like list of channels with a property of its own that only Assign copies.
class TTestServer : public TSongDataArray {
public:
    const char* ClassName() const override { return "TTestServer"; }
    // The cast is valid because CreateItem stores nothing but channels. A null for an index
    // outside the list passes through.
    TTestChannel* Items(int index) const { return static_cast<TTestChannel*>(TSongDataArray::Items(index)); }
    TTestChannel* Add() { return static_cast<TTestChannel*>(TSongDataArray::Add()); }

    std::string Host;

protected:
    void AssignPropertiesTo(TSongDataArray* dest) const override
    {
        // The list being copied runs this on the destination. One that is not a TTestServer goes
        // to the base version, which raises.
        if (auto* server = dynamic_cast<TTestServer*>(dest))
            server->Host = Host;
        else
            TSongDataArray::AssignPropertiesTo(dest);
    }
    // Passes this server to the new channel as its owner.
    TSongData* CreateItem(int index) override { return StoreNewItem<TTestChannel>(index, this); }
};

class TTestServerList : public TSongDataArray {
public:
    const char* ClassName() const override { return "TTestServerList"; }
    TTestServer* Items(int index) const { return static_cast<TTestServer*>(TSongDataArray::Items(index)); }
    TTestServer* Add() { return static_cast<TTestServer*>(TSongDataArray::Add()); }

protected:
    // Empty because the list has no properties of its own. Without it the base version would
    // refuse every copy.
    void AssignPropertiesTo(TSongDataArray*) const override {}
    TSongData* CreateItem(int index) override { return StoreNewItem<TTestServer>(index); }
};

} // namespace ombrel::sample
