// The member list kept in step with a channel: the members noted since the last fill, in one splice.
#include "sessions/MemberListShadow.h"

#include "irc/ZavAVEText.h"
#include "sessions/MemberSplice.h"
#include "text/TextHelpers.h"

#include <algorithm>

namespace ombrel {

namespace {

// Past this many noted members a whole comparison is cheaper than looking each one up.
constexpr std::size_t MaxNoted = 256;

} // namespace

// A null FChannel means nothing has been filled, so null arguments do not match an empty shadow.
bool TMemberListShadow::Matches(const TOmbrelChatServer* session, const TIRCChannel* channel) const
{
    return FChannel != nullptr && FSession == session && FChannel == channel;
}

// The row count is compared as well, so a view that was cleared or refilled elsewhere is not taken
// for the one shown.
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

// To be called before the channel is destroyed: the shadow keeps a bare pointer, which Update
// follows and which a later channel at the same address would match.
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
    // Names are compared exactly here, so two spellings of one nick are noted separately until
    // CompareNoted merges them.
    auto same = std::find_if(FNoted.begin(), FNoted.end(), [&](const auto& noted) { return noted.first == nick; });
    if (same != FNoted.end()) {
        // The higher enumerator wins, so the order in which TMemberChange declares its values
        // decides which change survives.
        same->second = std::max(same->second, change);
        return;
    }
    // A full comparison finds the other changes by itself, so their notes can go. Leaving members
    // must stay noted beyond the next update, and the new note is still added below.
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

// Rebuilds the view's record from nothing. Row i of the view and FEntries[i] must describe the
// same member from here on, and the entries take over the order of the channel's member list, on
// which the binary search in Locate relies. Rows are appended at view.Count(), so the two agree
// only if the view comes in empty.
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
        FEntries.push_back(TEntry{member.Name, member.State()});
    }
    if (!excluded.empty()) {
        // The member left out may still be in the channel. Noting it makes the next Update look it
        // up again; KeepLeaving drops the note at once if the channel does not have it.
        FNoted.emplace_back(excluded, TMemberChange::mcLeaving);
        KeepLeaving();
    }
}

// Needs a Fill before it, since the helpers follow FChannel, which Invalidate sets to null. The
// cheap pass over the noted names runs first, and the full comparison follows only on request or
// when the counts differ.
void TMemberListShadow::Update(IMemberListView& view, const AnsiString& excluded)
{
    if (!excluded.empty()) {
        // Noting it makes CompareNoted take its row away. A second note for the same name does no
        // harm, as duplicates are merged there.
        FNoted.emplace_back(excluded, TMemberChange::mcLeaving);
    }
    if (!FCompareAll) {
        TSplice noted;
        CompareNoted(view, excluded, noted);
        Apply(view, noted);
    }
    // A member the engine changed without an event that names it shows up as a count that differs.
    if (FCompareAll || static_cast<int>(FEntries.size()) != WantedCount(excluded)) {
        // A new splice is needed because Apply has already changed FEntries, and the indexes in
        // the first one no longer fit.
        TSplice all;
        CompareAll(view, excluded, all);
        Apply(view, all);
    }
    FCompareAll = false;
    // Runs after the comparisons because it discards the notes they read.
    KeepLeaving();
}

// Returns the first position whose name does not sort before nick, which is also where a missing
// nick would be inserted. With entries a and c, "b" gives {1, false} and "c" gives {1, true}.
std::pair<int, bool> TMemberListShadow::Locate(std::string_view nick) const
{
    auto it = std::lower_bound(FEntries.begin(), FEntries.end(), nick, [](const auto& entry, std::string_view key) {
        return CompareText(entry.Name, key) < 0;
    });
    bool found = it != FEntries.end() && CompareText(it->Name, nick) == 0;
    return {static_cast<int>(it - FEntries.begin()), found};
}

const TIRCChannelMember* TMemberListShadow::Wanted(std::string_view nick, const AnsiString& excluded) const
{
    const TIRCChannelMember* member = FChannel->Members.FindItem(nick);
    // The excluded name is compared exactly, so a member found under another spelling is still
    // wanted. WantedCount applies the same rule; if the two differed, Update would run the full
    // comparison needlessly.
    return member != nullptr && member->Name != excluded ? member : nullptr;
}

