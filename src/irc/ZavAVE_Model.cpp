// The model of one connection: users, channels and WHOIS channel lists.
#include "irc/ZavAVE.h"
#include "irc/ZavAVESplit.h"
#include "irc/ZavAVEText.h"
#include "text/CodePages.h"
#include "text/TextHelpers.h"

#include <algorithm>
#include <cstring>

namespace ombrel {

// --- TIRCUser ------------------------------------------------------------------------------------

void TIRCUser::SetNick(const AnsiString& nick)
{
    // The list must move the user before FNick changes. Rename compares the stored nick with the
    // new one, and if they were already equal it would return early and leave the user at its old
    // place in the order.
    if (Owner != nullptr) {
        Owner->Rename(this, nick);
    }
    FNick = nick;
}

namespace {

constexpr char HostMarker = '\xFF'; // never in an ASCII host

bool IsAscii(std::u16string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char16_t unit) { return unit < 0x80; });
}

} // namespace

// FHost has two forms: plain ASCII with one byte per character, or HostMarker followed by the raw
// bytes of the UTF-16 units. Three non-ASCII units take 1 + 6 = 7 bytes, and (7 - 1) / 2 gives the
// 3 back. The units are copied with memcpy because they start at an odd offset and may not be
// aligned.
void TIRCUser::AppendHost(WideString& text) const
{
    if (!FHost.empty() && FHost.front() == HostMarker) {
        const std::size_t start = text.size();
        text.resize(start + (FHost.size() - 1) / sizeof(char16_t));
        std::memcpy(text.data() + start, FHost.data() + 1, (text.size() - start) * sizeof(char16_t));
        return;
    }
    text.append(FHost.begin(), FHost.end());
}

WideString TIRCUser::Host() const
{
    WideString host;
    AppendHost(host);
    return host;
}

// Picks the storage form that AppendHost and HostIs read. An empty host counts as ASCII and leaves
// FHost empty, which Address takes as no host.
void TIRCUser::SetHost(std::u16string_view host)
{
    if (IsAscii(host)) {
        FHost.assign(host.begin(), host.end());
        return;
    }
    FHost.assign(1, HostMarker);
    FHost.append(reinterpret_cast<const char*>(host.data()), host.size() * sizeof(char16_t));
}

// Compares an ASCII host byte by byte without building a wide string, which matters because
// TakePrefix asks this for known senders on each prefixed line. A host of a different length
// compares as unequal.
bool TIRCUser::HostIs(std::u16string_view host) const
{
    if (!FHost.empty() && FHost.front() == HostMarker) {
        return Host() == host;
    }
    return std::equal(FHost.begin(), FHost.end(), host.begin(), host.end(),
                      [](char byte, char16_t unit) { return static_cast<char16_t>(byte) == unit; });
}

// Gives "user@host", or the user name alone when no host is known.
WideString TIRCUser::Address() const
{
    WideString address = FromHostBytes(UserName);
    if (!FHost.empty()) {
        address += u'@';
        AppendHost(address);
    }
    return address;
}

// Sends a command with the nick as its first parameter; a user that belongs to no list has no
// engine, and the call does nothing. The line is completed first because the choice of code page
// depends on its text.
void TIRCUser::SendCommand(const WideString& command, const WideString& params)
{
    TIRCSend* engine = Engine();
    if (engine == nullptr) {
        return;
    }
    WideString line = TrimRight(command) + u" " + FromHostBytes(FNick) + TrimRightKeepCtcp(u" " + params);
    engine->SendText(line, CodePageOf(line));
}

TIRCSend* TIRCUser::Engine() const
{
    return Owner != nullptr ? Owner->Owner : nullptr;
}

WideString TIRCUser::DestName() const
{
    return FromHostBytes(FNick);
}

// Uses what Dispatch learned from this user's lines, with UTF-8 ahead of any single code page. The
// engine then gets a say, since the text to send may need characters that the learned page lacks.
int TIRCUser::CodePageOf(std::u16string_view line) const
{
    const int learned = IsUseableUnicode ? cpUTF8 : AsciiCode;
    const TIRCSend* engine = Engine();
    return engine != nullptr ? engine->CodePageCarrying(line, learned) : learned;
}

