#pragma once
// The session of one saved server: it owns the server's engine and views, connects with the setting's
// values, renames a rejected nickname, joins the automatic channels, gives automatic operator status,
// and turns every engine event into view lines and events of its session list. Main thread only.
#include "irc/ZavAVE.h"
#include "sessions/Reconnect.h"
#include "sessions/SessionInterfaces.h"

#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

namespace ombrel {

class TExtMessageList;
class TIRCConnectChannel;
class TIRCConnectServer;
class TOmbrelChatServerList;

enum class TSessionState : std::uint8_t { ssConnecting, ssLoggingIn, ssRegistered };

// Say kinds; any other value counts as skPrivMsg.
constexpr int skPrivMsg = 0;
constexpr int skNotice = 1;
constexpr int skAction = 2;

// The numerics that end the message of the day, and the one a server without a MOTD sends instead.
constexpr int EndOfMotdNumeric = 376;
constexpr int NoMotdNumeric = 422;

// Nested RunMacros calls allowed while macros answer their own echoed lines.
constexpr int MaxMacroDepth = 8;

class TOmbrelChatServer {
public:
    explicit TOmbrelChatServer(TOmbrelChatServerList* owner);
    virtual ~TOmbrelChatServer();
    TOmbrelChatServer(const TOmbrelChatServer&) = delete;
    TOmbrelChatServer& operator=(const TOmbrelChatServer&) = delete;

    TOmbrelChatServerList* Owner() const { return FOwner; }
    TIRCConnectServer* Setting() const { return FSetting; }
    void SetSetting(TIRCConnectServer* setting) { FSetting = setting; }
    TIRCSend& IRC() const { return *FIRC; }
    // The position in the owner list, the server index.
    int Index() const;

    void Connect();
    void Quit(const WideString& message);
    // A dropped link waits for its next automatic try.
    bool ReconnectPending() const { return FReconnectTimer != 0; }
    // Gives up the waiting try; the session stays disconnected.
    void CancelReconnect();
    void SetNick(const WideString& nick);
    void Join(const WideString& channel, int codePage, const WideString& key);
    void PartChannel(const WideString& channel, const WideString& reason);
    void Kick(const WideString& channel, const WideString& nick, const WideString& reason);
    void Invite(const WideString& nick, const WideString& channel);
    void Whois(const WideString& nick);
    // The query is remembered until its reply comes: only a reply to one of our queries is passed on as a
    // server reply, any other is shown as a line.
    void SendCTCP(const WideString& nick, const WideString& command, const WideString& params);
    TIRCUser* FindUser(const WideString& nick) const;
    // Offers a file by DCC to a user the connection knows and gives that user's host; nothing is sent,
    // and the host is empty, when it knows no such user.
    WideString OfferFile(const WideString& nick, const WideString& fileName, std::uint16_t port, std::int64_t fileSize);
    void EnsurePrivateView(const WideString& nick);
    // A private talk with Nick, known to the engine or not, shown through the list's OnQueryOpened.
    void OpenQuery(const WideString& nick);
    // A line for the user in the view on screen (the server view when no talk is shown); never logged.
    void ShowInfo(const WideString& text);
    void JoinedChannelNames(std::vector<WideString>& strings) const;
    void KnownNicks(std::vector<WideString>& strings) const;
    void QueueMessage(const WideString& channel, const WideString& message);
    // Typed text or an external request: shown, sent and given to the macros line by line.
    void Say(int kind, const WideString& target, const WideString& text);
    // Whether Say has somewhere to put text for Target: a channel of ours or a known user.
    bool CanSayTo(const WideString& target) const;

