// The member list: the members of the channel on screen, or the private-talk partners.
#include "irc/ZavAVEText.h"
#include "sessions/TOmbrelChatServerList.h"

#include <algorithm>

namespace ombrel {

namespace {

// Fills the window's member list from the active session: the members of its active channel, or
// the private-talk users when no channel is active. FShadow keeps track of what the list shows, so
// a channel already on display is updated in place, while the other cases clear the list and fill
// it again. Selected captions are read before the clearing, since afterwards the list can no
// longer tell which entries were marked.
std::vector<WideString> SelectedCaptions(const IMemberListView& listView)
{
    std::vector<WideString> selected;
    for (int i = 0; i < listView.Count(); ++i) {
        if (listView.Selected(i)) {
            selected.push_back(listView.Caption(i));
        }
    }
    return selected;
}

} // namespace

void TOmbrelChatServerList::FillMemberList(IMemberListView& listView)
{
    auto selectionHandler = std::move(listView.OnSelectionChange);
    listView.OnSelectionChange = nullptr;
    TOmbrelChatServer* session = Active();
    if (session == nullptr) {
        listView.BeginUpdate();
        listView.Clear();
        listView.EndUpdate();
        FShadow.Invalidate();
        return;
    }
    listView.BeginUpdate();
    if (TIRCChannel* channel = session->ActiveChannel()) {
        FillChannelMembers(*session, *channel, listView);
    } else {
        FillPrivatePartners(*session, listView);
    }
    listView.EndUpdate();
    listView.OnSelectionChange = std::move(selectionHandler);
}

void TOmbrelChatServerList::FillChannelMembers(TOmbrelChatServer& session, TIRCChannel& channel,
                                               IMemberListView& listView)
{
    // A member just kicked is left out of this one fill. The nick is cleared at the end, so later
    // fills do not skip it again.
    AnsiString excluded = ToHostBytes(session.KickedNick());
    if (FShadow.Shows(&session, &channel, listView)) {
        FShadow.Update(listView, excluded);
    } else {
        std::vector<WideString> selected = SelectedCaptions(listView);
        listView.Clear();
        FShadow.Fill(&session, &channel, listView, excluded, selected);
    }
    session.ClearKickedNick();
}

void TOmbrelChatServerList::FillPrivatePartners(TOmbrelChatServer& session, IMemberListView& listView)
{
    std::vector<WideString> selected = SelectedCaptions(listView);
    listView.Clear();
    // The list stops showing a channel here, so the shadow must not pass for its content at the
    // next channel fill.
    FShadow.Invalidate();
    const TIRCUserList* users = session.IRC().Users();
    for (int i = 0; users != nullptr && i < users->Count(); ++i) {
        const TIRCUser& user = *users->Items(i);
        // Only users who have a view, and so a private talk, belong in the list.
        if (user.Data == nullptr) {
            continue;
        }
        WideString caption = FromHostBytes(user.Nick());
        bool isSelected = std::find(selected.begin(), selected.end(), caption) != selected.end();
        listView.Insert(listView.Count(), caption, -1, isSelected);
    }
}

} // namespace ombrel
