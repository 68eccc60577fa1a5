// The session's lines: event and message lines with their views, private talks, typed text, the call
// check and the macro hook.
#include "irc/ZavAVEText.h"
#include "macros/MTarvoMacro.h"
#include "notify/CallNotify.h"
#include "sessions/TOmbrelChatServer.h"
#include "sessions/TOmbrelChatServerList.h"
#include "settings/CConnect.h"
#include "text/TextHelpers.h"

namespace ombrel {

namespace {

// Turns engine events, received messages and typed text into lines in the session's views. Event
// handlers go through AddEvent and then note member changes for the list; messages go through
// ShowMessageLine, which also decides on logging, unread marks and call alerts. Received and typed
// messages are shown first and then given to the macros, whose commands go back to the engine.
// Such a command can lead back into the macros before the first line is done, so FMacroDepth,
// FMacroCommands and FMacroChainStopped are shared by the whole chain and limit it.
constexpr std::u16string_view MacroChainStopped = u"マクロが自分の発言に反応し続けたため、マクロの実行を止めました。";

// Commands one received or typed line may cause through its whole chain of echoed macro answers.
constexpr int MaxMacroChainCommands = 64;

WideString AddressOf(const TIRCUser* user)
{
    return user != nullptr ? user->Address() : WideString();
}

// Events can come without a user; an empty nick stands for that in the lines.
WideString NickOf(const TIRCUser* user)
{
    return user != nullptr ? FromHostBytes(user->Nick()) : WideString();
}

std::u16string_view SayKindName(int kind)
{
    switch (kind) {
    case skNotice:
        return u"NOTICE";
    case skAction:
        return u"ACTION";
    // Any kind other than notice and action counts as an ordinary message, as in Say.
    default:
        return u"PRIVMSG";
    }
}

// Cuts at every CR LF pair; a final CR LF gives no extra piece.
std::vector<WideString> SplitAtCRLF(std::u16string_view text)
{
    std::vector<WideString> pieces;
    while (!text.empty()) {
        // Without a CR LF the find gives npos, and the whole remainder becomes the last piece.
        // "a", CR LF, CR LF, "b" gives "a", an empty piece and "b", so callers must expect empty
        // pieces.
        std::size_t end = text.find(u"\r\n");
        pieces.emplace_back(text.substr(0, end));
        text.remove_prefix(end == std::u16string_view::npos ? text.size() : end + 2);
    }
    return pieces;
}

} // namespace

// --- event lines ---------------------------------------------------------------------------------

void TOmbrelChatServer::AddEvent(IRichView* view, std::u16string_view room, std::u16string_view kind,
                                 std::u16string_view nick, std::u16string_view userName, std::u16string_view host,
                                 std::u16string_view channel, std::u16string_view target, std::u16string_view text,
                                 bool saveLog, bool isActive)
{
    if (TIRCFontModule* fontModule = FOwner->Environment().FontModule) {
        // Holds the engine's line time for the font module until the block ends, so it has to be
        // created before AddEvent is called.
        const TLineTimeScope lineTime(*fontModule, FIRC->LineTime());
        fontModule->AddEvent(view, ServerName(), room, kind, OwnNick(), nick, userName, host, channel, target, text,
                             saveLog, isActive);
    }
}

// The user's full address is passed in the user name place and the host is left empty. Logging
// follows TargetLogged, and the line counts as active only if this very channel is on screen.
void TOmbrelChatServer::ChannelEvent(TIRCChannel* channel, std::u16string_view kind, TIRCUser* user,
                                     std::u16string_view target, std::u16string_view text)
{
    const WideString& name = channel->Name();
    AddEvent(ViewOf(channel), name, kind, NickOf(user), AddressOf(user), u"", name, target, text, TargetLogged(name),
             IsOnScreen(name));
}

void TOmbrelChatServer::HandleJoin(TIRCUser* user, TIRCChannel* channel)
{
    ChannelEvent(channel, u"JOIN", user, u"", u"");
    if (user != nullptr) {
        // KeepShowing and NoteMember come before RefreshMembers: the refresh must find the change
        // noted, and a kicked member who has returned must no longer be left out.
        KeepShowing(user->Nick());
        FOwner->NoteMember(this, channel, user->Nick(), TMemberChange::mcSettled);
    }
    FOwner->RefreshMembers(this, channel);
    if (user != nullptr) {
        GiveAutoOp(user, channel);
    }
}

void TOmbrelChatServer::HandlePart(TIRCUser* user, TIRCChannel* channel, const WideString& reason)
{
    ChannelEvent(channel, u"PART", user, u"", reason);
    if (user != nullptr) {
        // Noted ahead of the refresh below, which works from these notes.
        FOwner->NoteMember(this, channel, user->Nick(), TMemberChange::mcLeaving);
    }
    FOwner->RefreshMembers(this, channel);
}

void TOmbrelChatServer::HandleKick(TIRCUser* user, TIRCUser* kickedUser, TIRCChannel* channel, const WideString& reason)
{
    WideString kickedNick = NickOf(kickedUser);
    ChannelEvent(channel, u"KICK", user, kickedNick, reason);
    // Read by the next fill of the member list, which leaves this nick out. There is no refresh
    // here; HandleMembersUpdate does that when the engine reports the kick as a member change.
    FKickedNick = kickedNick;
    if (kickedUser != nullptr) {
        FOwner->NoteMember(this, channel, kickedUser->Nick(), TMemberChange::mcLeaving);
    }
}

void TOmbrelChatServer::KeepShowing(const AnsiString& nick)
{
    // A member kicked earlier in the same lines who is back is no longer left out of the next fill.
    if (!FKickedNick.empty() && FKickedNick == FromHostBytes(nick)) {
        FKickedNick.clear();
    }
}

void TOmbrelChatServer::HandleMode(TIRCUser* user, TIRCChannel* channel, const WideString& modeText)
{
    if (user != nullptr && channel != nullptr) {
        ChannelEvent(channel, u"MODE", user, u"", modeText);
    }
}

void TOmbrelChatServer::HandleTopic(TIRCUser* user, TIRCChannel* channel, const WideString& topic)
{
    if (channel == nullptr) {
        return;
    }
    // The status shows the topic in any case, but a line appears only if a user with a nick set
    // it. A topic reported without one is not an event to show.
    FOwner->UpdateStatus(Index(), channel->Name(), topic);
    if (user != nullptr && !user->Nick().empty()) {
        const WideString& name = channel->Name();
        AddEvent(ViewOf(channel), name, u"TOPIC", NickOf(user), u"", u"", name, u"", topic, TargetLogged(name),
                 IsOnScreen(name));
    }
}

void TOmbrelChatServer::HandleChangeNick(TIRCChannel* channel, const AnsiString& oldName, const AnsiString& newName)
{
    // Searched under the new nick, so the engine must have renamed the user already. If nobody is
    // found, user name and address stay empty.
    const TIRCUser* user = FIRC->Users() != nullptr ? FIRC->Users()->FindItem(newName) : nullptr;
    WideString userName = user != nullptr ? FromHostBytes(user->UserName) : WideString();
    const WideString& name = channel->Name();
    // Never copied to the other-channels pane.
    AddEvent(ViewOf(channel), name, u"NICK", FromHostBytes(oldName), userName, AddressOf(user), name,
             FromHostBytes(newName), u"", TargetLogged(name), true);
    KeepShowing(newName);
    // A rename touches two entries, the old nick that goes and the new one that comes, so both are
    // noted before the single refresh.
    FOwner->NoteMember(this, channel, oldName, TMemberChange::mcSettled);
    FOwner->NoteMember(this, channel, newName, TMemberChange::mcSettled);
    FOwner->RefreshMembers(this, channel);
}

void TOmbrelChatServer::HandleQuitUser(TIRCChannel* channel, TIRCUser* user, const WideString& text)
{
    const WideString& name = channel->Name();
    // Passes IsActiveSession where most channel events pass IsOnScreen: a quit counts as active in
    // every channel of the active session, even one not on screen.
    AddEvent(ViewOf(channel), name, u"QUIT", NickOf(user), AddressOf(user), u"", name, u"", text, TargetLogged(name),
             IsActiveSession());
    // The engine removes the member after its last member update, so the list is refreshed here.
    if (user != nullptr) {
        FOwner->NoteMember(this, channel, user->Nick(), TMemberChange::mcSettled);
    }
    FOwner->RefreshMembers(this, channel);
}

void TOmbrelChatServer::HandleInviting(const WideString& channelName, const WideString& nick)
{
    TIRCChannel* channel = FIRC->Channels() != nullptr ? FIRC->Channels()->Find(channelName) : nullptr;
    // The line needs a channel view to go to, so an invitation to a channel the engine does not
    // list is not shown.
    if (nick.empty() || channel == nullptr) {
        return;
    }
    AddEvent(ViewOf(channel), channelName, u"INVITE", nick, AddressOf(FindUser(nick)), u"", channelName, OwnNick(), u"",
             TargetLogged(channelName), IsOnScreen(channelName));
}

void TOmbrelChatServer::ShowUnsentLine()
{
    TIRCFontModule* fontModule = FOwner->Environment().FontModule;
    // Nothing is said when no lines were waiting. The count is the engine's own, so this must run
    // before another connect can change it.
    if (fontModule == nullptr || FIRC->UnsentLines == 0) {
        return;
    }
    fontModule->AddMessage(ServerView(), ServerName(), u"", u"SYSINFO", OwnNick(), u"",
                           u"接続が切れたため、送信待ちの " + IntToWide(static_cast<int>(FIRC->UnsentLines)) +
                               u" 行は送信されませんでした。",
                           false, IsActiveSession());
}

void TOmbrelChatServer::ShowDisconnectLine()
{
    IRichView* view = ServerView();
    // A quit sent by the user appears as the user's own QUIT event; any other end of the
    // connection is an ERROR line with the engine's reason.
    if (FIRC->DisconnectCode == dcQuitSent) {
        AddEvent(view, u"", u"QUIT", OwnNick(), FromHostBytes(FIRC->UserName), FIRC->Host, u"", u"",
                 FIRC->DisconnectReason, false, IsActiveSession());
        return;
    }
    if (TIRCFontModule* fontModule = FOwner->Environment().FontModule) {
        fontModule->AddMessage(view, ServerName(), u"", u"ERROR", OwnNick(), u"", FIRC->DisconnectReason, false,
                               IsActiveSession());
    }
}

// --- message lines -------------------------------------------------------------------------------

void TOmbrelChatServer::HandleErrorReply(int code, const WideString& text)
{
    // 433 means that the nick is already in use. ChooseNewNick deals with that, so it is not
    // repeated as an error line.
    if (code != 433 && FServerView) {
        ShowMessageLine(FServerView.get(), WideString(), u"SYSINFO", WideString(), text);
    }
}

void TOmbrelChatServer::HandleSaslResult(bool success, const WideString& text)
{
    AddSystemLine(u"SYSINFO", (success ? u"SASLでログインしました: " : u"SASLでログインできませんでした: ") + text);
}

// Sender and target are empty, and an empty sender keeps ShowMessageLine from raising an unread
// mark.
void TOmbrelChatServer::AddSystemLine(std::u16string_view kind, const WideString& text)
{
    ShowMessageLine(ServerView(), WideString(), kind, WideString(), text);
}

void TOmbrelChatServer::ShowInfo(const WideString& text)
{
    TIRCFontModule* fontModule = FOwner->Environment().FontModule;
    // Goes where the user is looking: the view of the active channel or talk, or else the server
    // view. It is therefore passed as active and not logged.
    IRichView* view = ActiveDest() != nullptr ? ViewOf(ActiveDest()) : ServerView();
    if (view != nullptr && fontModule != nullptr) {
        fontModule->AddMessage(view, ServerName(), FActiveTarget, u"SYSINFO", OwnNick(), WideString(), text, false,
                               true);
    }
}

void TOmbrelChatServer::HandleMessage(std::u16string_view kind, TIRCUser* user, TIRCChannel* channel,
                                      const WideString& text)
{
    // Three ways out: no user means a line from the server, a channel means channel talk, and the
    // rest is private. A private message with an empty nick is dropped, as there is no partner to
    // file it under.
    if (user == nullptr) {
        AddSystemLine(kind, text);
        return;
    }
    WideString nick = FromHostBytes(user->Nick());
    if (channel != nullptr) {
        ShowMessageLine(ViewOf(channel), channel->Name(), kind, nick, text);
        RunMacros(kind, channel->Name(), nick, text);
    } else if (!nick.empty()) {
        HandlePrivateTalk(kind, user, text);
    }
}

void TOmbrelChatServer::HandlePrivateTalk(std::u16string_view kind, TIRCUser* user, const WideString& text)
{
    WideString nick = FromHostBytes(user->Nick());
    // The first message of a talk creates its view, which has to exist before ViewOf is asked for
    // it below. The refresh then lets the new partner appear, since FillPrivatePartners skips
    // users without Data.
    if (user->Data == nullptr) {
        CreateDestView(user);
        FOwner->RefreshMembers(this, nullptr);
    }
    ShowMessageLine(ViewOf(user), nick, kind, nick, text);
    // No notice is given if this talk is the active target of the active session, because the user
    // can already see it.
    if (FOwner->OnPrivateMessage && (FActiveTarget != nick || !IsActiveSession())) {
        FOwner->OnPrivateMessage(Index(), nick, text);
    }
    RunMacros(kind, nick, nick, text);
}

void TOmbrelChatServer::ShowMessageLine(IRichView* view, const WideString& target, std::u16string_view kind,
                                        const WideString& sender, const WideString& text)
{
    TIRCFontModule* fontModule = FOwner->Environment().FontModule;
    // Without a view or font module the whole method ends, so there is no unread mark or call
    // alert either.
    if (view == nullptr || fontModule == nullptr) {
        return;
    }
    const TIRCConnectChannel* saved = SavedChannel(target);
    WideString myNick = OwnNick();
    WideString serverName = ServerName();
    const TLineTimeScope lineTime(*fontModule, FIRC->LineTime());
    const bool onScreen = IsOnScreen(target);
    // Logged unless saved settings for the target exist and switch logging off; a target without
    // settings is logged.
    fontModule->AddMessage(view, serverName, target, kind, myNick, sender, text, saved == nullptr || saved->Logged(),
                           onScreen);
    // Unread marks are for joined channels only: IndexOfJoined fails for a private partner, who is
    // reported through OnPrivateMessage instead. The user's own lines and lines without a sender
    // do not count.
    if (!onScreen && !sender.empty() && sender != myNick && FOwner->OnUnread && IndexOfJoined(target) >= 0) {
        FOwner->OnUnread(Index(), target);
    }
    const TOmbrelChatFontSetting& settings = fontModule->FontData();
    if (IsCallMessage(settings, kind, text, sender, myNick, target, saved)) {
        NotifyCall(settings, FOwner->Environment().CallAlerts, Index(), serverName, target, sender, text);
    }
}

// --- typed text and macros -----------------------------------------------------------------------

bool TOmbrelChatServer::CanSayTo(const WideString& target) const
{
    return FindDest(target) != nullptr;
}

TIRCCustomDest* TOmbrelChatServer::FindDest(const WideString& target) const
{
    // Channels are searched first; a user is looked up only if no channel has the name. Null means
    // the target is unknown, and Say then does nothing.
    TIRCCustomDest* dest = FIRC->Channels() != nullptr ? FIRC->Channels()->Find(target) : nullptr;
    return dest != nullptr ? dest : FindUser(target);
}

void TOmbrelChatServer::Say(int kind, const WideString& target, const WideString& text)
{
    TIRCCustomDest* dest = FindDest(target);
    if (dest == nullptr) {
        return;
    }
    IRichView* view = ViewOf(dest);
    std::u16string_view kindName = SayKindName(kind);
    WideString rest = text;
    while (!rest.empty()) {
        WideString line;
        // Takes one line off the front of rest, which is what ends the loop. Blank lines are
        // skipped and not sent.
        SplitLine(rest, line);
        if (line.empty()) {
            continue;
        }
        const TIRCMessageKind messageKind = kind == skNotice   ? TIRCMessageKind::Notice
                                            : kind == skAction ? TIRCMessageKind::Action
                                                               : TIRCMessageKind::PrivMsg;
        // A line too long for the server goes out in pieces; each is shown and logged as it arrives.
        for (const WideString& piece : dest->MessagePieces(messageKind, line)) {
            ShowMessageLine(view, target, kindName, OwnNick(), piece);
            if (messageKind == TIRCMessageKind::Notice) {
                dest->Notice(piece);
            } else if (messageKind == TIRCMessageKind::Action) {
                dest->Action(piece);
            } else {
                dest->PrivMsg(piece);
            }
        }
        // Macros get the typed line once and uncut. A line sent in three pieces is shown three
        // times but runs the macros a single time.
        RunMacros(kindName, target, OwnNick(), line);
    }
}

void TOmbrelChatServer::RunMacros(std::u16string_view kind, const WideString& target, const WideString& sender,
                                  const WideString& text)
{
    // By IRC custom a notice gets no automatic answer, which keeps two programs from replying to
    // each other without end.
    if (SameText(kind, u"NOTICE") || FOwner->Environment().MacroModule == nullptr) {
        return;
    }
    // An answer that comes back through the echo re-enters here before its own line is done.
    if (FMacroDepth >= MaxMacroDepth) {
        StopMacroChain();
        return;
    }
    // Counts nesting through every way out of the method. Only the outermost call, where the depth
    // returns to 0, clears the stop flag and the command count, so nested calls draw on the same
    // budget. It is created after the depth test, so a refused call does not change the depth.
    struct TDepthGuard {
        TOmbrelChatServer& Session;
        explicit TDepthGuard(TOmbrelChatServer& session) : Session(session) { ++Session.FMacroDepth; }
        ~TDepthGuard()
        {
            if (--Session.FMacroDepth == 0) {
                Session.FMacroChainStopped = false;
                Session.FMacroCommands = 0;
            }
        }
    } guard(*this);
    for (const WideString& piece : SplitAtCRLF(text)) {
        RunMacroPiece(kind, target, sender, piece);
    }
}

void TOmbrelChatServer::RunMacroPiece(std::u16string_view kind, const WideString& target, const WideString& sender,
                                      const WideString& piece)
{
    static const std::vector<AnsiString> NoMacros;
    WideString commands = FOwner->Environment().MacroModule->ExecuteMacros(
        FSetting != nullptr ? FSetting->UseMacros() : NoMacros, kind, target, sender, OwnNick(), piece);
    for (const WideString& command : SplitAtCRLF(commands)) {
        // Tested for each command, because sending the previous one may have re-entered RunMacros
        // and stopped the chain further down.
        if (command.empty() || FMacroChainStopped) {
            continue;
        }
        // The count covers all levels of the chain: the 64th command is still sent, and the next
        // one stops it.
        if (FMacroCommands >= MaxMacroChainCommands) {
            StopMacroChain();
            return;
        }
        // Counted before sending, since the send can re-enter this method and the nested call must
        // see the command as used.
        ++FMacroCommands;
        FIRC->SendCommand(command, true);
    }
}

void TOmbrelChatServer::StopMacroChain()
{
    // Several levels can reach the limit on their way out; the flag makes the message appear once
    // per chain.
    if (!FMacroChainStopped) {
        FMacroChainStopped = true;
        AddSystemLine(u"SYSINFO", WideString(MacroChainStopped));
    }
}

// --- on-screen test ------------------------------------------------------------------------------

bool TOmbrelChatServer::IsActiveSession() const
{
    return FOwner->Active() == this;
}

bool TOmbrelChatServer::IsOnScreen(std::u16string_view channelName) const
{
    // Both tests are needed, because two sessions may each have a channel of the same name.
    return IsActiveSession() && ActiveChannelName() == channelName;
}

WideString TOmbrelChatServer::ServerName() const
{
    return FSetting != nullptr ? FromHostBytes(FSetting->Name()) : WideString();
}

} // namespace ombrel