void TMemberListShadow::CompareNoted(IMemberListView& view, const AnsiString& excluded, TSplice& splice)
{
    // Spellings of one nick (a NICK to another case, a PART and a JOIN of it) name one entry and one member.
    std::vector<std::string_view> nicks;
    nicks.reserve(FNoted.size());
    for (const auto& noted : FNoted) {
        nicks.emplace_back(noted.first);
    }
    // The order is that of FEntries, so the indexes collected below come out ascending. The views
    // point into the strings of FNoted, which must not change while they are in use.
    std::sort(nicks.begin(), nicks.end(), [](std::string_view a, std::string_view b) { return CompareText(a, b) < 0; });
    nicks.erase(std::unique(nicks.begin(), nicks.end(),
                            [](std::string_view a, std::string_view b) { return CompareText(a, b) == 0; }),
                nicks.end());
    for (std::string_view nick : nicks) {
        const TIRCChannelMember* member = Wanted(nick, excluded);
        auto [index, found] = Locate(nick);
        if (found && member != nullptr) {
            Compare(view, index, *member, splice);
        } else if (found) {
            splice.Removed.push_back(index);
        } else if (member != nullptr) {
            splice.AddedAt.push_back(index);
            splice.Added.push_back(member);
        }
    }
}

// Walks members and entries side by side, both in CompareText order. With entries a, b, d and
// members a, c, d: a matches, b sorts before c and is removed at 1, c is added at 2, and d matches
// the entry at 2. Indexes count in the list as it was before the splice.
void TMemberListShadow::CompareAll(IMemberListView& view, const AnsiString& excluded, TSplice& splice)
{
    const TIRCChannelMemberList& members = FChannel->Members;
    const int count = static_cast<int>(FEntries.size());
    int index = 0;
    for (int i = 0; i < members.Count(); ++i) {
        const TIRCChannelMember& member = *members.Items(i);
        if (member.Name == excluded) {
            continue;
        }
        // Mostly the item is already there: an exact comparison settles it without folding case.
        if (index < count && FEntries[static_cast<std::size_t>(index)].Name == member.Name) {
            Compare(view, index++, member, splice);
            continue;
        }
        while (index < count && CompareText(FEntries[static_cast<std::size_t>(index)].Name, member.Name) < 0) {
            splice.Removed.push_back(index++);
        }
        if (index < count && CompareText(FEntries[static_cast<std::size_t>(index)].Name, member.Name) == 0) {
            Compare(view, index++, member, splice);
        } else {
            // The index does not advance: the entry there is still to be compared with the next
            // member, and several additions may share one position.
            splice.AddedAt.push_back(index);
            splice.Added.push_back(&member);
        }
    }
    // Entries left over sort after the last member and have no counterpart in the channel.
    while (index < count) {
        splice.Removed.push_back(index++);
    }
}

void TMemberListShadow::Compare(IMemberListView& view, int index, const TIRCChannelMember& member, TSplice& splice)
{
    TEntry& entry = FEntries[static_cast<std::size_t>(index)];
    if (entry.Name != member.Name) {
        // A new spelling is a new caption, which a fill would not select again.
        splice.Removed.push_back(index);
        // The same index in both lists replaces the row where it stands, as a change of case does
        // not alter its place in the order.
        splice.AddedAt.push_back(index);
        splice.Added.push_back(&member);
    } else if (entry.State != member.State()) {
        // A state change moves no row, so it is written at once to the entry and the view, while
        // the index still holds for both.
        entry.State = member.State();
        view.SetImageIndex(index, entry.State);
    }
}

void TMemberListShadow::Apply(IMemberListView& view, const TSplice& splice)
{
    if (splice.Removed.empty() && splice.Added.empty()) {
        return;
    }
    // The splice holds pointers to channel members, so it must be applied before the member list
    // changes.
    std::vector<TMemberRowInsert> rows;
    rows.reserve(splice.Added.size());
    for (std::size_t i = 0; i < splice.Added.size(); ++i) {
        const TIRCChannelMember& member = *splice.Added[i];
        rows.push_back({splice.AddedAt[i], {FromHostBytes(member.Name), member.State()}});
    }
    // FEntries and the view receive the same removals and insert positions, which keeps their rows
    // paired.
    SpliceRows(FEntries, splice.Removed, splice.AddedAt, [&](std::size_t i) {
        const TIRCChannelMember& member = *splice.Added[i];
        return TEntry{member.Name, member.State()};
    });
    view.Splice(splice.Removed, rows);
}

int TMemberListShadow::WantedCount(const AnsiString& excluded) const
{
    const TIRCChannelMemberList& members = FChannel->Members;
    // FindItem may return a member spelled differently, hence the exact check below: ten members
    // with the excluded one among them give 9, otherwise 10.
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
