#pragma once
// The sessions, one per saved server and in the same order, so that a server index means the same in
// both lists. It knows which session and target are on screen, fills the member list, hands typed text
// to the session on screen and passes every happening of a session on to the main window.
#include "sessions/MemberListShadow.h"
#include "sessions/SessionInterfaces.h"
#include "sessions/SlashCommands.h"
#include "sessions/TOmbrelChatServer.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace ombrel {

class TIRCConnectServerList;

class TOmbrelChatServerList {
public:
    explicit TOmbrelChatServerList(TSessionEnvironment environment);
    ~TOmbrelChatServerList();
    TOmbrelChatServerList(const TOmbrelChatServerList&) = delete;
    TOmbrelChatServerList& operator=(const TOmbrelChatServerList&) = delete;

    int ActiveIndex = -1;
    ISessionViewHost* ViewParent = nullptr;
    std::function<void(const WideString& text)> OnStatusChange;
    std::function<void(int serverIndex, int position, const WideString& name)> OnChannelAdded;
    std::function<void(int serverIndex, int position, const WideString& name)> OnChannelRemoved;
    std::function<void(TOmbrelChatServerList* sender)> OnMembersChange;
    // Text is the message that arrived.
    std::function<void(int serverIndex, const WideString& nick, const WideString& text)> OnPrivateMessage;
    // A message came into a joined channel that is not on screen.
    std::function<void(int serverIndex, const WideString& channel)> OnUnread;
    // A private talk the user opened by typing: the window shows it.
    std::function<void(int serverIndex, const WideString& nick)> OnQueryOpened;
    std::function<void(int serverIndex, const WideString& channel, const WideString& nick, bool knownUser,
                       int codePage)>
        OnInvited;
    std::function<void(TOmbrelChatServerList* sender, int serverIndex)> OnSessionConnect;
    std::function<void(TOmbrelChatServerList* sender, int serverIndex)> OnSessionDisconnect;
    std::function<void(TOmbrelChatServer* sender)> OnSessionReady;
    std::function<void(int serverIndex, int code, const WideString& reason)> OnConnectionError;
    // The server's certificate failed the checks: asked instead of the connection error.
    std::function<void(int serverIndex, const TCertificateInfo& certificate)> OnCertificateRejected;
    IRichView* ActiveView = nullptr;
    std::function<void(IRichView* sender, const WideString& url)> OnURLClick;
    std::function<void(int code, int serverIndex, const WideString& nick, const WideString& text)> OnServerReply;
    std::function<void(int serverIndex, TIRCUser* user, const WideString& fileName, const WideString& address,
                       std::uint16_t port, std::int64_t fileSize)>
        OnDCCSend;
    std::function<void(int serverIndex, TIRCWhoisChannelList* channels)> OnWhoisChannels;

    // Set while the program shuts down: SetActive shows nothing and ended connections show no line.
    bool Terminating = false;

    TOmbrelChatServer* Add();
    int Count() const { return static_cast<int>(FItems.size()); }
    TOmbrelChatServer* Items(int index) const { return FItems[static_cast<std::size_t>(index)].get(); }
    int IndexOf(const TOmbrelChatServer* session) const;
    TOmbrelChatServer* Active() const;
    WideString Caption() const;

    void SetActive(int index, const WideString& target);
    // Without an active session the list is left empty and its selection handler detached (the main
    // window attaches it again).
    void FillMemberList(IMemberListView& listView);
    // Re-matches the sessions to Edited by name, then Settings takes over Edited's content.
    void Rebuild(TIRCConnectServerList& settings, const TIRCConnectServerList& edited);
    bool CycleWhenAlone() const { return FCycleWhenAlone; }
    void SetCycleWhenAlone(bool value);
    void SayToActive(int kind, const WideString& text);
    // Typed text for the session on screen under the rule for "/" lines; toAsk when nothing was sent
    // because the rule is still to be chosen. Without an active session the text is dropped.
    TTypedOutcome TypeToActive(TSlashMode mode, int kind, const WideString& text);

    const TSessionEnvironment& Environment() const { return FEnvironment; }

    // Used by the sessions.
    void UpdateStatus(int serverIndex, const WideString& channelName, const WideString& text);
    // While the session handles the lines of one receipt the member list is filled once, after the last.
    void RefreshMembers(TOmbrelChatServer* session, TIRCChannel* channel);
    void LinesHandled();
    // A member of Channel whose item may have to change at the next fill.
    void NoteMember(TOmbrelChatServer* session, TIRCChannel* channel, const AnsiString& nick, TMemberChange change);
    // Member changes the session cannot name: the next fill compares the whole channel.
    void NoteMembersChanged(TOmbrelChatServer* session, TIRCChannel* channel);
    // A view, a channel or every channel of a session is going away.
    void ViewReleased(IRichView* view);
    void ForgetMembers(const TIRCChannel* channel) { FShadow.Forget(channel); }
    void ForgetMembers(const TOmbrelChatServer* session) { FShadow.Forget(session); }
    void ChannelAdded(TOmbrelChatServer* session, const WideString& name);
    void ChannelRemoved(TOmbrelChatServer* session, const WideString& name);

private:
    static IRichView* ShownView(TOmbrelChatServer& session);
    void FillChannelMembers(TOmbrelChatServer& session, TIRCChannel& channel, IMemberListView& listView);
    void FillPrivatePartners(TOmbrelChatServer& session, IMemberListView& listView);

    TSessionEnvironment FEnvironment;
    std::vector<std::unique_ptr<TOmbrelChatServer>> FItems;
    bool FCycleWhenAlone = false;
    TMemberListShadow FShadow;
    bool FMembersPending = false;
};

} // namespace ombrel
