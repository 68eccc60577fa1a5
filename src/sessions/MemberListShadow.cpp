// The member list kept in step with a channel one member at a time.
#include "sessions/MemberListShadow.h"

#include "irc/ZavAVEText.h"
#include "text/TextHelpers.h"

#include <algorithm>

namespace ombrel {

namespace {

// Past this many noted members a whole comparison is cheaper than looking each one up.
constexpr std::size_t MaxNoted = 256;

} // namespace

bool TMemberListShadow::Matches(const TOmbrelChatServer* session, const TIRCChannel* channel) const
{
    return FChannel != nullptr && FSession == session && FChannel == channel;
}

bool TMemberListShadow::Shows(const TOmbrelChatServer* session, const TIRCChannel* channel,
                              const IMemberListView& view) const
{
    return Matches(session, channel) && FView == &view && view.Count() == static_cast<int>(FEntries.size());
}

void TMemberListShadow::Invalidate()
{
    FSession = nullptr;
    FChannel = nullptr;
    FView = nullptr;
    FEntries.clear();
    FNoted.clear();
    FCompareAll = false;
}

void TMemberListShadow::Forget(const TOmbrelChatServer* session)
{
    if (FSession == session) {
        Invalidate();
    }
}

void TMemberListShadow::Forget(const TIRCChannel* channel)
{
    if (FChannel == channel) {
        Invalidate();
    }
}

void TMemberListShadow::Note(const TOmbrelChatServer* session, const TIRCChannel* channel, const AnsiString& nick,
                             TMemberChange change)
{
    if (!Matches(session, channel) || nick.empty()) {
        return;
    }
    auto same = std::find_if(FNoted.begin(), FNoted.end(), [&](const auto& noted) { return noted.first == nick; });
    if (same != FNoted.end()) {
        same->second = std::max(same->second, change);
        return;
    }
    if (FNoted.size() >= MaxNoted) {
        FCompareAll = true;
        KeepLeaving();
    }
    FNoted.emplace_back(nick, change);
}

void TMemberListShadow::NoteAll(const TOmbrelChatServer* session, const TIRCChannel* channel)
{
    if (Matches(session, channel)) {
        FCompareAll = true;
    }
}

void TMemberListShadow::Fill(const TOmbrelChatServer* session, const TIRCChannel* channel, IMemberListView& view,
                             const AnsiString& excluded, const std::vector<WideString>& selected)
{
    Invalidate();
    FSession = session;
    FChannel = channel;
    FView = &view;
    const TIRCChannelMemberList& members = channel->Members;
    FEntries.reserve(static_cast<std::size_t>(members.Count()));
    for (int i = 0; i < members.Count(); ++i) {
        const TIRCChannelMember& member = *members.Items(i);
        if (member.Name == excluded) {
            continue;
        }
        WideString caption = FromHostBytes(member.Name);
        bool isSelected = std::find(selected.begin(), selected.end(), caption) != selected.end();
        view.Insert(view.Count(), caption, member.State(), isSelected);
        FEntries.push_back(std::make_unique<TEntry>(TEntry{member.Name, member.State()}));
    }
    if (!excluded.empty()) {
        FNoted.emplace_back(excluded, TMemberChange::mcLeaving);
        KeepLeaving();
    }
}

void TMemberListShadow::Update(IMemberListView& view, const AnsiString& excluded)
{
    if (!excluded.empty()) {
        FNoted.emplace_back(excluded, TMemberChange::mcLeaving);
    }
    if (!FCompareAll) {
        for (const auto& [nick, change] : FNoted) {
            SyncMember(view, nick, excluded);
        }
    }
    // A member the engine changed without an event that names it shows up as a count that differs.
    if (FCompareAll || static_cast<int>(FEntries.size()) != WantedCount(excluded)) {
        SyncAll(view, excluded);
    }
    FCompareAll = false;
    KeepLeaving();
}

std::pair<int, bool> TMemberListShadow::Locate(std::string_view nick) const
{
    auto it = std::lower_bound(FEntries.begin(), FEntries.end(), nick, [](const auto& entry, std::string_view key) {
        return CompareText(entry->Name, key) < 0;
    });
    bool found = it != FEntries.end() && CompareText((*it)->Name, nick) == 0;
    return {static_cast<int>(it - FEntries.begin()), found};
}

const TIRCChannelMember* TMemberListShadow::Wanted(std::string_view nick, const AnsiString& excluded) const
{
    const TIRCChannelMember* member = FChannel->Members.FindItem(nick);
    return member != nullptr && member->Name != excluded ? member : nullptr;
}

void TMemberListShadow::SyncMember(IMemberListView& view, std::string_view nick, const AnsiString& excluded)
{
    const TIRCChannelMember* member = Wanted(nick, excluded);
    auto [index, found] = Locate(nick);
    if (found && member != nullptr) {
        UpdateEntry(view, index, *member);
    } else if (found) {
        DeleteEntry(view, index);
    } else if (member != nullptr) {
        InsertEntry(view, index, *member);
    }
}

void TMemberListShadow::SyncAll(IMemberListView& view, const AnsiString& excluded)
{
    const TIRCChannelMemberList& members = FChannel->Members;
    int index = 0;
    for (int i = 0; i < members.Count(); ++i) {
        const TIRCChannelMember& member = *members.Items(i);
        if (member.Name == excluded) {
            continue;
        }
        // Mostly the item is already there: an exact comparison settles it without folding case.
        if (index < static_cast<int>(FEntries.size()) &&
            FEntries[static_cast<std::size_t>(index)]->Name == member.Name) {
            UpdateEntry(view, index++, member);
            continue;
        }
        while (index < static_cast<int>(FEntries.size()) &&
               CompareText(FEntries[static_cast<std::size_t>(index)]->Name, member.Name) < 0) {
            DeleteEntry(view, index);
        }
        if (index < static_cast<int>(FEntries.size()) &&
            CompareText(FEntries[static_cast<std::size_t>(index)]->Name, member.Name) == 0) {
            UpdateEntry(view, index, member);
        } else {
            InsertEntry(view, index, member);
        }
        ++index;
    }
    while (static_cast<int>(FEntries.size()) > index) {
        DeleteEntry(view, index);
    }
}

void TMemberListShadow::InsertEntry(IMemberListView& view, int index, const TIRCChannelMember& member)
{
    view.Insert(index, FromHostBytes(member.Name), member.State(), false);
    FEntries.insert(FEntries.begin() + index, std::make_unique<TEntry>(TEntry{member.Name, member.State()}));
}

void TMemberListShadow::DeleteEntry(IMemberListView& view, int index)
{
    view.Delete(index);
    FEntries.erase(FEntries.begin() + index);
}

void TMemberListShadow::UpdateEntry(IMemberListView& view, int index, const TIRCChannelMember& member)
{
    TEntry& entry = *FEntries[static_cast<std::size_t>(index)];
    if (entry.Name != member.Name) {
        // A new spelling is a new caption, which a fill would not select again.
        DeleteEntry(view, index);
        InsertEntry(view, index, member);
    } else if (entry.State != member.State()) {
        entry.State = member.State();
        view.SetImageIndex(index, entry.State);
    }
}

int TMemberListShadow::WantedCount(const AnsiString& excluded) const
{
    const TIRCChannelMemberList& members = FChannel->Members;
    const TIRCChannelMember* left = excluded.empty() ? nullptr : members.FindItem(excluded);
    bool excludedIsMember = left != nullptr && left->Name == excluded;
    return members.Count() - (excludedIsMember ? 1 : 0);
}

void TMemberListShadow::KeepLeaving()
{
    // A leaving member stays noted until the engine has removed it, so the fill after the removal
    // takes its item away (or, for a member only left out once, brings it back).
    std::erase_if(FNoted, [this](const auto& noted) {
        return noted.second != TMemberChange::mcLeaving || FChannel->Members.FindItem(noted.first) == nullptr;
    });
}

} // namespace ombrel
