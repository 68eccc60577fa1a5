// Styles.ini: read key by key, written in full.
#include "display/ZIVOFontSetting.h"
#include "settings/BrokenFile.h"
#include "settings/IniFile.h"

#include <algorithm>

namespace ombrel {

namespace {

WideString Number(std::size_t n)
{
    return Utf8ToWide(std::to_string(n));
}

// Slot 3 is stored under "Colors_3". The slot numbers are thus part of the file format: reordering
// the slots would give stored colours to other uses.
WideString ColorSection(std::size_t slot)
{
    return u"Colors_" + Number(slot);
}

// The index is the event style number that EventStyleOf returns, so those numbers must stay stable
// for existing files as well.
WideString CommandSection(std::size_t index)
{
    return u"Commands_" + Number(index);
}

constexpr std::u16string_view SystemSection = u"System";
constexpr std::u16string_view CallSection = u"Call";

// Only the low four bits of a stored style are flags.
TFontStyles ReadStyle(const TIniFile& ini, std::u16string_view section, TFontStyles defaultValue)
{
    // A stored 19 (binary 10011) becomes 3: the fifth bit is masked off and the two lowest flags
    // stay.
    return static_cast<TFontStyles>(ini.ReadInteger(section, u"Style", defaultValue) & fsAllStyles);
}

// A Boolean is true for any non-zero integer.
bool ReadFlag(const TIniFile& ini, std::u16string_view section, std::u16string_view key, bool defaultValue)
{
    return ini.ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

// Replaces the list rather than adding to it. The count is stored under the key itself, the
// entries under the key with _0, _1 and so on.
void ReadKeywords(const TIniFile& ini, std::u16string_view key, TKeywordList& list)
{
    list.Clear();
    // Past the section's own key count every entry reads empty, which the list keeps once at most; so a
    // damaged count cannot make the loop run for billions of missing entries.
    const auto present = static_cast<std::int32_t>(ini.ReadSection(CallSection).size());
    // With 8 keys in the section, a stored count of 1000000 is cut to 9, the one extra turn
    // standing for all the missing entries. A negative count passes the minimum unchanged and the
    // loop does not run.
    const std::int32_t count = std::min(ini.ReadInteger(CallSection, key, 0), present + 1);
    for (std::int32_t i = 0; i < count; ++i)
        list.Add(ini.ReadString(CallSection, WideString(key) + u"_" + Number(static_cast<std::size_t>(i)), u""));
}

// Writes what ReadKeywords expects. No entries are deleted here; should higher-numbered ones
// remain from a longer list, the new count keeps the reader from reaching them.
void WriteKeywords(TIniFile& ini, std::u16string_view key, const TKeywordList& list)
{
    ini.WriteInteger(CallSection, key, static_cast<std::int32_t>(list.Count()));
    for (std::size_t i = 0; i < list.Count(); ++i)
        ini.WriteString(CallSection, WideString(key) + u"_" + Number(i), list[i]);
}

} // namespace

// Most keys fall back on the value the object already holds, so a missing colour, prefix or font
// keeps its present setting. The log file names, the flags and the call settings fall back on
// fixed defaults instead, whatever the object held before.
void TOmbrelChatFontSetting::LoadFromFile(const std::string& fileName)
{
    const TIniFile ini(fileName);
    // A damaged file is reported but still read: keys that cannot be found take their fallbacks
    // like in any other file.
    if (ini.Damaged())
        ReportBrokenFile(fileName);
    for (std::size_t i = 0; i < FColors.size(); ++i) {
        const WideString section = ColorSection(i);
        FColors[i].Color = ini.ReadInteger(section, u"Color", FColors[i].Color);
        FColors[i].Style = ReadStyle(ini, section, FColors[i].Style);
    }
    for (std::size_t i = 0; i < FEventStyles.size(); ++i) {
        const WideString section = CommandSection(i);
        FEventStyles[i].Color = ini.ReadInteger(section, u"Color", FEventStyles[i].Color);
        FEventStyles[i].Style = ReadStyle(ini, section, FEventStyles[i].Style);
        FEventStyles[i].Text = ini.ReadString(section, u"Text", FEventStyles[i].Text);
    }
    // Stands after both loops, when all colour slots and event styles hold their stored values.
    AdaptPlainDefaults();
    // One loop fills both arrays, so there must be at least as many suffixes as prefixes.
    for (std::size_t i = 0; i < FPrefixes.size(); ++i) {
        FPrefixes[i] = ini.ReadString(u"Prefixes", Number(i), FPrefixes[i]);
        FSuffixes[i] = ini.ReadString(u"Suffixes", Number(i), FSuffixes[i]);
    }
    FTimeInput = ini.ReadString(SystemSection, u"Time", FTimeInput);
    FMaxLogCount = ini.ReadInteger(SystemSection, u"MaxLog", FMaxLogCount);
    FFont.Name = ini.ReadString(SystemSection, u"FontName", FFont.Name);
    FFont.Size = ini.ReadInteger(SystemSection, u"FontSize", FFont.Size);
    // The fallback is computed by a function and not taken from the field, so loading a file
    // without this key undoes a name set earlier.
    FTextLogFileName = ini.ReadString(SystemSection, u"TextLogFileName", DefaultTextLogFileName());
    FHTMLLogFileName = ini.ReadString(SystemSection, u"HTMLLogFileName", DefaultHTMLLogFileName());
    FSaveTextLog = ReadFlag(ini, SystemSection, u"SaveTextLog", true);
    FSaveHTMLLog = ReadFlag(ini, SystemSection, u"SaveHTMLLog", false);
    FIsCallSound = ReadFlag(ini, CallSection, u"Sound", false);
    FIsCallFlush = ReadFlag(ini, CallSection, u"Flush", true);
    FIsCallDialog = ReadFlag(ini, CallSection, u"Dialog", false);
    FIsCallDesktop = ReadFlag(ini, CallSection, u"Desktop", true);
    FIsCallOwnNick = ReadFlag(ini, CallSection, u"OwnNick", true);
    FCallSound = ini.ReadString(CallSection, u"SoundFile", u"");
    ReadKeywords(ini, u"CallWord", FCallKeyWord);
    ReadKeywords(ini, u"UnCallWord", FUnCallKeyWord);
}

// Writes every setting, whether or not it differs from its default, under the same sections and
// keys LoadFromFile reads; a key renamed on one side only would lose the user's value. The result
// is that of UpdateFile.
bool TOmbrelChatFontSetting::SaveToFile(const std::string& fileName) const
{
    TIniFile ini(fileName);
    for (std::size_t i = 0; i < FColors.size(); ++i) {
        const WideString section = ColorSection(i);
        // The colour comes from PlainColor and not from the field, while the style is stored as it
        // stands. LoadFromFile runs AdaptPlainDefaults over what it reads, so the two sides have
        // to stay a pair.
        ini.WriteInteger(section, u"Color", PlainColor(i));
        ini.WriteInteger(section, u"Style", FColors[i].Style);
    }
    for (std::size_t i = 0; i < FEventStyles.size(); ++i) {
        const WideString section = CommandSection(i);
        // Event colours take the same detour, through PlainEventColor.
        ini.WriteInteger(section, u"Color", PlainEventColor(i));
        ini.WriteInteger(section, u"Style", FEventStyles[i].Style);
        ini.WriteString(section, u"Text", FEventStyles[i].Text);
    }
    for (std::size_t i = 0; i < FPrefixes.size(); ++i)
        ini.WriteString(u"Prefixes", Number(i), FPrefixes[i]);
    for (std::size_t i = 0; i < FSuffixes.size(); ++i)
        ini.WriteString(u"Suffixes", Number(i), FSuffixes[i]);
    ini.WriteString(SystemSection, u"Time", FTimeInput);
    ini.WriteInteger(SystemSection, u"MaxLog", FMaxLogCount);
    ini.WriteString(SystemSection, u"FontName", FFont.Name);
    ini.WriteInteger(SystemSection, u"FontSize", FFont.Size);
    ini.WriteString(SystemSection, u"TextLogFileName", FTextLogFileName);
    ini.WriteString(SystemSection, u"HTMLLogFileName", FHTMLLogFileName);
    // ReadFlag reads the flags back as integers, non-zero being true.
    ini.WriteBool(SystemSection, u"SaveTextLog", FSaveTextLog);
    ini.WriteBool(SystemSection, u"SaveHTMLLog", FSaveHTMLLog);
    ini.WriteBool(CallSection, u"Sound", FIsCallSound);
    ini.WriteBool(CallSection, u"Flush", FIsCallFlush);
    ini.WriteBool(CallSection, u"Dialog", FIsCallDialog);
    ini.WriteBool(CallSection, u"Desktop", FIsCallDesktop);
    ini.WriteBool(CallSection, u"OwnNick", FIsCallOwnNick);
    ini.WriteString(CallSection, u"SoundFile", FCallSound);
    WriteKeywords(ini, u"CallWord", FCallKeyWord);
    WriteKeywords(ini, u"UnCallWord", FUnCallKeyWord);
    // The caller learns here whether the save succeeded.
    return ini.UpdateFile();
}

} // namespace ombrel
