#pragma once
// What the member list view shows of a channel, kept beside it so that one JOIN, PART or mode change
// in a channel of thousands touches one item instead of refilling the view. The items are always those
// a fill from scratch would give: the channel's members in member-list order, minus the kicked nick.
#include "irc/ZavAVE.h"
#include "sessions/SessionInterfaces.h"

#include <utility>
#include <vector>

namespace ombrel {

class TOmbrelChatServer;

enum class TMemberChange : std::uint8_t {
    mcSettled, // the engine has already changed the member
    mcLeaving, // the member goes after the next fills (PART, KICK)
};

class TMemberListShadow {
public:
    // True when the view shows Channel of Session through this shadow and nobody else changed it.
    bool Shows(const TOmbrelChatServer* session, const TIRCChannel* channel, const IMemberListView& view) const;
    void Invalidate();
    void Forget(const TOmbrelChatServer* session);
    void Forget(const TIRCChannel* channel);

    void Note(const TOmbrelChatServer* session, const TIRCChannel* channel, const AnsiString& nick,
              TMemberChange change);
    void NoteAll(const TOmbrelChatServer* session, const TIRCChannel* channel);

    // Refills the view from scratch; Selected are the captions to select again.
    void Fill(const TOmbrelChatServer* session, const TIRCChannel* channel, IMemberListView& view,
              const AnsiString& excluded, const std::vector<WideString>& selected);
    // Brings the noted members (and, when needed, every member) up to date in the view.
    void Update(IMemberListView& view, const AnsiString& excluded);

private:
    struct TEntry {
        AnsiString Name;
        int State;
    };
    // What one update changes, by the entries' indexes before it, in ascending order.
    struct TSplice {
        std::vector<int> Removed;
        std::vector<int> AddedAt;
        std::vector<const TIRCChannelMember*> Added;
    };

    bool Matches(const TOmbrelChatServer* session, const TIRCChannel* channel) const;
    std::pair<int, bool> Locate(std::string_view nick) const;
    const TIRCChannelMember* Wanted(std::string_view nick, const AnsiString& excluded) const;
    void CompareNoted(IMemberListView& view, const AnsiString& excluded, TSplice& splice);
    void CompareAll(IMemberListView& view, const AnsiString& excluded, TSplice& splice);
    void Compare(IMemberListView& view, int index, const TIRCChannelMember& member, TSplice& splice);
    void Apply(IMemberListView& view, const TSplice& splice);
    int WantedCount(const AnsiString& excluded) const;
    void KeepLeaving();

    const TOmbrelChatServer* FSession = nullptr;
    const TIRCChannel* FChannel = nullptr;
    const IMemberListView* FView = nullptr;
    std::vector<TEntry> FEntries; // by value: one allocation for a channel of thousands
    std::vector<std::pair<AnsiString, TMemberChange>> FNoted;
    bool FCompareAll = false;
};

} // namespace ombrel
