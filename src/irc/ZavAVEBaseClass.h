#pragma once
// Base classes of the engine's model: the persistent-object assignment, the message destination shared by
// users and channels, the sorted owning list, and the channel members.
#include "irc/ZavAVESupport.h"
#include "text/Strings.h"

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

namespace ombrel {

// Assign copies another object's content; assigning between unrelated classes raises EConvertError with
// the assignment error text.
class TIRCPersistent {
public:
    virtual ~TIRCPersistent() = default;
    virtual const char* ClassName() const = 0;
    virtual void Assign(const TIRCPersistent& source);

protected:
    virtual void AssignTo(TIRCPersistent& dest) const;
    [[noreturn]] static void RaiseAssignError(const TIRCPersistent& source, const TIRCPersistent& dest);
};

enum class TIRCMessageKind { PrivMsg, Notice, Action };

// A user or channel as the destination of messages, sent in the destination's code page.
class TIRCCustomDest : public TIRCPersistent {
public:
    void* Data = nullptr; // the application's own object; not owned by the engine
    int AsciiCode = 0;    // the code page this destination writes in; 0 while not learned

    virtual void SendCommand(const WideString& command, const WideString& params) = 0;

    // Each in as many lines as MessagePieces gives.
    void PrivMsg(const WideString& text);
    void Notice(const WideString& text);
    void Action(const WideString& text);
    // The pieces a message goes out in, each one line the server takes as it relays it (see SplitToFit).
    // CTCP text (starting with U+0001) stays whole.
    std::vector<WideString> MessagePieces(TIRCMessageKind kind, const WideString& text) const;

protected:
    // The name a line puts after its command word.
    virtual WideString DestName() const = 0;
    // The code page a line to this destination goes out in.
    virtual int CodePageOf(std::u16string_view line) const = 0;
    // The bytes the server puts before our line when it relays it.
    virtual std::size_t RelayPrefixLength() const = 0;

private:
    void SendMessage(TIRCMessageKind kind, const WideString& piece);
};

// An owning list kept sorted by the items' SortKey() (byte strings in the host code page) with the
// locale-free case-insensitive CompareText; names occur once. One pointer an item: an insert or a removal
// in a channel of thousands moves one block of pointers.
template <class T> class TIRCSortedList {
public:
    // Bisection search; on a miss Index is the insertion position.
    bool Find(std::string_view key, int& index) const;
    T* FindItem(std::string_view key) const;
    T* Items(int index) const { return FItems[static_cast<std::size_t>(index)].get(); }
    int Count() const { return static_cast<int>(FItems.size()); }
    void Delete(int index) { Extract(index); }
    void Clear();
    int IndexOf(const T* item) const;

protected:
    T* InsertAt(int index, std::unique_ptr<T> item);
    std::unique_ptr<T> Extract(int index);
    // Sorts new items by key, keeping the first of equal keys.
    static void SortUnique(std::vector<std::unique_ptr<T>>& items);
    // Merges items that are sorted among themselves and absent from the list in one pass.
    void MergeSorted(std::vector<std::unique_ptr<T>>& items);

private:
    std::vector<std::unique_ptr<T>> FItems; // sorted by key
};

class TIRCChannelMember : public TIRCPersistent {
public:
    AnsiString Name;
    bool Op = false;
    bool Voice = false;
    int Index = 0; // order of arrival in the channel
    // The status prefixes held besides operator and voice (owner, admin, half-op), highest first.
    std::string OtherPrefixes;
    bool AboveOp = false; // one of them ranks above operator
    bool HalfOp = false;  // one of them ranks between operator and voice

    // Gives or takes one status prefix, placed by the server's ranking.
    void SetPrefix(const TIRCServerSupport& support, char prefix, bool on);
    // An operator, or a status above it: may give operator status.
    bool IsOperator() const { return Op || AboveOp; }
    // For the member list icons, by the highest status: -1 none, 0 operator (owners and admins too),
    // 1 voice, 2 operator and voice, 3 half-op.
    int State() const;
    std::string_view SortKey() const { return Name; }

    const char* ClassName() const override { return "TIRCChannelMember"; }
    void Assign(const TIRCPersistent& source) override;
};

class TIRCChannelMemberList : public TIRCPersistent, public TIRCSortedList<TIRCChannelMember> {
public:
    int NextIndex = 0;

    // Every leading status prefix of the server's is taken off and held ("@" sets Op, "+" Voice); a
    // "!user@host" after the nick is dropped. An existing member is returned unchanged; empty input gives
    // null.
    TIRCChannelMember* Add(std::string_view nameWithPrefix,
                           const TIRCServerSupport& support = TIRCServerSupport::Defaults());
    // Adds the space-separated names of one NAMES reply, in arrival order, with one merge.
    void AddNames(std::string_view names, const TIRCServerSupport& support = TIRCServerSupport::Defaults());
    // A member already named NewName makes the entry at Index go; otherwise it is renamed and re-sorted.
    void Rename(int index, const AnsiString& newName);
    bool IsOp(std::string_view name) const;

    const char* ClassName() const override { return "TIRCChannelMemberList"; }
    void Assign(const TIRCPersistent& source) override;

private:
    static std::unique_ptr<TIRCChannelMember> NewMember(std::string_view nameWithPrefix,
                                                        const TIRCServerSupport& support);
};

} // namespace ombrel

#include "irc/ZavAVESortedList.inl"
