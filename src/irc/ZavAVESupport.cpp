/*
 * Holds what a server announces about its channel modes, nick prefixes and channel types, and
 * answers lookups from it. The constructor loads defaults and ReadToken replaces one value at a
 * time, so whatever the server does not announce keeps its default. FPrefixModes and FPrefixChars
 * run in parallel: a mode letter and its prefix share one index, which also serves as the rank.
 */
#include "irc/ZavAVESupport.h"

namespace ombrel {

namespace {

constexpr std::u16string_view DefaultPrefix = u"(qaohv)~&@%+";
constexpr std::u16string_view DefaultChanModes = u"beI,k,l,imnpst";
constexpr std::u16string_view DefaultChannelTypes = u"#&+!";

bool Holds(std::u16string_view letters, char16_t letter)
{
    return letters.find(letter) != std::u16string_view::npos;
}

// The next comma-separated group of Value, taken off its front.
std::u16string_view TakeGroup(std::u16string_view& value)
{
    std::size_t comma = value.find(u',');
    std::u16string_view group = value.substr(0, comma);
    // The last group has no comma after it and empties value, so further calls return empty
    // groups.
    value.remove_prefix(comma == std::u16string_view::npos ? value.size() : comma + 1);
    return group;
}

} // namespace

TIRCServerSupport::TIRCServerSupport() : FChannelTypes(DefaultChannelTypes)
{
    ReadPrefix(DefaultPrefix);
    ReadChanModes(DefaultChanModes);
}

const TIRCServerSupport& TIRCServerSupport::Defaults()
{
    static const TIRCServerSupport defaults;
    return defaults;
}

void TIRCServerSupport::ReadToken(std::u16string_view key, std::u16string_view value)
{
    if (key == u"PREFIX") {
        ReadPrefix(value);
    } else if (key == u"CHANMODES") {
        ReadChanModes(value);
    } else if (key == u"CHANTYPES") {
        // Stored as received, without checks; an empty value leaves IsChannelName false for every
        // name.
        FChannelTypes = value;
    } else if (key == u"CASEMAPPING") {
        FCaseMapping = value;
    }
}

void TIRCServerSupport::ReadPrefix(std::u16string_view value)
{
    // "(modes)prefixes", one prefix per mode; an empty value means the server has none.
    if (value.empty()) {
        FPrefixModes.clear();
        FPrefixChars.clear();
        return;
    }
    std::size_t close = value.find(u')');
    if (value.front() != u'(' || close == std::u16string_view::npos) {
        return;
    }
    // For "(ov)@+" the bracket closes at 3, so the modes are the 2 letters "ov" and the prefixes
    // "@+".
    std::u16string_view modes = value.substr(1, close - 1);
    std::u16string_view prefixes = value.substr(close + 1);
    if (modes.size() != prefixes.size()) {
        return;
    }
    std::string chars;
    for (char16_t prefix : prefixes) {
        if (prefix < 0x21 || prefix > 0x7E) {
            return; // prefixes are printable ASCII
        }
        chars += static_cast<char>(prefix);
    }
    // Both members are set only after every check has passed, so a malformed value leaves the
    // former pair whole and of equal length.
    FPrefixModes = modes;
    FPrefixChars = chars;
}

void TIRCServerSupport::ReadChanModes(std::u16string_view value)
{
    // The order of the calls is the order of the groups. "b,k" sets the list modes to "b" and the
    // parameter modes to "k" and empties the other two; groups after the fourth are ignored.
    FListModes = TakeGroup(value);
    FParamModes = TakeGroup(value);
    FSetParamModes = TakeGroup(value);
    FFlagModes = TakeGroup(value);
}

TChannelModeKind TIRCServerSupport::KindOf(char16_t letter) const
{
    // The first match decides, so a letter that is also in a CHANMODES group still counts as a
    // prefix mode.
    if (Holds(FPrefixModes, letter)) {
        return TChannelModeKind::cmkPrefix;
    }
    if (Holds(FListModes, letter)) {
        return TChannelModeKind::cmkList;
    }
    if (Holds(FParamModes, letter)) {
        return TChannelModeKind::cmkParam;
    }
    if (Holds(FSetParamModes, letter)) {
        return TChannelModeKind::cmkSetParam;
    }
    if (Holds(FFlagModes, letter)) {
        return TChannelModeKind::cmkFlag;
    }
    return TChannelModeKind::cmkUnknown;
}

char TIRCServerSupport::PrefixOf(char16_t letter) const
{
    std::size_t at = FPrefixModes.find(letter);
    // The index is valid in both strings because ReadPrefix keeps them equally long; by default
    // "h" is at 3 and gives "%".
    return at == std::u16string::npos ? 0 : FPrefixChars[at];
}

int TIRCServerSupport::RankOf(char prefix) const
{
    // 0 stands for no prefix, as PrefixOf returns it, and ranks -1. By default "~" ranks 0 and "+"
    // ranks 4, so a lower number stands earlier in the server's list.
    std::size_t at = prefix == 0 ? std::string::npos : FPrefixChars.find(prefix);
    return at == std::string::npos ? -1 : static_cast<int>(at);
}

bool TIRCServerSupport::IsChannelName(std::u16string_view name) const
{
    return !name.empty() && Holds(FChannelTypes, name.front());
}

TNamesEntry TIRCServerSupport::SplitNamesEntry(std::string_view entry) const
{
    TNamesEntry split;
    std::size_t prefixes = 0;
    // Takes several prefixes in a row: "@+nick!user@host" splits into "@+", "nick", "user" and
    // "host". Without a "!" the whole remainder is the nick, and user name and host stay empty.
    while (prefixes < entry.size() && IsPrefix(entry[prefixes])) {
        ++prefixes;
    }
    split.Prefixes = entry.substr(0, prefixes);
    entry.remove_prefix(prefixes);
    std::size_t bang = entry.find('!');
    split.Nick = entry.substr(0, bang);
    if (bang != std::string_view::npos) {
        std::string_view address = entry.substr(bang + 1);
        std::size_t at = address.find('@');
        split.UserName = address.substr(0, at);
        split.Host = at == std::string_view::npos ? std::string_view() : address.substr(at + 1);
    }
    return split;
}

} // namespace ombrel