    WideString OwnNick() const;
    bool Connected() const { return FIRC->Connected(); }
    bool IsReady() const;
    TSessionState State() const { return FState; }
    WideString StatusText() const;
    WideString Caption() const;
    TIRCChannel* ActiveChannel() const;
    WideString ActiveChannelName() const;
    TIRCCustomDest* ActiveDest() const;
    const WideString& ActiveTarget() const { return FActiveTarget; }
    void SetActiveTarget(const WideString& target) { FActiveTarget = target; }
    int IndexOfJoined(const WideString& name) const;
    bool IsJoined(const WideString& name) const;
    bool IsOperator() const;
    bool TargetLogged(const WideString& name) const;
    // The member that the next member-list fill leaves out once.
    const WideString& KickedNick() const { return FKickedNick; }
    void ClearKickedNick() { FKickedNick.clear(); }
    // The code page of a channel we were kicked from and have not joined again since; -1 for any other.
    int KickedFromCodePage(const WideString& channel) const;
    IRichView* ServerView();
    // The name the formatter and the logs know this session by.
    WideString ServerName() const;
    IRichView* ExistingServerView() const { return FServerView.get(); }
    static IRichView* ViewOf(const TIRCCustomDest* dest);

private:
    struct TCTCPQuery {
        WideString Nick;
        WideString Command;
        WideString Params;
    };
    // The queries remembered for their replies; the oldest goes when a new one would pass this.
    static constexpr std::size_t MaxPendingCTCP = 16;

    struct TJoinedChannel {
        WideString Name;
        int Tag; // index of the channel's setting, -1 without one
    };

    void AttachEngineEvents();
    void AttachChannelEvents(TIRCChannel* channel);

    // Connection and registration.
    void HandleConnect();
    static TIRCSend::TSaslLogin SaslLogin(const TIRCConnectServer& setting);
    void HandleSaslResult(bool success, const WideString& text);
    void HandleServerMessage(int code, const WideString& text);
    // The end of the message of the day, or the server's word that it has none.
    void MotdEnded();
    void JoinAutoChannels();
    void ChooseNewNick(WideString& newNick);
    // Asks the rule's question without waiting; the answer renames once the user gives it.
    void AskForNick(const WideString& rejectedNick);
    void AdoptAnsweredNick(const TNickAnswer& answer);
    WideString UnderBarNick(const WideString& base, const WideString& newNick);
    void HandleDisconnect();
    // KeepLines: a try to come back follows, the server view keeps what it shows.
    void ResetViews(bool keepLines);
    void UpdateStatus();

    // Own joins and leaves, members, and the events passed on to the list.
    void HandleJoinChannel(TIRCChannel* channel);
    void InsertJoined(const WideString& name, int tag);
    void SendPendingMessage(TIRCChannel* channel);
    void HandleOwnLeave(TIRCChannel* channel);
    void HandleKicked(TIRCUser* user, TIRCChannel* channel, const WideString& reason);
    void HandleMembersUpdate(TIRCChannel* channel, TIRCMemberChangeType changeType);
    bool IsNewlyCreated(const TIRCChannel* channel) const;
    void ApplyChannelDefaults(TIRCChannel* channel);
    void GiveAutoOp(TIRCUser* user, TIRCChannel* channel);
    void HandleInvite(TIRCUser* user, const WideString& channel, int codePage);
    void HandleCTCPReply(TIRCUser* user, const WideString& command, const WideString& params);
    bool TakePendingCTCP(const WideString& nick, const WideString& command, const WideString& params);