std::size_t TIRCUser::RelayPrefixLength() const
{
    const TIRCSend* engine = Engine();
    return engine != nullptr ? engine->RelayPrefixLength() : UnknownRelayPrefixLength;
}

// Wraps the command in 0x01 marks. The space before the parameters is trimmed away if there are
// none, so "VERSION" is sent without a trailing blank.
WideString TIRCUser::CTCPText(const WideString& command, const WideString& params) const
{
    return u"\x01" + command + TrimRight(u" " + params) + u"\x01";
}

void TIRCUser::CTCPQuery(const WideString& command, const WideString& params)
{
    PrivMsg(CTCPText(command, params));
}

// Replies go out as a notice and queries as a private message. HandleMessage tells the two apart
// in the same way, so swapping them would make a reply look like a new request.
void TIRCUser::CTCPReply(const WideString& command, const WideString& params)
{
    Notice(CTCPText(command, params));
}

// Offers a file by a CTCP message with name, address, port and size. Nothing is sent to our own
// nick or without an engine.
void TIRCUser::DCCSendOffer(const AnsiString& fileName, std::uint16_t port, std::int64_t fileSize)
{
    TIRCSend* engine = Owner != nullptr ? Owner->Owner : nullptr;
    if (engine == nullptr || FNick == engine->Nick) {
        return;
    }
    WideString addressText = FromHostBytes(engine->LocalAddress());
    std::u16string_view address = addressText;
    std::uint64_t number = 0;
    // Folds the four parts of the dotted address into one number, highest part first. Parts 1, 2,
    // 3 and 4 give 1, 258, 66051 and then 16909060. Each part is cut to 8 bits, and the 64-bit
    // type keeps large addresses from turning negative when written out.
    for (int part = 0; part < 4; ++part) {
        std::size_t dot = address.find(u'.');
        std::u16string_view piece = address.substr(0, dot);
        address.remove_prefix(dot == std::u16string_view::npos ? address.size() : dot + 1);
        number = number * 256 + static_cast<std::uint64_t>(ParseIntDef(piece, 0) & 0xFF);
    }
    // Other clients read a name with spaces in quotes.
    WideString name = FromHostBytes(fileName);
    if (name.find(u' ') != WideString::npos) {
        name = u"\"" + name + u"\"";
    }
    CTCPQuery(u"DCC", u"SEND " + name + u" " + IntToWide(static_cast<std::int64_t>(number)) + u" " + IntToWide(port) +
                          u" " + IntToWide(fileSize));
}

// Copies everything known about the user except nick and owner. The nick decides the place in the
// list, so copying it here would break the order; TIRCUserList::Assign sets it through Add
// instead.
void TIRCUser::Assign(const TIRCPersistent& source)
{
    const auto* user = dynamic_cast<const TIRCUser*>(&source);
    if (user == nullptr) {
        TIRCPersistent::Assign(source);
        return;
    }
    IsUseableUnicode = user->IsUseableUnicode;
    AsciiCode = user->AsciiCode;
    UserName = user->UserName;
    FHost = user->FHost;
    Data = user->Data;
    ChannelCount = user->ChannelCount;
}

// --- TIRCUserList --------------------------------------------------------------------------------

namespace {

// Removes at most one mark: "@ann" becomes "ann", but "@+ann" becomes "+ann".
std::string_view StripNickPrefix(std::string_view nick)
{
    if (!nick.empty() && (nick.front() == '@' || nick.front() == '+')) {
        nick.remove_prefix(1);
    }
    return nick;
}

} // namespace

// The user gets its back pointer at once but is not in the list until the caller inserts it. The
// cast is needed because the method is const while Owner is not.
std::unique_ptr<TIRCUser> TIRCUserList::NewUser(std::string_view nick) const
{
    auto user = std::make_unique<TIRCUser>();
    user->Owner = const_cast<TIRCUserList*>(this);
    user->FNick = nick;
    return user;
}

