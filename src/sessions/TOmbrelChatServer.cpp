// The session: construction, the engine's handlers, operations, queries and views.
#include "sessions/TOmbrelChatServer.h"

#include "irc/ZavAVEText.h"
#include "sessions/CSpTalk.h"
#include "sessions/TOmbrelChatServerList.h"
#include "settings/CConnect.h"
#include "text/CodePages.h"
#include "text/TextHelpers.h"

namespace ombrel {

namespace {

constexpr std::u16string_view StatusNotConnected = u"接続していません。IRCに接続するときは、上の「サーバー」を右クリッ"
                                                   u"クして出てくるメニューから接続を選んでください。";
constexpr std::u16string_view StatusConnecting = u"接続しています。しばらくお待ちください。";
constexpr std::u16string_view StatusLoggingIn = u"接続しました。ログイン処理を行うのでしばらくお待ちください。";
constexpr std::u16string_view StatusRegistered =
    u"接続しました。新しいチャンネルへは上の新しいチャンネルを選べば入れます。";
constexpr std::u16string_view PrivateTalkCaption = u"さんとの秘密の会話を行っています。";

} // namespace

// The owner must exist and have its environment set up, since the engine is built from it in the
// initializer list. CycleWhenAlone and SendPace are copied here, so a later change in the owner
// does not reach this engine by itself.
TOmbrelChatServer::TOmbrelChatServer(TOmbrelChatServerList* owner)
    : FOwner(owner),
      FIRC(std::make_unique<TIRCSend>(owner->Environment().MainThread, owner->Environment().TransportFactory))
{
    AttachEngineEvents();
    FIRC->CycleWhenAlone = owner->CycleWhenAlone();
    FIRC->SendPace = owner->Environment().SendPace;
}

TOmbrelChatServer::~TOmbrelChatServer()
{
    // A timer left running would call back into a destroyed session.
    if (FReconnectTimer != 0) {
        FOwner->Environment().Timers->CancelTimer(FReconnectTimer);
    }
    if (Connected() && FSetting != nullptr) {
        FIRC->Quit(FromHostBytes(FSetting->OutMessage()));
    }
    // The owner is told about the views while they still exist, because the members that own them
    // are destroyed only after this body ends. The server view may be null here if it was never
    // asked for.
    for (const auto& [view, owned] : FViews) {
        FOwner->ViewReleased(view);
    }
    FOwner->ViewReleased(FServerView.get());
    FOwner->ForgetMembers(this);
}

// Routes the engine's callbacks to the session's handlers. The lambdas hold a bare this, which
// works because the session owns the engine they are stored in; they must not be copied anywhere
// that outlives the session.
void TOmbrelChatServer::AttachEngineEvents()
{
    TIRCSend& irc = *FIRC;
    irc.OnConnect = [this](TIRCSend*) { HandleConnect(); };
    irc.OnServerMessage = [this](TIRCSend*, int code, const WideString& text) { HandleServerMessage(code, text); };
    // The nickname comes by reference, so what ChooseNewNick writes to it goes back to the engine.
    irc.OnNickNameInUse = [this](TIRCSend*, WideString& newNick) { ChooseNewNick(newNick); };
    irc.OnErrorReply = [this](TIRCSend*, int code, const WideString& text) {
        HandleErrorReply(code, text);
        // A server without a message of the day answers with this error instead of the usual end
        // of the message, so the login steps that wait for that end have to be started from here
        // as well.
        if (code == NoMotdNumeric) {
            MotdEnded();
        }
    };
    irc.OnSocketError = [this](TIRCSend*, int code, const WideString& text) { HandleSocketError(code, text); };
    irc.OnJoinChannel = [this](TIRCSend*, TIRCChannel* channel) { HandleJoinChannel(channel); };
    irc.OnJoin = [this](TIRCSend*, TIRCUser* user, TIRCChannel* channel) { HandleJoin(user, channel); };
    irc.OnLinesHandled = [this](TIRCSend*) { FOwner->LinesHandled(); };
    irc.OnPart = [this](TIRCSend*, TIRCUser* user, TIRCChannel* channel, const WideString& reason) {
        HandlePart(user, channel, reason);
    };
    irc.OnKick = [this](TIRCSend*, TIRCUser* user, TIRCUser* kicked, TIRCChannel* channel, const WideString& reason) {
        HandleKick(user, kicked, channel, reason);
    };
    irc.OnMode = [this](TIRCSend*, TIRCUser* user, TIRCChannel* channel, const WideString& modeText) {
        HandleMode(user, channel, modeText);
    };
    irc.OnTopic = [this](TIRCSend*, TIRCUser* user, TIRCChannel* channel, const WideString& topic) {
        HandleTopic(user, channel, topic);
    };
    irc.OnInviting = [this](TIRCSend*, const WideString& channel, const WideString& nick, int) {
        HandleInviting(channel, nick);
    };
    irc.OnPartChannel = [this](TIRCSend*, TIRCChannel* channel, const WideString&) { HandleOwnLeave(channel); };
    irc.OnKicked = [this](TIRCSend*, TIRCUser* user, TIRCChannel* channel, const WideString& reason) {
        HandleKicked(user, channel, reason);
    };
    irc.OnInvite = [this](TIRCSend*, TIRCUser* user, const WideString& channel, int codePage) {
        HandleInvite(user, channel, codePage);
    };
    irc.OnPrivMsg = [this](TIRCSend*, TIRCUser* user, TIRCChannel* channel, const WideString& text) {
        HandleMessage(u"PRIVMSG", user, channel, text);
    };
    irc.OnNotice = [this](TIRCSend*, TIRCUser* user, TIRCChannel* channel, const WideString& text) {
        HandleMessage(u"NOTICE", user, channel, text);
    };
    irc.OnAction = [this](TIRCSend*, TIRCUser* user, TIRCChannel* channel, const WideString& text) {
        HandleMessage(u"ACTION", user, channel, text);
    };
    irc.OnCTCPReply = [this](TIRCSend*, TIRCUser* user, const WideString& command, const WideString& params) {
        HandleCTCPReply(user, command, params);
    };
    irc.OnCTCPFlood = [this](TIRCSend*, const WideString& nick) {
        AddSystemLine(u"SYSINFO", u"CTCP の問い合わせが多すぎるため、しばらく応答しません（" + nick + u"）");
    };
    irc.OnWhoisChannels = [this](TIRCSend*, TIRCWhoisChannelList* channels) {
        // These owner events are optional, and calling an empty std::function would throw. Index()
        // is looked up at the time of the event, so it is right even after other sessions were
        // added or removed.
        if (FOwner->OnWhoisChannels) {
            FOwner->OnWhoisChannels(Index(), channels);
        }
    };
    irc.OnDCCSend = [this](TIRCSend*, TIRCUser* user, const WideString& fileName, const WideString& address,
                           std::uint16_t port, std::int64_t fileSize) {
        if (FOwner->OnDCCSend) {
            FOwner->OnDCCSend(Index(), user, fileName, address, port, fileSize);
        }
    };
    irc.OnDisconnect = [this](TIRCSend*) { HandleDisconnect(); };
    irc.OnLag = [this](TIRCSend*, int lagMs) {
        FLagMs = lagMs;
        UpdateStatus();
    };
    irc.OnSaslResult = [this](TIRCSend*, bool success, const WideString& text) { HandleSaslResult(success, text); };
}

// The engine's own events do not cover these three, so a channel's member updates, nickname
// changes and quits reach the session only after this has run for that channel.
void TOmbrelChatServer::AttachChannelEvents(TIRCChannel* channel)
{
    channel->OnMembersUpdate = [this](TIRCChannel* sender, TIRCMemberChangeType changeType) {
        HandleMembersUpdate(sender, changeType);
    };
    channel->OnChangeNick = [this](TIRCChannel* sender, const AnsiString& oldName, const AnsiString& newName) {
        HandleChangeNick(sender, oldName, newName);
    };
    channel->OnQuitUser = [this](TIRCChannel* sender, TIRCUser* user, const WideString& text) {
        HandleQuitUser(sender, user, text);
    };
}

int TOmbrelChatServer::Index() const
{
    return FOwner->IndexOf(this);
}

// --- operations ----------------------------------------------------------------------------------

void TOmbrelChatServer::Quit(const WideString& message)
{
    // Cancelled even without a link, so that a retry still waiting does not bring back a
    // connection the user has ended.
    CancelReconnect();
    if (Connected()) {
        FIRC->Quit(message);
    }
}

void TOmbrelChatServer::SetNick(const WideString& nick)
{
    // The nickname is kept as typed, before the conversion to host bytes, and the retry count
    // starts over because it belonged to the previous nickname.
    FWantedNick = nick;
    FNickRetry = 0;
    FIRC->SetNick(ToHostBytes(nick));
}

void TOmbrelChatServer::Join(const WideString& channel, int codePage, const WideString& key)
{
    FIRC->Join(channel, codePage, key);
}

void TOmbrelChatServer::PartChannel(const WideString& channel, const WideString& reason)
{
    // A channel the engine does not know is ignored without a message, unlike Kick, which still
    // sends its command.
    if (TIRCChannel* found = FIRC->Channels() != nullptr ? FIRC->Channels()->Find(channel) : nullptr) {
        found->Part(reason);
    }
}

void TOmbrelChatServer::Kick(const WideString& channel, const WideString& nick, const WideString& reason)
{
    if (TIRCChannel* found = FIRC->Channels() != nullptr ? FIRC->Channels()->Find(channel) : nullptr) {
        found->Kick(nick, reason);
        return;
    }
    // Without a channel object the line is built by hand. The " :" marks the last parameter, so
    // the reason may contain spaces.
    FIRC->SendText(u"KICK " + channel + u" " + nick + u" :" + reason, FIRC->DefaultCodePage());
}

void TOmbrelChatServer::Invite(const WideString& nick, const WideString& channel)
{
    if (IsChannelName(channel)) {
        FIRC->SendText(u"INVITE " + nick + u" :" + channel, FIRC->DefaultCodePage());
    }
}

void TOmbrelChatServer::Whois(const WideString& nick)
{
    FIRC->SendText(u"WHOIS " + nick, cpASCII);
}

void TOmbrelChatServer::SendCTCP(const WideString& nick, const WideString& command, const WideString& params)
{
    // A query that is never answered would stay in the list, so at MaxPendingCTCP the oldest entry
    // makes room. The new entry is recorded before the query is sent; its parameters are trimmed,
    // while those sent are as given.
    if (FPendingCTCP.size() >= MaxPendingCTCP) {
        FPendingCTCP.erase(FPendingCTCP.begin());
    }
    FPendingCTCP.push_back({nick, command, Trim(params)});
    if (TIRCUser* user = FindUser(nick)) {
        user->CTCPQuery(command, params);
    } else {
        FIRC->CTCPRequest(nick, command, params);
    }
}

// Returns the host of the user the offer went to. An unknown nickname gives an empty string, and
// nothing has been offered then.
WideString TOmbrelChatServer::OfferFile(const WideString& nick, const WideString& fileName, std::uint16_t port,
                                        std::int64_t fileSize)
{
    TIRCUser* user = FindUser(nick);
    if (user == nullptr) {
        return {};
    }
    user->DCCSendOffer(ToHostBytes(fileName), port, fileSize);
    return user->Host();
}

// Null when there is no user list as well as when the nickname is not in it, so callers need just
// one test.
TIRCUser* TOmbrelChatServer::FindUser(const WideString& nick) const
{
    return FIRC->Users() != nullptr ? FIRC->Users()->FindItem(ToHostBytes(nick)) : nullptr;
}

void TOmbrelChatServer::EnsurePrivateView(const WideString& nick)
{
    TIRCUser* user = FindUser(nick);
    // Data holds the destination's view, so a null there means none was made yet. An unknown
    // nickname gets no view, whereas OpenQuery would add the user first.
    if (user != nullptr && user->Data == nullptr) {
        CreateDestView(user);
    }
}

void TOmbrelChatServer::OpenQuery(const WideString& nick)
{
    if (FIRC->Users() == nullptr || nick == OwnNick()) {
        return;
    }
    // A view hangs on a user entry, so a nickname not met so far needs an entry before it can have
    // one. The user is looked up again afterwards because that entry is new.
    if (FindUser(nick) == nullptr) {
        FIRC->Users()->Add(ToHostBytes(nick), AnsiString(), WideString());
    }
    if (TIRCUser* user = FindUser(nick); user != nullptr && user->Data == nullptr) {
        CreateDestView(user);
        FOwner->RefreshMembers(this, nullptr);
    }
    // Reported for a query that was already open too, so the owner can react to each request, not
    // just the first.
    if (FOwner->OnQueryOpened) {
        FOwner->OnQueryOpened(Index(), nick);
    }
}

void TOmbrelChatServer::JoinedChannelNames(std::vector<WideString>& strings) const
{
    // Appends to what the caller already has, while KnownNicks replaces the contents.
    strings.reserve(strings.size() + FChannelNames.size());
    for (const TJoinedChannel& joined : FChannelNames) {
        strings.push_back(joined.Name);
    }
}

void TOmbrelChatServer::KnownNicks(std::vector<WideString>& strings) const
{
    strings.clear();
    const TIRCUserList* users = FIRC->Users();
    for (int i = 0; users != nullptr && i < users->Count(); ++i) {
        const AnsiString& nick = users->Items(i)->Nick();
        // Both sides are host bytes, so the user's own entry is left out before any conversion
        // takes place.
        if (!nick.empty() && nick != FIRC->Nick) {
            strings.push_back(FromHostBytes(nick));
        }
    }
}

void TOmbrelChatServer::QueueMessage(const WideString& channel, const WideString& message)
{
    if (!FPendingMessages) {
        FPendingMessages = std::make_unique<TExtMessageList>();
    }
    // Kept in UTF-8, so a text the host code page cannot hold reaches a UTF-8 channel unchanged.
    TExtMessage* pending = FPendingMessages->Add();
    pending->SetDest(WideToUtf8(channel));
    pending->SetMessage(WideToUtf8(message));
}

// --- queries -------------------------------------------------------------------------------------

WideString TOmbrelChatServer::OwnNick() const
{
    return FromHostBytes(FIRC->Nick);
}

bool TOmbrelChatServer::IsReady() const
{
    // Registration alone is not enough: FReady must be set as well, so a session can show the
    // registered status and still not be ready.
    return Connected() && FState == TSessionState::ssRegistered && FReady;
}

WideString TOmbrelChatServer::StatusText() const
{
    // Tested first because FState describes the steps of a live link; without one, a reconnect
    // note takes precedence over the general hint.
    if (!Connected()) {
        return FReconnectNote.empty() ? WideString(StatusNotConnected) : FReconnectNote;
    }
    switch (FState) {
    case TSessionState::ssConnecting:
        return WideString(StatusConnecting);
    case TSessionState::ssLoggingIn:
        return WideString(StatusLoggingIn);
    case TSessionState::ssRegistered:
        break;
    }
    // A negative lag means there is no measurement to show.
    if (FLagMs < 0) {
        return WideString(StatusRegistered);
    }
    // Shown in seconds with one decimal, cut and not rounded: 1270 ms gives 1 and 270 / 100 = 2,
    // so "1.2".
    return WideString(StatusRegistered) + u"（ラグ " + IntToWide(FLagMs / 1000) + u"." +
           IntToWide(FLagMs % 1000 / 100) + u" 秒）";
}

WideString TOmbrelChatServer::Caption() const
{
    if (const TIRCChannel* channel = ActiveChannel()) {
        return channel->Topic();
    }
    if (!FActiveTarget.empty()) {
        return FActiveTarget + WideString(PrivateTalkCaption);
    }
    return StatusText();
}

// Looked up by name on every call instead of keeping a pointer, so a channel that has gone away
// gives null and not a dangling object.
TIRCChannel* TOmbrelChatServer::ActiveChannel() const
{
    if (FActiveTarget.empty() || FIRC->Channels() == nullptr) {
        return nullptr;
    }
    return FIRC->Channels()->Find(FActiveTarget);
}

WideString TOmbrelChatServer::ActiveChannelName() const
{
    // Empty for a private talk or the server view, which is how the slash commands notice that no
    // channel is on screen.
    return ActiveChannel() != nullptr ? FActiveTarget : WideString();
}

TIRCCustomDest* TOmbrelChatServer::ActiveDest() const
{
    if (FActiveTarget.empty()) {
        return nullptr;
    }
    if (TIRCChannel* channel = ActiveChannel()) {
        return channel;
    }
    // Can be null even with a target set, when the person talked to is not in the user list.
    // Callers have to test the result and not just the target.
    return FindUser(FActiveTarget);
}

int TOmbrelChatServer::IndexOfJoined(const WideString& name) const
{
    for (std::size_t i = 0; i < FChannelNames.size(); ++i) {
        // The comparison is exact, so a name that differs in case from the stored one is not
        // found.
        if (FChannelNames[i].Name == name) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

bool TOmbrelChatServer::IsJoined(const WideString& name) const
{
    if (IndexOfJoined(name) < 0 || FIRC->Channels() == nullptr) {
        return false;
    }
    const TIRCChannel* channel = FIRC->Channels()->Find(name);
    // Being in the session's list is not enough; the user's own nickname must also be among the
    // channel's members as the engine knows them.
    return channel != nullptr && channel->Members.FindItem(FIRC->Nick) != nullptr;
}

bool TOmbrelChatServer::IsOperator() const
{
    const TIRCChannel* channel = ActiveChannel();
    return channel != nullptr && channel->Members.IsOp(FIRC->Nick);
}

const TIRCConnectChannel* TOmbrelChatServer::SavedChannel(std::u16string_view name) const
{
    return FSetting != nullptr ? FSetting->FindChannel(ToHostBytes(name)) : nullptr;
}

bool TOmbrelChatServer::TargetLogged(const WideString& name) const
{
    const TIRCConnectChannel* channel = SavedChannel(name);
    // Logging is the default: a target without a saved entry, or a session without a setting,
    // counts as logged, and only a saved channel can turn it off.
    return channel == nullptr || channel->Logged();
}

// --- views ---------------------------------------------------------------------------------------

IRichView* TOmbrelChatServer::ServerView()
{
    // Made on first use. If no host was set at that time the pointer stays null and the next call
    // tries again, so callers must accept null.
    if (!FServerView) {
        FServerView = NewView();
    }
    return FServerView.get();
}

IRichView* TOmbrelChatServer::ViewOf(const TIRCCustomDest* dest)
{
    // Data is an untyped pointer, and this cast is valid only because CreateDestView stores
    // exactly an IRichView pointer there. Storing a pointer to a derived class directly could give
    // a wrong address.
    return dest != nullptr ? static_cast<IRichView*>(dest->Data) : nullptr;
}

std::unique_ptr<IRichView> TOmbrelChatServer::NewView() const
{
    TIRCFontModule* fontModule = FOwner->Environment().FontModule;
    ISessionViewHost* host = FOwner->ViewParent;
    TChatFont font = fontModule != nullptr ? fontModule->FontData().Font() : TChatFont();
    // The missing parts differ in effect: without a font module the default font is used, but
    // without a host there is no view at all.
    return host != nullptr ? host->CreateView(font) : nullptr;
}

void TOmbrelChatServer::CreateDestView(TIRCCustomDest* dest)
{
    std::unique_ptr<IRichView> view = NewView();
    // Data only borrows the view, which FViews owns. Call this for a destination without a view;
    // otherwise the old one would stay in FViews with nothing pointing to it.
    dest->Data = view.get();
    if (view) {
        // The raw pointer serves as the key, so ReleaseDestView can find the owner from Data. Both
        // arguments name the same pointer safely, since std::move by itself moves nothing and
        // get() is evaluated before the map takes ownership.
        FViews.emplace(view.get(), std::move(view));
    }
}

void TOmbrelChatServer::ReleaseDestView(TIRCCustomDest* dest)
{
    IRichView* view = ViewOf(dest);
    // The order matters: the destination lets go first, then the owner is told while the view is
    // still alive, and erasing it from FViews destroys it last. A destination without a view
    // passes through unchanged.
    dest->Data = nullptr;
    if (view != nullptr) {
        FOwner->ViewReleased(view);
        FViews.erase(view);
    }
}

} // namespace ombrel
