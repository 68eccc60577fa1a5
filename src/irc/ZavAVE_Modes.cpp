// Channel modes: the mask lists, the mode text, received mode changes and the MODE lines sent.
#include "irc/ZavAVE.h"
#include "irc/ZavAVEText.h"
#include "text/TextHelpers.h"

#include <algorithm>

namespace ombrel {

// --- TIRCMaskList --------------------------------------------------------------------------------

namespace {

// Every search and insertion in the list must use this same ordering: std::lower_bound can miss a
// mask that is present if the items were sorted by another comparison.
bool MaskLess(const WideString& a, const WideString& b)
{
    return CompareText(a, b) < 0;
}

} // namespace

int TIRCMaskList::IndexOf(const WideString& mask) const
{
    // The lower bound is the first item not less than the mask, which may be a larger neighbour or
    // the end, so equality is checked before the position counts as a hit.
    auto found = std::lower_bound(FItems.begin(), FItems.end(), mask, MaskLess);
    if (found == FItems.end() || CompareText(*found, mask) != 0) {
        return -1;
    }
    return static_cast<int>(found - FItems.begin());
}

void TIRCMaskList::Add(const WideString& mask)
{
    // Inserting at the lower bound keeps FItems sorted, which IndexOf depends on. A mask that
    // compares equal to a stored one is dropped, so no duplicates build up.
    auto found = std::lower_bound(FItems.begin(), FItems.end(), mask, MaskLess);
    if (found == FItems.end() || CompareText(*found, mask) != 0) {
        FItems.insert(found, mask);
    }
}

// A mask that is not in the list is ignored, and erasing one leaves the rest in sorted order.
void TIRCMaskList::Remove(const WideString& mask)
{
    int index = IndexOf(mask);
    if (index >= 0) {
        FItems.erase(FItems.begin() + index);
    }
}

// --- TIRCChannelMode -----------------------------------------------------------------------------

namespace {

// Ties a letter to its bool through a pointer to member, so writing, parsing, copying, comparing
// and received changes all work from one table.
struct TModeFlag {
    char16_t Letter;
    bool TIRCChannelMode::*Field;
};

// The order in which flags are written and sent.
constexpr TModeFlag ModeFlags[] = {
    {u'p', &TIRCChannelMode::PrivateChannel},  {u's', &TIRCChannelMode::Secret},
    {u'i', &TIRCChannelMode::InviteOnly},      {u't', &TIRCChannelMode::ChangeTopicOperateOnly},
    {u'n', &TIRCChannelMode::NoOthersMessage}, {u'm', &TIRCChannelMode::Moderate},
};

// Returns null for a letter outside the table, such as k, l or a sign, so callers test the result
// before they use it.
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

// Letters and arguments are gathered apart because all letters come first in the text. The limit
// precedes the key in both, so they pair up: flags t and n, a limit of 20 and the key abc give
// "+tnlk 20 abc". With nothing set the result is "+".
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

// Builds a complete new mode and leaves it to Assign to store it or send it. A flag missing from
// the text therefore ends up off, not unchanged. In "+tl 20" the plus matches no flag and is
// passed over, t sets its flag and l takes the 20.
void TIRCChannelMode::SetText(const WideString& text)
{
    TIRCChannelMode parsed;
    std::u16string_view rest = text;
    std::u16string_view letters = SplitWordView(rest);
    for (char16_t letter : letters) {
        if (letter == u'k') {
            parsed.Key = SplitWordView(rest);
        } else if (letter == u'l') {
            // A word that is not a number gives 0, which Text treats as no limit.
            parsed.UserLimit = ParseIntDef(SplitWordView(rest), 0);
        } else if (bool TIRCChannelMode::*flag = FlagOf(letter); flag != nullptr) {
            parsed.*flag = true;
        }
    }
    // The text says nothing about masks. Without carrying the current lists over, the copy in
    // Assign would empty them.
    parsed.BanMask = BanMask;
    parsed.BanMaskExcept = BanMaskExcept;
    Assign(parsed);
}

// Owner is left out, so the target stays tied to its own channel.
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
    // On a connected channel the fields here do not change yet: only the request goes out, and
    // they follow when a received change reaches ApplyModeChange. Otherwise the values are copied
    // at once.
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
        // A sign is written only where it differs from the last one, so adding +p, +s and -i gives
        // "+ps-i".
        if (sign != FSign) {
            FLetters += sign;
            FSign = sign;
        }
        FLetters += letter;
        if (argument != nullptr) {
            FArguments += u" " + *argument;
        }
        // The count is raised before the test, so a limit of 0 sends after each letter and a limit
        // of 3 after the third.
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
        // Forgetting the sign makes the next line start with one of its own, even if it is the
        // same.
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

char16_t SignOf(bool on)
{
    return on ? u'+' : u'-';
}

} // namespace

// Compares the flags, the limit and the key. The mask lists are not compared, so a difference
// there sends nothing.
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
        // Setting a limit needs the number while clearing it does not: going from 20 to 0 adds
        // "-l" alone. Add copies the text, so the pointer to the local string need not outlive the
        // call.
        line.Add(SignOf(wanted.UserLimit > 0), u'l', wanted.UserLimit > 0 ? &limit : nullptr);
    }
    if (Key != wanted.Key) {
        line.Add(SignOf(!wanted.Key.empty()), u'k', wanted.Key.empty() ? nullptr : &wanted.Key);
    }
    line.Send();
}