// Returns the existing entry unchanged if the nick is known, so the user name and host passed in
// count for new users only. A nick that is empty after stripping gives null.
TIRCUser* TIRCUserList::Add(std::string_view nick, std::string_view userName, std::u16string_view host)
{
    nick = StripNickPrefix(nick);
    if (nick.empty()) {
        return nullptr;
    }
    int index;
    // When the nick is missing, Find leaves the place where it belongs in index, and InsertAt
    // relies on that to keep the list sorted.
    if (Find(nick, index)) {
        return Items(index);
    }
    std::unique_ptr<TIRCUser> user = NewUser(nick);
    user->UserName = userName;
    user->SetHost(host);
    return InsertAt(index, std::move(user));
}

void TIRCUserList::AddNames(std::string_view names, const TIRCServerSupport& support)
{
    // New users are collected and merged in one go, which spares an insertion into the sorted list
    // for each name. Find does not see the collected ones, so a nick that occurs twice is created
    // twice and SortUnique reduces it to one.
    std::vector<std::unique_ptr<TIRCUser>> fresh;
    ForEachWord(names, [&](std::string_view word) {
        TNamesEntry entry = support.SplitNamesEntry(word);
        int index;
        if (entry.Nick.empty()) {
            return;
        }
        TIRCUser* user = Find(entry.Nick, index) ? Items(index) : fresh.emplace_back(NewUser(entry.Nick)).get();
        // Names may come without user and host. Those leave a known user's details as they are.
        if (!entry.Host.empty()) {
            user->UserName = entry.UserName;
            user->SetHost(FromHostBytes(entry.Host));
        }
    });
    SortUnique(fresh);
    MergeSorted(fresh);
}

// Moves the user to the place its new nick demands; FNick itself is set by SetNick afterwards. A
// change of case alone does not move it.
void TIRCUserList::Rename(TIRCUser* user, const AnsiString& newNick)
{
    if (SameText(user->Nick(), newNick)) {
        return;
    }
    int own = IndexOf(user);
    if (own < 0) {
        return;
    }
    // Taken out before the search, because removal shifts the positions after it. If someone else
    // still holds the new nick, that stale entry is deleted and its index becomes the place to
    // insert.
    std::unique_ptr<TIRCUser> moving = Extract(own);
    int index;
    if (Find(newNick, index)) {
        Delete(index);
    }
    InsertAt(index, std::move(moving));
}

void TIRCUserList::Assign(const TIRCPersistent& source)
{
    const auto* list = dynamic_cast<const TIRCUserList*>(&source);
    if (list == nullptr) {
        TIRCPersistent::Assign(source);
        return;
    }
    Clear();
    for (int i = 0; i < list->Count(); ++i) {
        TIRCUser* user = Add(list->Items(i)->Nick(), "", u"");
        if (user != nullptr) {
            user->Assign(*list->Items(i));
        }
    }
}

// --- TIRCChannel ---------------------------------------------------------------------------------

TIRCChannel::TIRCChannel(TIRCChannelList* owner, const WideString& name)
    : Owner(owner), FName(name), FKey(ToHostBytes(name))
{
}

TIRCSend* TIRCChannel::Engine() const
{
    return Owner != nullptr ? Owner->Owner : nullptr;
}

void TIRCChannel::SendCommand(const WideString& command, const WideString& params)
{
    TIRCSend* engine = Engine();
    if (engine == nullptr) {
        return;
    }
    WideString line = TrimRight(command) + u" " + FName + TrimRightKeepCtcp(u" " + params);
    engine->SendText(line, CodePageOf(line));
}

WideString TIRCChannel::DestName() const
{
    return FName;
}

// The channel's own code page wins if it is set and can carry more than ASCII. Otherwise the
// connection's default applies, or UTF-8 without an engine. Unlike the user's version, the choice
// ignores the text.
int TIRCChannel::CodePageOf(std::u16string_view) const
{
    const TIRCSend* engine = Engine();
    if (AsciiCode != 0 && AsciiCode != cpASCII) {
        return AsciiCode;
    }
    return engine != nullptr ? engine->DefaultCodePage() : cpUTF8;
}

