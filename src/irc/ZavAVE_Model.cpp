// The model of one connection: users, channels, channel modes and WHOIS channel lists.
#include "irc/ZavAVE.h"
#include "irc/ZavAVEText.h"
#include "text/CodePages.h"
#include "text/TextHelpers.h"

#include <algorithm>

namespace ombrel {

// --- TIRCUser ------------------------------------------------------------------------------------

void TIRCUser::SetNick(const AnsiString& nick)
{
    if (Owner != nullptr) {
        Owner->Rename(this, nick);
    }
    FNick = nick;
}

WideString TIRCUser::Address() const
{
    WideString user = FromHostBytes(UserName);
    return Host.empty() ? user : user + u"@" + Host;
}

void TIRCUser::SendCommand(const WideString& command, const WideString& params)
{
    TIRCSend* engine = Owner != nullptr ? Owner->Owner : nullptr;
    if (engine == nullptr) {
        return;
    }
    WideString line = TrimRight(command) + u" " + FromHostBytes(FNick) + TrimRightKeepCtcp(u" " + params);
    engine->SendText(line, IsUseableUnicode ? cpUTF8 : AsciiCode);
}

WideString TIRCUser::CTCPText(const WideString& command, const WideString& params) const
{
    return u"\x01" + command + TrimRight(u" " + params) + u"\x01";
}

void TIRCUser::CTCPQuery(const WideString& command, const WideString& params)
{
    PrivMsg(CTCPText(command, params));
}

void TIRCUser::CTCPReply(const WideString& command, const WideString& params)
{
    Notice(CTCPText(command, params));
}

void TIRCUser::DCCSendOffer(const AnsiString& fileName, std::uint16_t port, std::int64_t fileSize)
{
    TIRCSend* engine = Owner != nullptr ? Owner->Owner : nullptr;
    if (engine == nullptr || FNick == engine->Nick) {
        return;
    }
    WideString addressText = FromHostBytes(engine->LocalAddress());
    std::u16string_view address = addressText;
    std::uint64_t number = 0;
    for (int part = 0; part < 4; ++part) {
        std::size_t dot = address.find(u'.');
        std::u16string_view piece = address.substr(0, dot);
        address.remove_prefix(dot == std::u16string_view::npos ? address.size() : dot + 1);
        number = number * 256 + static_cast<std::uint64_t>(ParseIntDef(piece, 0) & 0xFF);
    }
    CTCPQuery(u"DCC", u"SEND " + FromHostBytes(fileName) + u" " + IntToWide(static_cast<std::int64_t>(number)) +
                          u" " + IntToWide(port) + u" " + IntToWide(fileSize));
}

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
    Host = user->Host;
    Data = user->Data;
    ChannelCount = user->ChannelCount;
}

// --- TIRCUserList --------------------------------------------------------------------------------

namespace {

std::string_view StripNickPrefix(std::string_view nick)
{
    if (!nick.empty() && (nick.front() == '@' || nick.front() == '+')) {
        nick.remove_prefix(1);
    }
    return nick;
}

} // namespace

std::unique_ptr<TIRCUser> TIRCUserList::NewUser(std::string_view nick) const
{
    auto user = std::make_unique<TIRCUser>();
    user->Owner = const_cast<TIRCUserList*>(this);
    user->FNick = nick;
    return user;
}

TIRCUser* TIRCUserList::Add(std::string_view nick, std::string_view userName, std::u16string_view host)
{
    nick = StripNickPrefix(nick);
    if (nick.empty()) {
        return nullptr;
    }
    int index;
    if (Find(nick, index)) {
        return Items(index);
    }
    std::unique_ptr<TIRCUser> user = NewUser(nick);
    user->UserName = userName;
    user->Host = host;
    return InsertAt(index, std::move(user));
}

void TIRCUserList::AddNames(std::string_view names)
{
    std::vector<std::unique_ptr<TIRCUser>> fresh;
    ForEachWord(names, [&](std::string_view word) {
        std::string_view nick = StripNickPrefix(word);
        int index;
        if (!nick.empty() && !Find(nick, index)) {
            fresh.push_back(NewUser(nick));
        }
    });
    SortUnique(fresh);
    MergeSorted(fresh);
}