// --- TIRCChannel: operators and received changes ----------------------------------------------

void TIRCChannel::SendModeBatches(char16_t sign, const std::vector<AnsiString>& nicks)
{
    TIRCSend* engine = Engine();
    // With a limit of 0 the count never matches, as it is already 1 at the first test, so all
    // nicks share one line. With a limit of 3, the nicks a to e go out as "+ooo a b c" and "+oo d
    // e".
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

void TIRCChannel::Op(const std::vector<AnsiString>& nicks)
{
    SendModeBatches(u'+', nicks);
}

void TIRCChannel::Deop(const std::vector<AnsiString>& nicks)
{
    SendModeBatches(u'-', nicks);
}

namespace {

// The arguments a received change's letters take, by the server's rules: a colon before the last
// one is only how it was written.
std::vector<std::u16string_view> ModeArguments(std::u16string_view arguments)
{
    std::vector<std::u16string_view> taken;
    while (!arguments.empty()) {
        taken.push_back(NextParamView(arguments));
    }
    return taken;
}

bool TakesArgument(TChannelModeKind kind, bool plus)
{
    switch (kind) {
    case TChannelModeKind::cmkPrefix:
    case TChannelModeKind::cmkList:
        return true;
    case TChannelModeKind::cmkParam:
    case TChannelModeKind::cmkSetParam:
        // False for an unset cmkParam means only that an argument is not certain; ApplyModeChange
        // decides that case by counting what is left.
        return plus;
    case TChannelModeKind::cmkFlag:
    case TChannelModeKind::cmkUnknown:
        return false;
    }
    return false;
}

// Arguments the letters Later (with the sign in force before them) are sure to take. An unset key is
// left out: servers send it with an argument, older ones without.
std::size_t ArgumentsNeeded(const TIRCServerSupport& support, std::u16string_view later, bool plus)
{
    std::size_t needed = 0;
    for (char16_t letter : later) {
        if (letter == u'+' || letter == u'-') {
            plus = letter == u'+';
        } else if (TakesArgument(support.KindOf(letter), plus)) {
            ++needed;
        }
    }
    return needed;
}

// What a letter other than a member's status changes in the channel's modes.
void ApplyChannelSetting(TIRCChannelMode& mode, TChannelModeKind kind, char16_t letter, bool plus,
                         std::u16string_view argument)
{
    switch (kind) {
    case TChannelModeKind::cmkList:
        // Other lists are not kept. Their argument has already been taken by the caller, so the
        // letters after them still get the right ones.
        if (letter == u'b' || letter == u'e') {
            TIRCMaskList& masks = letter == u'b' ? mode.BanMask : mode.BanMaskExcept;
            plus ? masks.Add(WideString(argument)) : masks.Remove(WideString(argument));
        }
        break;
    case TChannelModeKind::cmkParam:
    case TChannelModeKind::cmkSetParam:
        if (letter == u'k') {
            mode.Key = plus ? WideString(argument) : WideString();
        } else if (letter == u'l') {
            mode.UserLimit = plus ? ParseIntDef(argument, 0) : 0;
        }
        break;
    case TChannelModeKind::cmkPrefix:
    case TChannelModeKind::cmkFlag:
    case TChannelModeKind::cmkUnknown:
        if (bool TIRCChannelMode::*flag = FlagOf(letter); flag != nullptr) {
            mode.*flag = plus;
        }
        break;
    }
}

} // namespace

void TIRCChannel::ApplyModeChange(std::u16string_view modes, std::u16string_view arguments)
{
    if (!FMode) {
        return;
    }
    TIRCSend* engine = Engine();
    // Without an engine the default letter kinds decide which letters take arguments.
    const TIRCServerSupport& support = engine != nullptr ? engine->Support() : TIRCServerSupport::Defaults();
    const std::vector<std::u16string_view> args = ModeArguments(arguments);
    std::size_t next = 0;
    // Once the arguments run out this yields an empty view instead of reading past the end.
    auto take = [&]() { return next < args.size() ? args[next++] : std::u16string_view(); };
    bool plus = false;
    bool memberChanged = false;
    for (std::size_t i = 0; i < modes.size(); ++i) {
        char16_t letter = modes[i];
        if (letter == u'+' || letter == u'-') {
            plus = letter == u'+';
            continue;
        }
        TChannelModeKind kind = support.KindOf(letter);
        std::u16string_view argument;
        // An unset cmkParam takes an argument only if more remain than the later letters need.
        // With k of that kind and o a member status, "-k+o" with "key nick" has 2 left and needs
        // 1, so k takes "key". With "nick" alone, 1 is not more than 1, so it stays for o.
        if (TakesArgument(kind, plus) || (kind == TChannelModeKind::cmkParam &&
                                          args.size() - next > ArgumentsNeeded(support, modes.substr(i + 1), plus))) {
            argument = take();
        }
        if (kind != TChannelModeKind::cmkPrefix) {
            ApplyChannelSetting(*FMode, kind, letter, plus, argument);
            continue;
        }
        TIRCChannelMember* member = Members.FindItem(ToHostBytes(argument));
        if (member == nullptr) {
            return;
        }
        member->SetPrefix(support, support.PrefixOf(letter), plus);
        memberChanged = true;
    }
    // Listeners are told once after the whole line, however many members it changed.
    if (memberChanged && OnMembersUpdate) {
        OnMembersUpdate(this, TIRCMemberChangeType::mctMode);
    }
}

} // namespace ombrel