std::size_t TIRCChannel::RelayPrefixLength() const
{
    const TIRCSend* engine = Engine();
    return engine != nullptr ? engine->RelayPrefixLength() : UnknownRelayPrefixLength;
}

// An unchanged topic is skipped unless a rejoin is under way, which is how OwnJoin restores it.
// The topic is stored at once, without waiting for the server, and also when the channel is not
// connected and nothing is sent.
void TIRCChannel::SetTopic(const WideString& topic)
{
    if (topic == FTopic && RejoinState == rjNone) {
        return;
    }
    if (Connected()) {
        SendCommand(u"Topic", u":" + topic);
    }
    FTopic = topic;
}

// Has no effect without a mode object, which exists from SetConnected(true) until
// SetConnected(false).
void TIRCChannel::SetMode(const TIRCChannelMode& mode)
{
    if (FMode) {
        FMode->Assign(mode);
    }
}

// Connecting twice keeps the existing mode object, so the known modes and the key survive a
// rejoin. Disconnecting destroys it, and pointers obtained from Mode() end with it.
void TIRCChannel::SetConnected(bool connected)
{
    if (connected && !FMode) {
        FMode = std::make_unique<TIRCChannelMode>(this);
        FMode->SetActive(true);
    } else if (!connected) {
        FMode.reset();
    }
}

void TIRCChannel::Part(const WideString& reason)
{
    // A rejoin under way is allowed through as well, so a part can be sent while probing or
    // cycling even if the channel is not connected.
    if (Connected() || RejoinState != rjNone) {
        SendCommand(u"Part", u":" + reason);
    }
}

void TIRCChannel::Kick(const WideString& nick, const WideString& reason)
{
    SendCommand(u"Kick", nick + u" :" + reason);
}

// HandleNick calls this on every channel, so a nick that is not a member here is normal and raises
// no event. A change of case alone is written in place, as the order does not depend on it.
void TIRCChannel::RenameMember(const AnsiString& oldName, const AnsiString& newName)
{
    int index;
    if (!Members.Find(oldName, index)) {
        return;
    }
    if (SameText(oldName, newName)) {
        Members.Items(index)->Name = newName;
    } else {
        Members.Rename(index, newName);
    }
    if (OnChangeNick) {
        OnChangeNick(this, oldName, newName);
    }
}

bool TIRCChannel::IsOwnOp() const
{
    TIRCSend* engine = Engine();
    return engine != nullptr && Members.IsOp(engine->Nick);
}

// --- TIRCChannelList -----------------------------------------------------------------------------

TIRCChannel* TIRCChannelList::Find(std::u16string_view name) const
{
    // Turns the name into host bytes just as the constructor does for FKey, so both sides of the
    // comparison are built alike.
    return FindItem(ToHostBytes(name));
}

// The channel is built first because its SortKey is needed for the search. If the name is already
// listed, the new object is discarded and the existing channel keeps its code page.
TIRCChannel* TIRCChannelList::FindOrAdd(const WideString& name, int codePage)
{
    auto channel = std::make_unique<TIRCChannel>(this, name);
    int index;
    if (Find(channel->SortKey(), index)) {
        return Items(index);
    }
    channel->AsciiCode = codePage;
    return InsertAt(index, std::move(channel));
}

// Deleting the entry destroys the channel, so callers raise their events first and must not use
// the pointer afterwards. A channel that is not in the list is ignored.
void TIRCChannelList::Remove(TIRCChannel* channel)
{
    int index = IndexOf(channel);
    if (index >= 0) {
        Delete(index);
    }
}

// --- TIRCWhoisChannelList ------------------------------------------------------------------------

void TIRCWhoisChannelList::Add(const WideString& name, int code)
{
    FItems.push_back({name, code});
}

// Detects the code page for each name separately, because one WHOIS reply can list channels in
// different encodings. The code is kept beside the decoded name.
void TIRCWhoisChannelList::AddRaw(std::string_view bytes)
{
    int code = DetectCodePage(bytes);
    Add(DecodeText(code, bytes), code);
}

} // namespace ombrel
