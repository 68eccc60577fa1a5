#pragma once
// What a server tells about itself in its 005 (ISUPPORT) lines that the reading of its MODE and NAMES
// lines depends on: the status prefixes and the modes they stand for, the argument rule of every
// channel mode, the channel types and the case mapping. A server that says nothing gets the defaults,
// the letters most servers use.
#include "text/Strings.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace ombrel {

enum class TChannelModeKind : std::uint8_t {
    cmkUnknown,  // no argument, no effect
    cmkPrefix,   // a member's status: always a nick
    cmkList,     // a list (bans, exceptions): always a mask
    cmkParam,    // a setting with an argument both ways (the key)
    cmkSetParam, // an argument only when set (the limit)
    cmkFlag,     // never an argument
};

// One entry of a NAMES reply: "@+nick", or "@nick!user@host" from a server that sends addresses.
struct TNamesEntry {
    std::string_view Prefixes;
    std::string_view Nick;
    std::string_view UserName;
    std::string_view Host;
};

class TIRCServerSupport {
public:
    TIRCServerSupport();

    // Takes one 005 token apart; keys it does not know are ignored. Compared exactly, like MODES.
    void ReadToken(std::u16string_view key, std::u16string_view value);

    TChannelModeKind KindOf(char16_t letter) const;
    // The status prefix a prefix mode letter stands for, 0 for any other letter.
    char PrefixOf(char16_t letter) const;
    // The prefix characters, highest first ("~&@%+").
    const std::string& Prefixes() const { return FPrefixChars; }
    bool IsPrefix(char c) const { return c != 0 && FPrefixChars.find(c) != std::string::npos; }
    // Position among the prefixes, 0 highest; -1 for a character that is no prefix.
    int RankOf(char prefix) const;
    // The prefixes of operator ("o") and voice ("v"); 0 when the server has no such mode.
    char OpPrefix() const { return PrefixOf(u'o'); }
    char VoicePrefix() const { return PrefixOf(u'v'); }
    bool IsChannelName(std::u16string_view name) const;
    // Splits a NAMES entry (host code-page bytes) at its prefixes and address.
    TNamesEntry SplitNamesEntry(std::string_view entry) const;
    // As announced ("rfc1459", "ascii", ...); kept for the session, the model compares ASCII letters only.
    const WideString& CaseMapping() const { return FCaseMapping; }

    static const TIRCServerSupport& Defaults();

private:
    void ReadPrefix(std::u16string_view value);
    void ReadChanModes(std::u16string_view value);

    std::u16string FPrefixModes; // "qaohv", in the order of FPrefixChars
    std::string FPrefixChars;    // "~&@%+"
    std::u16string FListModes;
    std::u16string FParamModes;
    std::u16string FSetParamModes;
    std::u16string FFlagModes;
    std::u16string FChannelTypes;
    WideString FCaseMapping;
};

} // namespace ombrel