void TIRCUserList::Rename(TIRCUser* user, const AnsiString& newNick)
{
    if (SameText(user->Nick(), newNick)) {
        return;
    }
    int own = IndexOf(user);
    if (own < 0) {
        return;
    }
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

// --- TIRCMaskList --------------------------------------------------------------------------------

namespace {

bool MaskLess(const WideString& a, const WideString& b) { return CompareText(a, b) < 0; }

} // namespace

int TIRCMaskList::IndexOf(const WideString& mask) const
{
    auto found = std::lower_bound(FItems.begin(), FItems.end(), mask, MaskLess);
    if (found == FItems.end() || CompareText(*found, mask) != 0) {
        return -1;
    }
    return static_cast<int>(found - FItems.begin());
}

void TIRCMaskList::Add(const WideString& mask)
{
    auto found = std::lower_bound(FItems.begin(), FItems.end(), mask, MaskLess);
    if (found == FItems.end() || CompareText(*found, mask) != 0) {
        FItems.insert(found, mask);
    }
}

void TIRCMaskList::Remove(const WideString& mask)
{
    int index = IndexOf(mask);
    if (index >= 0) {
        FItems.erase(FItems.begin() + index);
    }
}

// --- TIRCChannelMode -----------------------------------------------------------------------------

namespace {

struct TModeFlag {
    char16_t Letter;
    bool TIRCChannelMode::*Field;
};

// The order in which flags are written and sent.
constexpr TModeFlag ModeFlags[] = {
    {u'p', &TIRCChannelMode::PrivateChannel},        {u's', &TIRCChannelMode::Secret},
    {u'i', &TIRCChannelMode::InviteOnly},            {u't', &TIRCChannelMode::ChangeTopicOperateOnly},
    {u'n', &TIRCChannelMode::NoOthersMessage},       {u'm', &TIRCChannelMode::Moderate},
};

bool TIRCChannelMode::*FlagOf(char16_t letter)
{
    for (const TModeFlag& flag : ModeFlags) {
        if (flag.Letter == letter) {
            return flag.Field;
        }
    }
    return nullptr;
}

} // namespace

WideString TIRCChannelMode::Text() const
{
    WideString letters;
    for (const TModeFlag& flag : ModeFlags) {
        if (this->*flag.Field) {
            letters += flag.Letter;
        }
    }
    WideString arguments;
    if (UserLimit > 0) {
        letters += u'l';
        arguments += u" " + IntToWide(UserLimit);
    }
    if (!Key.empty()) {
        letters += u'k';
        arguments += u" " + Key;
    }
    return u"+" + letters + arguments;
}

void TIRCChannelMode::SetText(const WideString& text)
{
    TIRCChannelMode parsed;
    std::u16string_view rest = text;
    std::u16string_view letters = SplitWordView(rest);
    for (char16_t letter : letters) {
        if (letter == u'k') {
            parsed.Key = SplitWordView(rest);
        } else if (letter == u'l') {
            parsed.UserLimit = ParseIntDef(SplitWordView(rest), 0);
        } else if (bool TIRCChannelMode::*flag = FlagOf(letter); flag != nullptr) {
            parsed.*flag = true;
        }
    }
    parsed.BanMask = BanMask;
    parsed.BanMaskExcept = BanMaskExcept;
    Assign(parsed);
}

void TIRCChannelMode::CopyFrom(const TIRCChannelMode& source)
{
    for (const TModeFlag& flag : ModeFlags) {
        this->*flag.Field = source.*flag.Field;
    }
    UserLimit = source.UserLimit;
    BanMask = source.BanMask;
    BanMaskExcept = source.BanMaskExcept;
    Key = source.Key;
}

void TIRCChannelMode::Assign(const TIRCPersistent& source)
{
    const auto* mode = dynamic_cast<const TIRCChannelMode*>(&source);
    if (mode == nullptr) {
        TIRCPersistent::Assign(source);
        return;
    }
    if (Active() && Owner->Connected()) {
        SendDifferences(*mode);
    } else {
        CopyFrom(*mode);
    }
}

namespace {

// Collects mode changes into MODE lines of at most MaxModes letters (one letter each while it is 0).
class TModeLineBuilder {
public:
    TModeLineBuilder(TIRCChannel& channel, int maxModes) : FChannel(channel), FMaxModes(maxModes) {}

    void Add(char16_t sign, char16_t letter, const WideString* argument = nullptr)
    {
        if (sign != FSign) {
            FLetters += sign;
            FSign = sign;
        }
        FLetters += letter;
        if (argument != nullptr) {
            FArguments += u" " + *argument;
        }
        if (++FCount >= FMaxModes) {
            Send();
        }
    }

    // Sends the current line, even an empty one (a bare MODE asks for the modes).
    void Send()
    {
        FChannel.SendCommand(u"MODE", FLetters + FArguments);
        FLetters.clear();
        FArguments.clear();
        FSign = 0;
        FCount = 0;
    }

private:
    TIRCChannel& FChannel;
    int FMaxModes;
    WideString FLetters;
    WideString FArguments;
    char16_t FSign = 0;
    int FCount = 0;
};

char16_t SignOf(bool on) { return on ? u'+' : u'-'; }

} // namespace

void TIRCChannelMode::SendDifferences(const TIRCChannelMode& wanted) const
{
    TIRCSend* engine = Owner->Engine();
    TModeLineBuilder line(*Owner, engine != nullptr ? engine->MaxModes : 0);
    for (const TModeFlag& flag : ModeFlags) {
        if (this->*flag.Field != wanted.*flag.Field) {
            line.Add(SignOf(wanted.*flag.Field), flag.Letter);
        }
    }
    if (UserLimit != wanted.UserLimit) {
        WideString limit = IntToWide(wanted.UserLimit);
        line.Add(SignOf(wanted.UserLimit > 0), u'l', wanted.UserLimit > 0 ? &limit : nullptr);
    }
    if (Key != wanted.Key) {
        line.Add(SignOf(!wanted.Key.empty()), u'k', wanted.Key.empty() ? nullptr : &wanted.Key);
    }
    line.Send();
}

// --- TIRCChannel ---------------------------------------------------------------------------------

TIRCChannel::TIRCChannel(TIRCChannelList* owner, const WideString& name)
    : Owner(owner), FName(name), FKey(ToHostBytes(name))
{
}

TIRCSend* TIRCChannel::Engine() const { return Owner != nullptr ? Owner->Owner : nullptr; }

void TIRCChannel::SendCommand(const WideString& command, const WideString& params)
{
    TIRCSend* engine = Engine();
    if (engine == nullptr) {
        return;
    }
    int codePage = AsciiCode != 0 && AsciiCode != cpASCII ? AsciiCode : engine->DefaultCodePage();
    engine->SendText(TrimRight(command) + u" " + FName + TrimRightKeepCtcp(u" " + params), codePage);
}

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

void TIRCChannel::SetMode(const TIRCChannelMode& mode)
{
    if (FMode) {
        FMode->Assign(mode);
    }
}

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
    if (Connected() || RejoinState != rjNone) {
        SendCommand(u"Part", u":" + reason);
    }
}

