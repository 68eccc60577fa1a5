// The session's connection: connecting, registration, automatic joins, nickname collisions and the end
// of a connection.
#include "irc/ZavAVEText.h"
#include "sessions/TOmbrelChatServer.h"
#include "sessions/TOmbrelChatServerList.h"
#include "settings/CConnect.h"
#include "text/CodePages.h"

#include <algorithm>

namespace ombrel {

namespace {

// Takes a session from connecting to the end of its connection. Connect copies the settings into
// the engine, and the handlers then move FState on as the server answers, until the end of the
// MOTD starts the joins. FReady marks that start and keeps it to one per connection. A refused
// nick is answered at once by a rule from the settings, and the user's own choice may rename
// later. On a disconnect, open channels are saved before the views are reset, so that a retry can
// bring them back.
constexpr std::u16string_view CTCPClientInfo = u"VERSION CLIENTINFO USERINFO PING TIME DCC";
constexpr std::u16string_view NickDialogCaption = u"ニックネーム変更の確認";
constexpr std::u16string_view NickDialogPrompt = u"そのニックネームは既に使われています。変更してください。";
// The server's word that a login (SASL or a services command) gave the user an account, with its name.
constexpr int LoggedInNumeric = 900;

// One JOIN command in the making: Names is a comma-separated list of channels that share CodePage.
struct TJoinGroup {
    int CodePage;
    WideString Names;
};

} // namespace

TIRCSend::TSaslLogin TOmbrelChatServer::SaslLogin(const TIRCConnectServer& setting)
{
    // Indexed by the numeric value of the setting's mechanism, so the order here must match that
    // enum: value 1 gives PLAIN, value 2 gives EXTERNAL.
    static constexpr const char* Mechanisms[] = {"", "PLAIN", "EXTERNAL"};
    TIRCSend::TSaslLogin login;
    login.Mechanism = Mechanisms[static_cast<std::size_t>(setting.SaslMechanism())];
    login.Account = FromHostBytes(setting.SaslAccount());
    login.Password = FromHostBytes(setting.SaslPassword());
    login.FailDisconnect = setting.SaslFailDisconnect();
    return login;
}

void TOmbrelChatServer::Connect()
{
    // A connect by hand may come while a retry is waiting; the timer is cancelled so that it does
    // not start a second connect.
    if (FReconnectTimer != 0) {
        FOwner->Environment().Timers->CancelTimer(FReconnectTimer);
        FReconnectTimer = 0;
    }
    FReconnectNote.clear();
    FLagMs = -1;
    FReady = false;
    FIRC->ClientInfo = WideString(CTCPClientInfo);
    FIRC->UserInfo = FSetting != nullptr ? FromHostBytes(FSetting->RealName()) : WideString();
    FIRC->VersionInfo = FOwner->Environment().ApplicationTitle;
    // Without settings there is no host to use, so the method ends before the engine connects and
    // FState stays as it was.
    if (FSetting == nullptr) {
        return;
    }
    FIRC->Host = FromHostBytes(FSetting->Server());
    FIRC->Port = FSetting->Port();
    FIRC->SetNick(FSetting->Handle());
    FIRC->UserName = FSetting->UserName();
    FIRC->RealName = FromHostBytes(FSetting->RealName());
    FIRC->Password = FromHostBytes(FSetting->Password());
    FIRC->UseTLS = FSetting->UseTLS();
    FIRC->TlsOptions.TrustedFingerprint = FSetting->TrustedFingerprint();
    FIRC->TlsOptions.ClientCertificateFile = FSetting->ClientCertificate();
    FIRC->Sasl = SaslLogin(*FSetting);
    // Replaced on every connect, so the default code page always follows the current setting.
    TNumericList& codePages = FIRC->CodePages();
    // With UseUTF8 off the list becomes JIS, then UTF-8; with it on, UTF-8 stands alone.
    codePages.Clear();
    if (!FSetting->UseUTF8()) {
        codePages.Add(cpJIS);
    }
    codePages.Add(cpUTF8);
    // The collision count belongs to one connection; a count left from the last one would change
    // the first substitute nick.
    FNickRetry = 0;
    FWantedNick.clear();
    FIRC->Connect();
    ServerView();
    FState = TSessionState::ssConnecting;
    UpdateStatus();
}

void TOmbrelChatServer::UpdateStatus()
{
    FOwner->UpdateStatus(Index(), WideString(), StatusText());
}

void TOmbrelChatServer::HandleConnect()
{
    FState = TSessionState::ssLoggingIn;
    if (FOwner->OnSessionConnect) {
        FOwner->OnSessionConnect(FOwner, Index());
    }
    UpdateStatus();
}

// The tests are independent, since one numeric can need several steps: code 1 marks the session as
// registered and is also shown as a WELCOME line.
void TOmbrelChatServer::HandleServerMessage(int code, const WideString& text)
{
    if (code == 372) {
        AddSystemLine(u"MOTD", text);
    }
    if (code == EndOfMotdNumeric) {
        MotdEnded();
    }
    if (code == 1) {
        FState = TSessionState::ssRegistered;
        UpdateStatus();
    }
    if (code >= 1 && code <= 5) {
        AddSystemLine(u"WELCOME", text);
    }
    if (code == LoggedInNumeric) {
        AddSystemLine(u"SYSINFO", text);
    }
    // The first word is taken off as the nick and the remainder passed on separately, so the
    // receiver can match a reply to its user. Both 311 and 318 are included.
    if (code >= 311 && code <= 318 && FOwner->OnServerReply) {
        std::u16string_view rest = text;
        WideString nick(SplitWordView(rest));
        FOwner->OnServerReply(code, Index(), nick, WideString(rest));
    }
}

void TOmbrelChatServer::MotdEnded()
{
    // A bouncer relays the welcome and MOTD again when its own link to the server comes back: the
    // session has started already, so nothing is joined twice.
    if (!FReady) {
        JoinAutoChannels();
    }
}

// Getting this far proves the connection good, so the retry delay starts over. Channels remembered
// from a dropped connection take precedence: if there are any, they are rejoined and the automatic
// list is not used.
void TOmbrelChatServer::JoinAutoChannels()
{
    FReady = true;
    FBackoff.Reset();
    if (FOwner->Active() == this && FOwner->OnSessionReady) {
        FOwner->OnSessionReady(this);
    }
    if (!FRejoin.empty()) {
        RejoinChannels();
        return;
    }
    if (FSetting == nullptr) {
        return;
    }
    // Channels with a key or an unknown code page go alone; the others share one JOIN per code page.
    std::vector<TJoinGroup> groups;
    for (int i = 0; i < FSetting->Count(); ++i) {
        const TIRCConnectChannel& channel = *FSetting->Items(i);
        if (!channel.AutoConnect()) {
            continue;
        }
        WideString name = FromHostBytes(channel.Name());
        if (channel.Codepage() < 1 || !channel.PassWord().empty()) {
            FIRC->Join(name, channel.Codepage(), FromHostBytes(channel.PassWord()));
            continue;
        }
        // The shared JOIN below is sent as plain text, so the code page of each channel is handed
        // to the engine here, by name.
        FIRC->KeepJoinCodePage(name, channel.Codepage());
        auto group = std::find_if(groups.begin(), groups.end(),
                                  [&](const TJoinGroup& g) { return g.CodePage == channel.Codepage(); });
        if (group == groups.end()) {
            groups.push_back({channel.Codepage(), name});
        } else {
            group->Names += u"," + name;
        }
    }
    // Runs after the loop, when the groups are complete: keyless channels #a and #b with the same
    // code page go out as "JOIN #a,#b".
    for (const TJoinGroup& group : groups) {
        FIRC->SendText(u"JOIN " + group.Names, group.CodePage);
    }
}

// On entry newNick is the refused nick, on return the next one to try. Each call raises FNickRetry
// first, so the number rule with base "bob" gives "bob1" at the first collision and "bob2" at the
// second.
void TOmbrelChatServer::ChooseNewNick(WideString& newNick)
{
    if (FSetting == nullptr) {
        newNick += u"_";
        return;
    }
    ++FNickRetry;
    WideString base = !FWantedNick.empty() ? FromHostBytes(FSetting->Handle()) : OwnNick();
    switch (FSetting->SameNameType()) {
    case TSameNameType::sntFirstConfirm:
    case TSameNameType::sntHandleDialog:
        // The server gets an answer at once, so that registration does not time out while the user
        // thinks; the user's answer renames afterwards.
        AskForNick(newNick);
        newNick = UnderBarNick(base, newNick);
        break;
    case TSameNameType::sntUnderBar:
        newNick = UnderBarNick(base, newNick);
        break;
    case TSameNameType::sntNumber:
        newNick = base + IntToWide(FNickRetry);
        break;
    }
}

void TOmbrelChatServer::AskForNick(const WideString& rejectedNick)
{
    ISessionQuestions* questions = FOwner->Environment().Questions;
    // Further collisions can arrive while the user is still thinking; only one question is open at
    // a time.
    if (questions == nullptr || FNickQuestionOpen) {
        return;
    }
    // Set before asking, because the answer clears it and might come before the call returns.
    FNickQuestionOpen = true;
    // The session may be gone when the answer comes. The weak pointer to FAlive is tested before
    // any member is touched.
    TNickContinuation then = [this, alive = std::weak_ptr<bool>(FAlive)](const TNickAnswer& answer) {
        if (!alive.expired()) {
            AdoptAnsweredNick(answer);
        }
    };
    if (FSetting->SameNameType() == TSameNameType::sntFirstConfirm) {
        questions->AskNickChange(rejectedNick, std::move(then));
    } else {
        questions->AskText(WideString(NickDialogCaption), WideString(NickDialogPrompt), rejectedNick, std::move(then));
    }
}

void TOmbrelChatServer::AdoptAnsweredNick(const TNickAnswer& answer)
{
    FNickQuestionOpen = false;
    if (!answer.Confirmed) {
        return;
    }
    // The first-confirm question also returns a rule. It is stored in the settings, so the next
    // collision follows it.
    if (FSetting != nullptr && FSetting->SameNameType() == TSameNameType::sntFirstConfirm) {
        FSetting->SetSameNameType(answer.Rule);
    }
    if (answer.Nick.empty() || answer.Nick == OwnNick()) {
        return;
    }
    // The question can outlast the connection; the user is then told that the rename did not
    // happen.
    if (!Connected()) {
        if (TIRCFontModule* fontModule = FOwner->Environment().FontModule) {
            fontModule->AddMessage(ServerView(), ServerName(), u"", u"SYSINFO", OwnNick(), u"",
                                   u"接続が切れているため、ニックネームを " + answer.Nick +
                                       u" に変更できませんでした。",
                                   false, IsActiveSession());
        }
        return;
    }
    FIRC->SetNick(ToHostBytes(answer.Nick));
}

// If the refused nick is not the current one, the last character of base is replaced: "alice"
// gives "alic_", and an empty base gives "_". Otherwise underscores are appended by the retry
// count modulo 9, so a count of 2 gives "alice__".
WideString TOmbrelChatServer::UnderBarNick(const WideString& base, const WideString& newNick)
{
    if (OwnNick() != newNick) {
        FNickRetry = 1;
        return base.substr(0, base.empty() ? 0 : base.size() - 1) + u"_";
    }
    return base + WideString(static_cast<std::size_t>(FNickRetry % 9), u'_');
}

void TOmbrelChatServer::HandleDisconnect()
{
    const bool retry = !FOwner->Terminating && FOwner->Environment().Timers != nullptr && FSetting != nullptr &&
                       ReconnectKindOf(FIRC->DisconnectCode, FIRC->DisconnectReason) != TReconnectKind::rkNever;
    // Must come before ResetViews, which empties FChannelNames and releases the channel views.
    if (retry) {
        RememberOpenChannels();
        ParkChannelViews();
    } else {
        FRejoin.clear();
        ReleaseParkedViews();
    }
    ResetViews(retry);
    if (FOwner->Terminating) {
        return;
    }
    // Shown after ResetViews, since without a retry that call clears the server view and would
    // take these lines with it.
    ShowDisconnectLine();
    ShowUnsentLine();
    // A refused certificate waits for the user's word: no retry until the fingerprint is trusted.
    if (FIRC->RejectedCertificate && FOwner->OnCertificateRejected) {
        FOwner->OnCertificateRejected(Index(), *FIRC->RejectedCertificate);
        return;
    }
    if (retry) {
        ScheduleReconnect();
    }
    if (FIRC->DisconnectCode != dcQuitSent && FOwner->OnConnectionError) {
        FOwner->OnConnectionError(Index(), FIRC->DisconnectCode, FIRC->DisconnectReason);
    }
}

void TOmbrelChatServer::ResetViews(bool keepLines)
{
    FActiveTarget.clear();
    if (FServerView && !keepLines) {
        FServerView->Clear();
    }
    UpdateStatus();
    FOwner->RefreshMembers(this, nullptr);
    FState = TSessionState::ssConnecting;
    if (FOwner->OnSessionDisconnect) {
        FOwner->OnSessionDisconnect(FOwner, Index());
    }
    for (int i = 0; FIRC->Users() != nullptr && i < FIRC->Users()->Count(); ++i) {
        ReleaseDestView(FIRC->Users()->Items(i));
    }
    for (int i = 0; FIRC->Channels() != nullptr && i < FIRC->Channels()->Count(); ++i) {
        ReleaseDestView(FIRC->Channels()->Items(i));
    }
    // Views of users the engine dropped on the way (a nick taken over by another user) go too.
    for (const auto& [view, owned] : FViews) {
        FOwner->ViewReleased(view);
    }
    FViews.clear();
    FOwner->ForgetMembers(this);
    FChannelNames.clear();
}

} // namespace ombrel
