// The session's channels: own joins and leaves, member updates, new-channel defaults, automatic
// operator status, and the events passed on to the session list.
#include "irc/ZavAVEText.h"
#include "sessions/CSpTalk.h"
#include "sessions/TOmbrelChatServer.h"
#include "sessions/TOmbrelChatServerList.h"
#include "settings/CConnect.h"
#include "text/TextHelpers.h"

#include <algorithm>
#include <array>

namespace ombrel {

namespace {

// A CTCP reply's code is minus its position here; a command outside the list gives +1.
constexpr std::array<std::u16string_view, 9> CTCPReplyCommands = {
    u"", u"SOUND", u"PING", u"FINGER", u"USERINFO", u"VERSION", u"CLIENTINFO", u"TIME", u"ERROR",
};

int CTCPReplyCode(std::u16string_view command)
{
    for (std::size_t i = 0; i < CTCPReplyCommands.size(); ++i) {
        if (SameText(command, CTCPReplyCommands[i])) {
            return -static_cast<int>(i);
        }
    }
    return 1;
}

} // namespace

void TOmbrelChatServer::HandleJoinChannel(TIRCChannel* channel)
{
    AttachChannelEvents(channel);
    if (channel->Data == nullptr && !AdoptParkedView(channel)) {
        CreateDestView(channel);
    }
    const WideString& name = channel->Name();
    std::erase_if(FKickedFrom, [&name](const auto& kicked) { return kicked.first == name; });
    // A channel the engine confirms twice (a code-page probe) keeps its one place.
    if (IndexOfJoined(name) < 0) {
        int tag = FSetting != nullptr ? FSetting->IndexOfChannel(ToHostBytes(name)) : -1;
        InsertJoined(name, tag);
        FOwner->ChannelAdded(this, name);
    }
    SendPendingMessage(channel);
}

void TOmbrelChatServer::InsertJoined(const WideString& name, int tag)
{
    // Saved channels keep the setting order ahead of the others, which keep the join order.
    auto place = FChannelNames.end();
    if (tag >= 0) {
        place = std::find_if(FChannelNames.begin(), FChannelNames.end(),
                             [tag](const TJoinedChannel& joined) { return joined.Tag == -1 || joined.Tag > tag; });
    }
    FChannelNames.insert(place, {name, tag});
}

void TOmbrelChatServer::SendPendingMessage(TIRCChannel* channel)
{
    if (!FPendingMessages) {
        return;
    }
    AnsiString message = FPendingMessages->TakeMessage(WideToUtf8(channel->Name()));
    if (!message.empty()) {
        channel->PrivMsg(Utf8ToWide(message));
    }
    if (FPendingMessages->Count() == 0) {
        FPendingMessages.reset();
    }
}

void TOmbrelChatServer::HandleOwnLeave(TIRCChannel* channel)
{
    ReleaseDestView(channel);
    FOwner->ForgetMembers(channel);
    const WideString name = channel->Name();
    int position = IndexOfJoined(name);
    FOwner->ChannelRemoved(this, name);
    if (position >= 0) {
        FChannelNames.erase(FChannelNames.begin() + position);
    }
}

// Said in the server view, which stays when the channel's view goes; the channel's view and log get the
// kick event as for any other member (system lines and the server view keep no log). The channel is
// remembered so that the window can keep it and join it again.
void TOmbrelChatServer::HandleKicked(TIRCUser* user, TIRCChannel* channel, const WideString& reason)
{
    const WideString name = channel->Name();
    const WideString by = user != nullptr ? FromHostBytes(user->Nick()) : WideString(u"?");
    const WideString text = by + u" により " + name + u" から追い出されました (" + reason + u")";
    ChannelEvent(channel, u"KICK", user, OwnNick(), reason);
    AddSystemLine(u"SYSINFO", text);
    std::erase_if(FKickedFrom, [&name](const auto& kicked) { return kicked.first == name; });
    FKickedFrom.emplace_back(name, channel->AsciiCode);
    HandleOwnLeave(channel);
}

int TOmbrelChatServer::KickedFromCodePage(const WideString& channel) const
{
    for (const auto& [name, codePage] : FKickedFrom) {
        if (name == channel) {
            return codePage;
        }
    }
    return -1;
}

void TOmbrelChatServer::HandleMembersUpdate(TIRCChannel* channel, TIRCMemberChangeType changeType)
{
    switch (changeType) {
    case TIRCMemberChangeType::mctMode:
        if (IsNewlyCreated(channel)) {
            ApplyChannelDefaults(channel);
            return;
        }
        FOwner->NoteMembersChanged(this, channel);
        break;
    case TIRCMemberChangeType::mctNames:
        FOwner->NoteMembersChanged(this, channel);
        break;
    case TIRCMemberChangeType::mctJoin:
    case TIRCMemberChangeType::mctPart:
    case TIRCMemberChangeType::mctKick:
    case TIRCMemberChangeType::mctQuit:
        break;
    }
    FOwner->RefreshMembers(this, channel);
}

bool TOmbrelChatServer::IsNewlyCreated(const TIRCChannel* channel) const
{
    const IRichView* view = ViewOf(channel);
    return view != nullptr && view->IsEmpty() && channel->Members.Count() == 1;
}

void TOmbrelChatServer::ApplyChannelDefaults(TIRCChannel* channel)
{
    const TIRCConnectChannel* setting = SavedChannel(channel->Name());
    if (setting == nullptr) {
        return;
    }
    if (!setting->DefaultTopic().empty()) {
        channel->SetTopic(FromHostBytes(setting->DefaultTopic()));
    }
    if (TIRCChannelMode* mode = channel->Mode()) {
        mode->SetText(FromHostBytes(setting->DefaultMode()));
    }
}

void TOmbrelChatServer::GiveAutoOp(TIRCUser* user, TIRCChannel* channel)
{
    const TIRCConnectChannel* setting = SavedChannel(channel->Name());
    if (setting == nullptr || !channel->IsOwnOp()) {
        return;
    }
    // The matcher leaves invalid masks out, so a bad mask costs only its own match.
    if (setting->IsAutoOP(user->Nick(), user->UserName, ToHostBytes(user->Host()))) {
        channel->Op({user->Nick()});
    }
}

void TOmbrelChatServer::HandleInvite(TIRCUser* user, const WideString& channel, int codePage)
{
    if (user == nullptr || !FOwner->OnInvited) {
        return;
    }
    bool known = FIRC->Users() != nullptr && FIRC->Users()->FindItem(user->Nick()) != nullptr;
    FOwner->OnInvited(Index(), channel, FromHostBytes(user->Nick()), known, codePage);
}

void TOmbrelChatServer::HandleCTCPReply(TIRCUser* user, const WideString& command, const WideString& params)
{
    const WideString nick = user != nullptr ? FromHostBytes(user->Nick()) : WideString();
    if (!TakePendingCTCP(nick, command, params)) {
        AddSystemLine(u"SYSINFO", u"CTCP " + command + u" [" + nick + u"] : " + params);
        return;
    }
    if (FOwner->OnServerReply) {
        FOwner->OnServerReply(CTCPReplyCode(command), Index(), nick, params);
    }
}

// A PING reply must bring back the very token we sent; other replies only need the nick and command.
bool TOmbrelChatServer::TakePendingCTCP(const WideString& nick, const WideString& command, const WideString& params)
{
    const auto matches = [&](const TCTCPQuery& query) {
        return SameText(query.Nick, nick) && SameText(query.Command, command) &&
               (!SameText(command, u"PING") || query.Params == Trim(params));
    };
    const auto query = std::find_if(FPendingCTCP.begin(), FPendingCTCP.end(), matches);
    if (query == FPendingCTCP.end()) {
        return false;
    }
    FPendingCTCP.erase(query);
    return true;
}

} // namespace ombrel
