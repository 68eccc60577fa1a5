#pragma once
// Text queued for a channel: the pending messages of a session (TExtMessageList) and, during start-up
// only, the messages of channel-list files with the index of the server they belong to (TDexMessageList).
#include "records/CSongList.h"
#include "text/Strings.h"

#include <cstdint>

namespace ombrel {

class TExtMessage : public TSongData {
public:
    const char* ClassName() const override { return "TExtMessage"; }
    void AssignTo(TSongData* dest) const override;
    void LoadFromStream(std::istream& stream) override;
    void SaveToStream(std::ostream& stream) const override;

    const AnsiString& Dest() const { return FDest; }
    void SetDest(const AnsiString& value) { FDest = value; }
    const AnsiString& Message() const { return FMessage; }
    void SetMessage(const AnsiString& value) { FMessage = value; }

private:
    AnsiString FDest;
    AnsiString FMessage;
};

class TExtMessageList : public TSongDataArray {
public:
    const char* ClassName() const override { return "TExtMessageList"; }
    TExtMessage* Items(int index) const { return static_cast<TExtMessage*>(TSongDataArray::Items(index)); }
    TExtMessage* Add() { return static_cast<TExtMessage*>(TSongDataArray::Add()); }

    // The message of the first record for Dest (compared exactly), which leaves the list; empty when
    // there is none.
    AnsiString TakeMessage(const AnsiString& dest);

protected:
    void AssignPropertiesTo(TSongDataArray*) const override {}
    TSongData* CreateItem(int index) override { return StoreNewItem<TExtMessage>(index); }
};

// Its record form holds the ID alone.
class TDexMessage : public TExtMessage {
public:
    const char* ClassName() const override { return "TDexMessage"; }
    void AssignTo(TSongData* dest) const override;
    void LoadFromStream(std::istream& stream) override;
    void SaveToStream(std::ostream& stream) const override;

    // The index of the server setting the message belongs to.
    std::int32_t ID() const { return FID; }
    void SetID(std::int32_t value) { FID = value; }

private:
    std::int32_t FID = 0;
};

class TDexMessageList : public TSongDataArray {
public:
    const char* ClassName() const override { return "TDexMessageList"; }
    TDexMessage* Items(int index) const { return static_cast<TDexMessage*>(TSongDataArray::Items(index)); }
    TDexMessage* Add() { return static_cast<TDexMessage*>(TSongDataArray::Add()); }

protected:
    void AssignPropertiesTo(TSongDataArray*) const override {}
    TSongData* CreateItem(int index) override { return StoreNewItem<TDexMessage>(index); }
};

} // namespace ombrel
