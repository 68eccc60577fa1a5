// The dispatcher of received lines: decoding, prefix, the command table and the command handlers.
#include "irc/ZavAVE.h"
#include "irc/ZavAVELine.h"
#include "irc/ZavAVEText.h"
#include "text/CodePages.h"
#include "text/TextHelpers.h"

#include <stdexcept>

namespace ombrel {

namespace {

// Thrown and caught inside DispatchLine, so a line that decodes to nothing takes the same exit as
// a line whose handler throws.
class EEmptyLine : public std::runtime_error {
public:
    EEmptyLine() : std::runtime_error("line decodes to empty text") {}
};

// Accepts the ASCII digits 0 to 9 and nothing else, so a sign or a space makes the text
// non-decimal. Empty text is refused explicitly, because the loop alone would let it through and
// Dispatch would take a missing command for a numeric.
bool IsDecimal(std::u16string_view text)
{
    if (text.empty()) {
        return false;
    }
    for (char16_t c : text) {
        if (c < u'0' || c > u'9') {
            return false;
        }
    }
    return true;
}

} // namespace

std::u16string_view TIRCSend::TIRCLine::NextParam()
{
    return NextParamView(Rest);
}

// Works on a copy of Rest, so the line can still be parsed afterwards. The parameters are joined
// with single spaces, whatever spacing the line had.
WideString TIRCSend::TIRCLine::RestText() const
{
    std::u16string_view rest = Rest;
    WideString text;
    while (!rest.empty()) {
        if (!text.empty()) {
            text += u' ';
        }
        text.append(NextParamView(rest));
    }
    return text;
}

// Pairs a command word with the member function that serves it. Each handler takes the line with
// Rest already moved past the command.
struct TIRCSend::TCommandEntry {
    std::u16string_view Name;
    THandler Handler;
};

// Takes one raw line through tags, decoding and Dispatch. It does nothing without a user list,
// which TakePrefix later uses with no null check of its own. Exceptions from decoding or from a
// handler end here and do not reach the caller.
void TIRCSend::DispatchLine(std::string_view raw)
{
    if (raw.empty() || !FUsers) {
        return;
    }
    TIRCLine line;
    line.Tags = TMessageTags::TakeFrom(raw);
    line.Raw = raw;
    std::string unescaped;
    const std::optional<std::string_view> stamp = line.Tags.Find("time", unescaped);
    // The time holds for this line only. A line without a time tag gets no value, and the reset at
    // the end keeps the stamp from being used outside the dispatch. That reset is reached after a
    // failure too, since the catch swallows everything.
    FLineTime = stamp ? ParseServerTime(*stamp) : std::nullopt;
    try {
        TReceivedText decoded = DecodeReceivedLine(raw, DefaultCodePage());
        line.LineCodePage = decoded.CodePage;
        line.Text = std::move(decoded.Text);
        if (line.Text.empty()) {
            throw EEmptyLine();
        }
        Dispatch(line);
    } catch (...) {
        // The line is given up; the connection stays up.
        DisconnectReason = line.Text;
        DisconnectCode = dcLineFailed;
    }
    FLineTime.reset();
}

// Runs in a fixed order: listener, prefix, command word, code page, handler. Rest, and the prefix
// parts cut from it, are views into line.Text, so Text must not change while the line is being
// handled.
void TIRCSend::Dispatch(TIRCLine& line)
{
    if (OnReceive) {
        OnReceive(this, line.Text);
    }
    line.Rest = line.Text;
    TakePrefix(line);
    line.Command = SplitWordView(line.Rest);
    // A line with non-ASCII content shows which encoding its sender uses, and TIRCUser::CodePageOf
    // uses that when we write back. An ASCII line proves nothing and leaves the earlier finding
    // alone. IsUseableUnicode is not cleared here, so a later line in another code page sets
    // AsciiCode but CodePageOf still prefers UTF-8.
    if (line.PrefixUserObj != nullptr && line.LineCodePage != cpASCII) {
        if (line.LineCodePage == cpUTF8 || line.LineCodePage == cpUTF7) {
            line.PrefixUserObj->IsUseableUnicode = true;
        } else {
            line.PrefixUserObj->AsciiCode = line.LineCodePage;
        }
    }
    // Numeric replies leave the table out entirely. For example, 001 becomes 1 and goes to
    // HandleNumeric.
    if (IsDecimal(line.Command)) {
        line.Numeric = ParseIntDef(line.Command, -1);
        HandleNumeric(line, line.Numeric);
        return;
    }
    // Compared in this order, without regard to case.
    static constexpr TCommandEntry Commands[] = {
        {u"PING", &TIRCSend::HandlePing},
        {u"PRIVMSG", &TIRCSend::HandlePrivMsg},
        {u"NOTICE", &TIRCSend::HandleNotice},
        {u"JOIN", &TIRCSend::HandleJoin},
        {u"INVITE", &TIRCSend::HandleInvite},
        {u"PART", &TIRCSend::HandlePart},
        {u"QUIT", &TIRCSend::HandleQuit},
        {u"KICK", &TIRCSend::HandleKick},
        {u"TOPIC", &TIRCSend::HandleTopic},
        {u"NICK", &TIRCSend::HandleNick},
        {u"MODE", &TIRCSend::HandleMode},
        {u"ERROR", &TIRCSend::HandleError},
        {u"KILL", &TIRCSend::HandleKill},
        {u"CAP", &TIRCSend::HandleCap},
        {u"AUTHENTICATE", &TIRCSend::HandleAuthenticate},
        {u"CHGHOST", &TIRCSend::HandleChgHost},
    };
    // The first match ends the search. A command that is not in the table is dropped without a
    // reply, after OnReceive has already seen the line.
    for (const TCommandEntry& entry : Commands) {
        if (SameText(line.Command, entry.Name)) {
            (this->*entry.Handler)(line);
            return;
        }
    }
}

// Splits a leading ":nick!user@host" off Rest and ties it to a user object. For ":ann!au@h" the
// "!" is at 3, which gives nick "ann", user "au" and host "h". A line without a prefix leaves the
// prefix fields untouched, so handlers must cope with a null PrefixUserObj.
void TIRCSend::TakePrefix(TIRCLine& line)
{
    if (line.Rest.empty() || line.Rest.front() != u':') {
        return;
    }
    line.Rest.remove_prefix(1);
    std::u16string_view prefix = SplitWordView(line.Rest);
    std::size_t bang = prefix.find(u'!');
    std::u16string_view nick = prefix.substr(0, bang);
    std::u16string_view remainder = bang == std::u16string_view::npos ? std::u16string_view() : prefix.substr(bang + 1);
    std::size_t at = remainder.find(u'@');
    line.PrefixUser = remainder.substr(0, at);
    line.PrefixHost = at == std::u16string_view::npos ? std::u16string_view() : remainder.substr(at + 1);
    // Without a "!" the remainder is empty, and so are user and host. The whole prefix is then
    // taken as a server name: no nick is set and no user is created.
    if (line.PrefixUser.empty() && line.PrefixHost.empty()) {
        line.PrefixHost = prefix; // a server name
        return;
    }
    line.PrefixNick = nick;
    line.PrefixNickBytes = ToHostBytes(nick);
    if (line.PrefixNickBytes.empty()) {
        return;
    }
    AnsiString userName = ToHostBytes(line.PrefixUser);
    // An unknown sender is added to the user list here, before its command is looked at. For a
    // known one the host and user name are brought up to date, and written only if they differ.
    TIRCUser* user = Users()->FindItem(line.PrefixNickBytes);
    if (user == nullptr) {
        user = Users()->Add(line.PrefixNickBytes, userName, line.PrefixHost);
    } else {
        if (!user->HostIs(line.PrefixHost)) {
            user->SetHost(line.PrefixHost);
        }
        if (user->UserName != userName) {
            user->UserName = userName;
        }
    }
    line.PrefixUserObj = user;
}

// Compares the bytes exactly, so case counts. The check for an empty nick keeps a server line from
// passing as our own while Nick is still empty.
bool TIRCSend::IsOwnPrefix(const TIRCLine& line) const
{
    return !line.PrefixNickBytes.empty() && line.PrefixNickBytes == Nick;
}

// Sends back everything after the command as it came, including a leading colon: "PING :abc" is
// answered with "PONG :abc".
void TIRCSend::HandlePing(TIRCLine& line)
{
    SendLine("PONG " + ToHostBytes(line.Rest));
}

void TIRCSend::HandlePrivMsg(TIRCLine& line)
{
    HandleIncomingMessage(line, true);
}

void TIRCSend::HandleNotice(TIRCLine& line)
{
    HandleIncomingMessage(line, false);
}

// Reads the text straight from Rest instead of as a parameter, so a message sent without the
// leading colon still keeps all its words. Just one colon is removed; a second one belongs to the
// message.
void TIRCSend::HandleIncomingMessage(TIRCLine& line, bool isPrivMsg)
{
    WideString target = line.NextParamText();
    if (line.Rest.empty()) {
        return;
    }
    std::u16string_view text = line.Rest;
    if (text.front() == u':') {
        text.remove_prefix(1);
    }
    HandleMessage(isPrivMsg, line.PrefixUserObj, WideString(line.PrefixNick), target, WideString(text),
                  line.LineCodePage);
}

// Sorts a message into CTCP request, CTCP reply or plain text. The channel is null when the target
// is not one of our channels, as with a private message, and the listeners receive that null.
void TIRCSend::HandleMessage(bool isPrivMsg, TIRCUser* user, const WideString& senderNick, const WideString& target,
                             const WideString& text, int codePage)
{
    TIRCChannel* channel = Channels() != nullptr ? Channels()->Find(target) : nullptr;
    // Zero means that no code page has been set yet. The first non-ASCII message decides it, and
    // later messages do not change it. This comes before the check for empty text, so even an
    // empty message can settle it.
    if (channel != nullptr && codePage != cpASCII && channel->AsciiCode == 0) {
        channel->AsciiCode = codePage;
    }
    if (text.empty()) {
        return;
    }
    // A 0x01 at the front marks CTCP. The closing 0x01 is optional: with or without it, a VERSION
    // query arrives as "VERSION". A PRIVMSG carries a request and a NOTICE a reply, the same
    // pairing that CTCPQuery and CTCPReply use for sending.
    if (text.front() == u'\x01') {
        std::u16string_view inner(text);
        inner.remove_prefix(1);
        if (!inner.empty() && inner.back() == u'\x01') {
            inner.remove_suffix(1);
        }
        WideString ctcp(inner);
        if (isPrivMsg) {
            HandleCTCPRequest(user, channel, senderNick, target, ctcp);
        } else {
            HandleCTCPReply(user, channel, senderNick, target, ctcp);
        }
        return;
    }
    auto& event = isPrivMsg ? OnPrivMsg : OnNotice;
    if (event) {
        event(this, user, channel, text);
    }
}

void TIRCSend::HandleJoin(TIRCLine& line)
{
    WideString channelName = line.NextParamText();
    TIRCChannel* channel = Channels()->Find(channelName);
    // Our own join is handled first because the channel may not exist yet, and for anybody else a
    // missing channel ends the handling.
    if (IsOwnPrefix(line)) {
        OwnJoin(line, channelName, channel);
        return;
    }
    // A repeated join of a nick that is already listed stops here, so it neither adds a second
    // entry nor notifies the listeners again.
    if (channel == nullptr || line.PrefixUserObj == nullptr ||
        channel->Members.FindItem(line.PrefixNickBytes) != nullptr) {
        return;
    }
    channel->Members.Add(line.PrefixNickBytes);
    if (OnJoin) {
        OnJoin(this, line.PrefixUserObj, channel);
    }
    if (channel->OnMembersUpdate) {
        channel->OnMembersUpdate(channel, TIRCMemberChangeType::mctJoin);
    }
}

// Tells three cases apart by RejoinState: a code page probe, a return after cycling for operator
// rights, and an ordinary join. Only the ordinary join creates the channel and raises
// OnJoinChannel.
void TIRCSend::OwnJoin(TIRCLine& line, const WideString& channelName, TIRCChannel* channel)
{
    RememberOwnAddress(line.PrefixUser, line.PrefixHost);
    if (channel != nullptr && channel->RejoinState == rjProbeCodePage) {
        if (line.LineCodePage != cpASCII) {
            return; // decided at the end of the NAMES list
        }
        channel->RejoinState = rjNone; // a plain ASCII name is spelt alike in every code page
    }
    if (channel != nullptr && channel->RejoinState == rjCycleForOps) {
        SendText(u"MODE " + channelName, line.LineCodePage);
        // SetTopic skips an unchanged topic when RejoinState is rjNone, so the state must be
        // cleared after this call. Clearing it first would keep the topic from being sent again.
        if (!channel->Topic().empty()) {
            channel->SetTopic(channel->Topic());
        }
        channel->RejoinState = rjNone;
        return;
    }
    // An ASCII line does not tell the channel's encoding, so the default stands in. FindOrAdd
    // applies the code page to a new channel only.
    int codePage = line.LineCodePage == cpASCII ? DefaultCodePage() : line.LineCodePage;
    channel = Channels()->FindOrAdd(channelName, codePage);
    channel->SetConnected(true);
    channel->RejoinState = rjNone;
    SendText(u"MODE " + channelName, codePage);
    if (OnJoinChannel) {
        OnJoinChannel(this, channel);
    }
}

// The first parameter is the invited nick and is skipped. Nothing is joined here; the code page
// goes to the listener along with the channel name.
void TIRCSend::HandleInvite(TIRCLine& line)
{
    line.NextParam();
    WideString channelName = line.NextParamText();
    if (OnInvite) {
        OnInvite(this, line.PrefixUserObj, channelName, line.LineCodePage);
    }
}

// OnPart is raised before the member is removed, so its listener still finds the nick in the
// channel. The second OnMembersUpdate follows the removal and shows the shorter list.
void TIRCSend::HandlePart(TIRCLine& line)
{
    TIRCChannel* channel = Channels()->Find(line.NextParam());
    WideString reason = line.NextParamText();
    if (channel == nullptr) {
        return;
    }
    if (IsOwnPrefix(line)) {
        OwnPart(line, channel, reason);
        return;
    }
    if (OnPart) {
        OnPart(this, line.PrefixUserObj, channel, reason);
    }
    RemoveMember(line, line.PrefixNickBytes, TIRCMemberChangeType::mctPart, channel);
    if (channel->OnMembersUpdate) {
        channel->OnMembersUpdate(channel, TIRCMemberChangeType::mctPart);
    }
}

// The RejoinState set before leaving decides whether this part is a step of a rejoin or final. In
// a rejoin the channel object, its topic and its mode stay, and only the members are cleared.
void TIRCSend::OwnPart(TIRCLine& line, TIRCChannel* channel, const WideString& reason)
{
    // Copied up front because the rejoin needs the key of a protected channel. The mode is null if
    // the channel was not connected.
    WideString key = channel->Mode() != nullptr ? channel->Mode()->Key : WideString();
    if (channel->RejoinState == rjCycleForOps) {
        channel->Members.Clear();
        Join(channel->Name(), channel->AsciiCode, key);
    } else if (channel->RejoinState == rjProbeCodePage) {
        channel->Members.Clear();
        // Tries the code page that follows the one this line came in. With 5 code pages, index 1
        // leads to Items(2), while index 4 gives 5, which equals Count: the list is used up, so
        // probing ends and the default is used.
        int next = CodePages().IndexOf(line.LineCodePage) + 1;
        if (next == CodePages().Count()) {
            channel->RejoinState = rjNone;
            channel->AsciiCode = DefaultCodePage();
        } else {
            channel->AsciiCode = CodePages().Items(next);
        }
        Join(channel->Name(), channel->AsciiCode, key);
    } else {
        channel->SetConnected(false);
        // The listener must run before Remove, which destroys the channel. The mode is already
        // gone by then, because SetConnected(false) dropped it.
        if (OnPartChannel) {
            OnPartChannel(this, channel, reason);
        }
        Channels()->Remove(channel);
    }
}

// Shared by part, quit and kick. Returns true only if the nick was a member, which HandleQuit uses
// to pick the channels to notify. OnMembersUpdate is raised while the member is still listed.
bool TIRCSend::RemoveMember(TIRCLine& line, const AnsiString& nick, TIRCMemberChangeType changeType,
                            TIRCChannel* channel)
{
    if (line.PrefixUserObj == nullptr || channel == nullptr || channel->Members.FindItem(nick) == nullptr) {
        return false;
    }
    if (channel->OnMembersUpdate) {
        channel->OnMembersUpdate(channel, changeType);
    }
    int index;
    // The position is looked up after the listener has run, so a list that the listener changed
    // does not lead to deleting the wrong entry.
    if (channel->Members.Find(nick, index)) {
        channel->Members.Delete(index);
    }
    TIRCChannelMemberList& members = channel->Members;
    if (members.Count() == 1 && members.Items(0)->Name == Nick && CycleWhenAlone && !members.Items(0)->IsOperator()) {
        // Alone without operator rights: leave and come back, and the server makes us operator.
        channel->RejoinState = rjCycleForOps;
        channel->Part(u"No member and no ops");
    }
    return true;
}

void TIRCSend::HandleQuit(TIRCLine& line)
{
    WideString reason = line.NextParamText();
    if (OnQuit) {
        OnQuit(this, line.PrefixUserObj, reason);
    }
    // RemoveMember at most sends a part request and does not take channels out of the list, so the
    // index stays valid. OnQuitUser is raised after the member is gone, and only in channels that
    // had it.
    for (int i = 0; Channels() != nullptr && i < Channels()->Count(); ++i) {
        TIRCChannel* channel = Channels()->Items(i);
        if (RemoveMember(line, line.PrefixNickBytes, TIRCMemberChangeType::mctQuit, channel) && channel->OnQuitUser) {
            channel->OnQuitUser(channel, line.PrefixUserObj, reason);
        }
    }
}

void TIRCSend::HandleKick(TIRCLine& line)
{
    TIRCChannel* channel = Channels()->Find(line.NextParam());
    if (channel == nullptr) {
        return;
    }
    AnsiString kickedNick = ToHostBytes(line.NextParam());
    WideString reason = line.NextParamText();
    // The kicked nick comes from the parameters; the prefix names the one who kicked. Another
    // member is just removed, and kickedUser may be null if that nick is not in the user list. Our
    // own kick drops the whole channel, whatever its RejoinState, with no attempt to rejoin.
    if (kickedNick != Nick) {
        TIRCUser* kickedUser = Users()->FindItem(kickedNick);
        if (OnKick) {
            OnKick(this, line.PrefixUserObj, kickedUser, channel, reason);
        }
        RemoveMember(line, kickedNick, TIRCMemberChangeType::mctKick, channel);
        if (channel->OnMembersUpdate) {
            channel->OnMembersUpdate(channel, TIRCMemberChangeType::mctKick);
        }
        return;
    }
    channel->SetConnected(false);
    if (OnKicked) {
        OnKicked(this, line.PrefixUserObj, channel, reason);
    }
    Channels()->Remove(channel);
}

void TIRCSend::HandleTopic(TIRCLine& line)
{
    TIRCChannel* channel = Channels()->Find(line.NextParam());
    WideString topic = line.NextParamText();
    if (channel == nullptr) {
        return;
    }
    // StoreTopic and not SetTopic: on a connected channel SetTopic would send a Topic command back
    // to the server.
    channel->StoreTopic(topic);
    if (OnTopic) {
        OnTopic(this, line.PrefixUserObj, channel, topic);
    }
}

void TIRCSend::HandleNick(TIRCLine& line)
{
    AnsiString newNick = ToHostBytes(line.NextParam());
    const AnsiString& oldNick = line.PrefixNickBytes;
    // Must be tested before Nick changes, since IsOwnPrefix compares the old nick with it. The old
    // nick stays readable throughout, because it refers to the line and not to the user object.
    if (IsOwnPrefix(line)) {
        Nick = newNick;
        if (OnSelfNickChange) {
            OnSelfNickChange(this, oldNick, newNick);
        }
    }
    TIRCUser* user = line.PrefixUserObj;
    if (user == nullptr) {
        return;
    }
    // Renaming in the user list can delete another entry that already held the new nick, so
    // pointers to that entry do not outlive this call.
    user->SetNick(newNick);
    if (OnNickChange) {
        OnNickChange(this, user, oldNick, newNick);
    }
    for (int i = 0; Channels() != nullptr && i < Channels()->Count(); ++i) {
        Channels()->Items(i)->RenameMember(oldNick, newNick);
    }
}

void TIRCSend::HandleMode(TIRCLine& line)
{
    std::u16string_view target = line.NextParam();
    if (!FSupport.IsChannelName(target)) {
        return; // modes of our own nick
    }
    TIRCChannel* channel = Channels()->Find(target);
    WideString modes = line.NextParamText();
    if (channel == nullptr) {
        return;
    }
    channel->ApplyModeChange(modes, line.Rest);
    if (OnMode) {
        // Shown as the change reads, also when the server wrote its last argument with a colon.
        WideString text = line.RestText();
        // For "+o :ann" modes is "+o" and the rest reads "ann", so listeners get "+o ann". A
        // change without arguments is passed on without a trailing space.
        OnMode(this, line.PrefixUserObj, channel, text.empty() ? modes : modes + u" " + text);
    }
}

void TIRCSend::HandleError(TIRCLine& line)
{
    // After our own QUIT the server's ERROR is the expected answer, so the code and reason already
    // set are kept. The receiver is stopped either way.
    if (DisconnectCode != dcQuitSent) {
        DisconnectCode = dcServerError;
        DisconnectReason = line.NextParamText();
    }
    StopReceiver();
}

void TIRCSend::HandleKill(TIRCLine& line)
{
    // Skips the nick so that the next parameter is the reason. As with ERROR, a quit we have
    // already sent keeps its own code.
    line.NextParam();
    if (DisconnectCode != dcQuitSent) {
        DisconnectCode = dcKilled;
        DisconnectReason = line.NextParamText();
    }
    StopReceiver();
}

} // namespace ombrel