    // Lines.
    void HandleJoin(TIRCUser* user, TIRCChannel* channel);
    void HandlePart(TIRCUser* user, TIRCChannel* channel, const WideString& reason);
    void HandleKick(TIRCUser* user, TIRCUser* kickedUser, TIRCChannel* channel, const WideString& reason);
    void KeepShowing(const AnsiString& nick);
    void HandleMode(TIRCUser* user, TIRCChannel* channel, const WideString& modeText);
    void HandleTopic(TIRCUser* user, TIRCChannel* channel, const WideString& topic);
    void HandleChangeNick(TIRCChannel* channel, const AnsiString& oldName, const AnsiString& newName);
    void HandleQuitUser(TIRCChannel* channel, TIRCUser* user, const WideString& text);
    void HandleInviting(const WideString& channel, const WideString& nick);
    void HandleErrorReply(int code, const WideString& text);
    void HandleMessage(std::u16string_view kind, TIRCUser* user, TIRCChannel* channel, const WideString& text);
    void HandlePrivateTalk(std::u16string_view kind, TIRCUser* user, const WideString& text);
    void ShowDisconnectLine();
    // A SYSINFO line saying how many waiting lines the ended connection did not send.
    void ShowUnsentLine();
    void ChannelEvent(TIRCChannel* channel, std::u16string_view kind, TIRCUser* user, std::u16string_view target,
                      std::u16string_view text);
    void AddEvent(IRichView* view, std::u16string_view room, std::u16string_view kind, std::u16string_view nick,
                  std::u16string_view userName, std::u16string_view host, std::u16string_view channel,
                  std::u16string_view target, std::u16string_view text, bool saveLog, bool isActive);
    void ShowMessageLine(IRichView* view, const WideString& target, std::u16string_view kind, const WideString& sender,
                         const WideString& text);
    void AddSystemLine(std::u16string_view kind, const WideString& text);
    void RunMacros(std::u16string_view kind, const WideString& target, const WideString& sender,
                   const WideString& text);
    void RunMacroPiece(std::u16string_view kind, const WideString& target, const WideString& sender,
                       const WideString& piece);
    void StopMacroChain();
    TIRCCustomDest* FindDest(const WideString& target) const;
    const TIRCConnectChannel* SavedChannel(std::u16string_view name) const;
    bool IsOnScreen(std::u16string_view channelName) const;
    bool IsActiveSession() const;

    // Coming back after a dropped link.
    struct TRejoinChannel {
        WideString Name;
        int CodePage;
        WideString Key;
    };
    void RememberOpenChannels();
    void ScheduleReconnect();
    void Reconnect();
    void RejoinChannels();
    // Channel views wait, with their lines, for the channel to be joined again.
    void ParkChannelViews();
    bool AdoptParkedView(TIRCChannel* channel);
    void ReleaseParkedViews();

    // Views: owned here, hung on destinations through their Data slot.
    std::unique_ptr<IRichView> NewView() const;
    void CreateDestView(TIRCCustomDest* dest);
    void ReleaseDestView(TIRCCustomDest* dest);

    TOmbrelChatServerList* FOwner;
    TIRCConnectServer* FSetting = nullptr;
    std::unique_ptr<TIRCSend> FIRC;
    std::vector<TJoinedChannel> FChannelNames;
    WideString FActiveTarget;
    int FNickRetry = 0;
    // A nickname question is open; later collisions meanwhile follow the automatic rule.
    bool FNickQuestionOpen = false;
    // Expires with the session: an answer that comes later finds it gone.
    std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);
    WideString FKickedNick;
    std::vector<std::pair<WideString, int>> FKickedFrom;
    WideString FWantedNick;
    bool FReady = false;
    std::unique_ptr<IRichView> FServerView;
    TSessionState FState = TSessionState::ssConnecting;
    std::unique_ptr<TExtMessageList> FPendingMessages;
    std::vector<TCTCPQuery> FPendingCTCP;

    std::unordered_map<IRichView*, std::unique_ptr<IRichView>> FViews;
    std::unordered_map<WideString, std::unique_ptr<IRichView>> FParkedViews;
    TReconnectBackoff FBackoff;
    int FReconnectTimer = 0;
    std::vector<TRejoinChannel> FRejoin;
    WideString FReconnectNote; // the status line while a try waits
    int FLagMs = -1;           // the last measured round trip of this connection
    // The running chain of macro answers: nesting, commands sent, and whether it was stopped.
    int FMacroDepth = 0;
    int FMacroCommands = 0;
    bool FMacroChainStopped = false;
};

} // namespace ombrel