void TIRCChannel::Kick(const WideString& nick, const WideString& reason)
{
    SendCommand(u"Kick", nick + u" :" + reason);
}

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

void TIRCChannel::SendModeBatches(char16_t sign, const std::vector<AnsiString>& nicks)
{
    TIRCSend* engine = Engine();
    int maxModes = engine != nullptr ? engine->MaxModes : 0;
    WideString letters;
    WideString arguments;
    int count = 0;
    for (const AnsiString& nick : nicks) {
        letters += u'o';
        arguments.append(u" ").append(FromHostBytes(nick));
        if (++count == maxModes) {
            SendCommand(u"MODE", sign + letters + arguments);
            letters.clear();
            arguments.clear();
            count = 0;
        }
    }
    SendCommand(u"MODE", sign + letters + arguments);
}

void TIRCChannel::Op(const std::vector<AnsiString>& nicks) { SendModeBatches(u'+', nicks); }

void TIRCChannel::Deop(const std::vector<AnsiString>& nicks) { SendModeBatches(u'-', nicks); }

void TIRCChannel::ApplyModeChange(std::u16string_view modes, std::u16string_view arguments)
{
    if (!FMode) {
        return;
    }
    TIRCChannelMode& mode = *FMode;
    bool plus = false;
    bool memberChanged = false;
    for (char16_t letter : modes) {
        switch (letter) {
        case u'+':
        case u'-':
            plus = letter == u'+';
            break;
        case u'b':
        case u'e': {
            TIRCMaskList& masks = letter == u'b' ? mode.BanMask : mode.BanMaskExcept;
            WideString mask(SplitWordView(arguments));
            plus ? masks.Add(mask) : masks.Remove(mask);
            break;
        }
        case u'k':
            mode.Key = plus ? WideString(SplitWordView(arguments)) : WideString();
            break;
        case u'l':
            mode.UserLimit = plus ? ParseIntDef(SplitWordView(arguments), 0) : 0;
            break;
        case u'o':
        case u'v': {
            TIRCChannelMember* member = Members.FindItem(ToHostBytes(SplitWordView(arguments)));
            if (member == nullptr) {
                return;
            }
            (letter == u'o' ? member->Op : member->Voice) = plus;
            memberChanged = true;
            break;
        }
        default:
            if (bool TIRCChannelMode::*flag = FlagOf(letter); flag != nullptr) {
                mode.*flag = plus;
            }
            break;
        }
    }
    if (memberChanged && OnMembersUpdate) {
        OnMembersUpdate(this, TIRCMemberChangeType::mctMode);
    }
}

// --- TIRCChannelList -----------------------------------------------------------------------------

TIRCChannel* TIRCChannelList::Find(std::u16string_view name) const { return FindItem(ToHostBytes(name)); }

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

void TIRCChannelList::Remove(TIRCChannel* channel)
{
    int index = IndexOf(channel);
    if (index >= 0) {
        Delete(index);
    }
}

// --- TIRCWhoisChannelList ------------------------------------------------------------------------

void TIRCWhoisChannelList::Add(const WideString& name, int code) { FItems.push_back({name, code}); }

void TIRCWhoisChannelList::AddRaw(std::string_view bytes)
{
    int code = DetectCodePage(bytes);
    Add(DecodeText(code, bytes), code);
}

} // namespace ombrel
