// The session list: the sessions, the view on screen, re-matching after an edit, and the events.
#include "sessions/TOmbrelChatServerList.h"

#include "display/ZIVOFontSetting.h"
#include "irc/ZavAVEText.h"
#include "settings/CConnect.h"
#include "text/TextHelpers.h"

#include <algorithm>
#include <utility>

namespace ombrel {

TOmbrelChatServerList::TOmbrelChatServerList(TSessionEnvironment environment) : FEnvironment(std::move(environment))
{
    // A log that cannot be written is told in its server's view.
    if (TIRCFontModule* fonts = FEnvironment.FontModule) {
        // Captures this, so the handler must not outlive the list; the destructor takes it off.
        // When two sessions share a server name the first in list order supplies the view, and an
        // unknown name gives null.
        fonts->ServerViewOf = [this](std::u16string_view serverName) -> IRichView* {
            for (const std::unique_ptr<TOmbrelChatServer>& session : FItems)
                if (session->ServerName() == serverName)
                    return session->ServerView();
            return nullptr;
        };
    }
}

TOmbrelChatServerList::~TOmbrelChatServerList()
{
    if (TIRCFontModule* fonts = FEnvironment.FontModule) {
        // Detached before the sessions end: the lookup dereferences every item, and the loop below
        // leaves null slots behind.
        fonts->ServerViewOf = nullptr;
        fonts->CloseLogFiles();
    }
    // Ends the sessions in the destructor body because FShadow is declared after FItems and would
    // otherwise be destroyed first, leaving a session that calls back with a dead shadow. reset()
    // empties the slot before deleting, so IndexOf already gives -1 for the session that is
    // ending, while the others keep their index.
    for (std::unique_ptr<TOmbrelChatServer>& session : FItems) {
        session.reset();
    }
}

TOmbrelChatServer* TOmbrelChatServerList::Add()
{
    // The session is built before it enters FItems, so IndexOf gives -1 during its constructor. It
    // has no setting until SetSetting is called.
    FItems.push_back(std::make_unique<TOmbrelChatServer>(this));
    return FItems.back().get();
}

int TOmbrelChatServerList::IndexOf(const TOmbrelChatServer* session) const
{
    auto found =
        std::find_if(FItems.begin(), FItems.end(), [session](const auto& item) { return item.get() == session; });
    return found == FItems.end() ? -1 : static_cast<int>(found - FItems.begin());
}

TOmbrelChatServer* TOmbrelChatServerList::Active() const
{
    // ActiveIndex is a public field that can be stale after the list shrinks, hence both bounds:
    // with three sessions, -1 and 3 both give null.
    return ActiveIndex >= 0 && ActiveIndex < Count() ? Items(ActiveIndex) : nullptr;
}

WideString TOmbrelChatServerList::Caption() const
{
    const TOmbrelChatServer* active = Active();
    return active != nullptr ? active->Caption() : WideString();
}

IRichView* TOmbrelChatServerList::ShownView(TOmbrelChatServer& session)
{
    const TIRCCustomDest* dest = session.ActiveDest();
    return dest != nullptr ? TOmbrelChatServer::ViewOf(dest) : session.ServerView();
}

void TOmbrelChatServerList::SetActive(int index, const WideString& target)
{
    if (Terminating) {
        ActiveIndex = -1;
        return;
    }
    TOmbrelChatServer* old = Active();
    // Must be read before the index and target change: ShownView follows the session's current
    // target, so on a switch within one session a later call would find the new view and the old
    // one would stay visible.
    IRichView* oldView = old != nullptr ? ShownView(*old) : nullptr;
    ActiveIndex = index;
    IRichView* newView = nullptr;
    if (TOmbrelChatServer* session = Active()) {
        session->SetActiveTarget(target);
        TIRCCustomDest* dest = session->ActiveDest();
        if (dest == nullptr) {
            session->SetActiveTarget(WideString());
        }
        // Tests the caller's target: an empty one shows the server view, while a name that
        // resolves to no destination shows nothing and leaves ActiveView null.
        newView = dest != nullptr ? TOmbrelChatServer::ViewOf(dest) : target.empty() ? session->ServerView() : nullptr;
    }
    if (newView != nullptr) {
        newView->Show();
        if (ViewParent != nullptr) {
            ViewParent->AttachPopupMenu(*newView);
        }
        // Copied at each showing, so a handler assigned to the list later reaches a view only at
        // the next SetActive.
        newView->OnURLClick = OnURLClick;
    }
    ActiveView = newView;
    if (oldView != nullptr && oldView != newView) {
        oldView->Hide();
    }
}

// Moves the sessions out, then refills FItems in the edited order. With sessions A, B, C and
// edited names C, a, D, the result is C and A kept, D new and B ended. ActiveIndex is not
// adjusted, so it may name another session afterwards.
void TOmbrelChatServerList::Rebuild(TIRCConnectServerList& settings, const TIRCConnectServerList& edited)
{
    std::vector<std::pair<AnsiString, std::unique_ptr<TOmbrelChatServer>>> lookup;
    for (std::unique_ptr<TOmbrelChatServer>& session : FItems) {
        AnsiString name = session->Setting() != nullptr ? session->Setting()->Name() : AnsiString();
        lookup.emplace_back(std::move(name), std::move(session));
    }
    FItems.clear();
    for (int i = 0; i < edited.Count(); ++i) {
        const AnsiString& name = edited.Items(i)->Name();
        // The null test skips sessions already taken, so a duplicate name in the edited list can't
        // claim the same session twice.
        auto kept = std::find_if(lookup.begin(), lookup.end(),
                                 [&](const auto& entry) { return entry.second && SameText(entry.first, name); });
        if (kept != lookup.end()) {
            FItems.push_back(std::move(kept->second));
        } else {
            Add();
        }
    }
    // Sessions of removed (or renamed) servers end here; a connected one says goodbye first.
    for (auto& entry : lookup) {
        // Done before Assign, while the setting the session points to still has its old content.
        entry.second.reset();
    }
    settings.Assign(&edited);
    // FItems got one session per edited entry, so after Assign both lists match index by index.
    for (int k = 0; k < Count(); ++k) {
        Items(k)->SetSetting(settings.Items(k));
    }
}

void TOmbrelChatServerList::SetCycleWhenAlone(bool value)
{
    FCycleWhenAlone = value;
    for (const std::unique_ptr<TOmbrelChatServer>& session : FItems) {
        session->IRC().CycleWhenAlone = value;
    }
}

void TOmbrelChatServerList::SayToActive(int kind, const WideString& text)
{
    if (TOmbrelChatServer* session = Active()) {
        session->Say(kind, session->ActiveTarget(), text);
    }
}

TTypedOutcome TOmbrelChatServerList::TypeToActive(TSlashMode mode, int kind, const WideString& text)
{
    TOmbrelChatServer* session = Active();
    return session != nullptr ? SayTyped(*session, mode, kind, text) : TTypedOutcome::toDone;
}

// --- used by the sessions ------------------------------------------------------------------------

void TOmbrelChatServerList::UpdateStatus(int serverIndex, const WideString& channelName, const WideString& text)
{
    const TOmbrelChatServer* active = Active();
    if (OnStatusChange && active != nullptr && serverIndex == ActiveIndex &&
        channelName == active->ActiveChannelName()) {
        OnStatusChange(text);
    }
}

void TOmbrelChatServerList::RefreshMembers(TOmbrelChatServer* session, TIRCChannel* channel)
{
    // A null channel passes when the session's ActiveChannel() is null too.
    if (!OnMembersChange || session == nullptr || session != Active() || channel != session->ActiveChannel()) {
        return;
    }
    if (session->IRC().HandlingLines()) {
        FMembersPending = true;
    } else {
        OnMembersChange(this);
    }
}

void TOmbrelChatServerList::LinesHandled()
{
    // The flag is cleared before the handler runs, so a request raised during the fill is kept for
    // the next call.
    if (std::exchange(FMembersPending, false) && OnMembersChange) {
        OnMembersChange(this);
    }
}

void TOmbrelChatServerList::NoteMember(TOmbrelChatServer* session, TIRCChannel* channel, const AnsiString& nick,
                                       TMemberChange change)
{
    FShadow.Note(session, channel, nick, change);
}

void TOmbrelChatServerList::NoteMembersChanged(TOmbrelChatServer* session, TIRCChannel* channel)
{
    FShadow.NoteAll(session, channel);
}

// A released view is kept for a rejoin or about to go: either way it leaves the screen.
void TOmbrelChatServerList::ViewReleased(IRichView* view)
{
    if (view != nullptr && ActiveView == view) {
        view->Hide();
        ActiveView = nullptr;
    }
}

void TOmbrelChatServerList::ChannelAdded(TOmbrelChatServer* session, const WideString& name)
{
    if (OnChannelAdded) {
        OnChannelAdded(session->Index(), session->IndexOfJoined(name), name);
    }
}

void TOmbrelChatServerList::ChannelRemoved(TOmbrelChatServer* session, const WideString& name)
{
    if (OnChannelRemoved) {
        // The position is looked up now, so a session must report the removal while the name is
        // still in its joined list.
        OnChannelRemoved(session->Index(), session->IndexOfJoined(name), name);
    }
}

} // namespace ombrel
