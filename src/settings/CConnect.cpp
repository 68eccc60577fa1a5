/*
 * Loads and saves the server list, with its channels, as sections and indexed keys of an INI file,
 * while passwords go to a credential store. A list passes its file to each server, and a server
 * passes it on to its channels; TSectionReader and TSectionWriter do the key access for one
 * section. Loading gathers a report of damage, missing entries and clear-text passwords.
 * LoadServersAtStart acts on that report: it keeps a copy of a damaged file, or saves the list
 * again to move the passwords. A position in the list is also the number in the section name and
 * in the store's entry.
 */
#include "settings/CConnect.h"

#include "platform/Credentials.h"
#include "settings/BrokenFile.h"
#include "settings/IniFile.h"
#include "settings/Masks.h"
#include "text/CodePages.h"
#include "text/TextHelpers.h"

#include <algorithm>
#include <optional>
#include <set>
#include <string>

namespace ombrel {
namespace {

// Used for a server's main port when the key is absent or its value lies outside 0 to 65535.
constexpr std::int32_t kDefaultPort = 6667;
// No count in the file is read beyond this many entries; a server count beyond it marks a damaged file.
constexpr std::int32_t kMaxCount = 1000;

// Turns each byte into one character without decoding, so it suits only the ASCII names of
// sections and keys. Values go through DecodePlatform instead.
WideString Widen(const std::string& ascii)
{
    return WideString(ascii.begin(), ascii.end());
}

// SectionName(3) gives "Servers<3>". IndexIn takes the same form apart in ForgetStalePasswords, so
// the two must change together.
std::string SectionName(int n)
{
    return "Servers<" + std::to_string(n) + ">";
}
std::string Indexed(const std::string& name, int i)
{
    return name + "<" + std::to_string(i) + ">";
}
// ChannelKey(4, "Name") gives "<4>.Name". Channels have no section of their own; their keys sit in
// the section of their server.
std::string ChannelKey(int c, const std::string& suffix)
{
    return "<" + std::to_string(c) + ">." + suffix;
}

// These names serve loading, saving and forgetting, and they also name the entry in the credential
// store. Changing one would cut off the secrets already stored under it.
const std::string kPasswordKey = "Password";
const std::string kSaslPasswordKey = "SaslPassword";
constexpr const char* kChannelPassSuffix = "Pass";

// One section of an open INI file, with the byte strings of the host code page. What the file promised
// but does not hold, and the clear-text passwords it holds, go into the report.
class TSectionReader {
public:
    // Holds references to the file and the report, so both must outlive the reader. The const
    // methods below still update the report through its reference.
    TSectionReader(const TIniFile& ini, std::string section, TServersFileReport& report)
        : FIni(ini), FName(std::move(section)), FWideName(Widen(FName)), FReport(report)
    {
    }
    // Entries are read only where the file holds them: an index without its key is left out.
    bool Holds(const std::string& key) const
    {
        const bool held = Exists(key);
        FReport.CountsCut = FReport.CountsCut || !held;
        return held;
    }
    // The default is decoded on the way in and the result encoded on the way out, so callers deal
    // only in host code page bytes.
    AnsiString String(const std::string& key, const AnsiString& defaultValue = {}) const
    {
        return EncodePlatform(FIni.ReadString(FWideName, Widen(key), DecodePlatform(defaultValue, cpHostDefault)),
                              cpHostDefault);
    }
    std::int32_t Integer(const std::string& key, std::int32_t defaultValue) const
    {
        return FIni.ReadInteger(FWideName, Widen(key), defaultValue);
    }
    // A value out of range is replaced by the default, not moved to the nearest limit: a port of
    // 70000 with the default 6667 gives 6667.
    std::int32_t Integer(const std::string& key, std::int32_t defaultValue, std::int32_t low, std::int32_t high) const
    {
        const std::int32_t value = Integer(key, defaultValue);
        return value < low || value > high ? defaultValue : value;
    }
    // Limits the count to 0 to 1000 and notes in the report when that changed it: 1500 gives 1000,
    // -1 gives 0, and both set CountsCut.
    std::int32_t Count(const std::string& key) const
    {
        const std::int32_t count = Integer(key, 0);
        FReport.CountsCut = FReport.CountsCut || count < 0 || count > kMaxCount;
        return std::clamp(count, 0, kMaxCount);
    }
    bool Bool(const std::string& key, bool defaultValue) const
    {
        return FIni.ReadBool(FWideName, Widen(key), defaultValue);
    }
    bool Exists(const std::string& key) const { return FIni.ValueExists(FWideName, Widen(key)); }
    // A clear-text value from an older file wins; otherwise the credential store's.
    AnsiString Secret(const std::string& key, const ICredentials& credentials) const
    {
        // The key's presence decides, not its content: an empty clear-text entry is counted too
        // and keeps the store from being asked.
        if (Exists(key)) {
            ++FReport.ClearTextPasswords;
            return String(key);
        }
        return credentials.Read(FName, key).value_or(AnsiString());
    }
    // Items without a key are left out and later ones move up, so the result can be shorter than
    // the count. With a count of 3 and no item 1, items 0 and 2 come back as the first two.
    std::vector<AnsiString> Strings(const std::string& countKey, const std::string& itemName) const
    {
        std::vector<AnsiString> items;
        const std::int32_t count = Count(countKey);
        for (int i = 0; i < count; ++i)
            if (Holds(Indexed(itemName, i)))
                items.push_back(String(Indexed(itemName, i)));
        return items;
    }

private:
    const TIniFile& FIni;
    // Must stay declared before FWideName, which is initialised from it.
    std::string FName;
    WideString FWideName;
    TServersFileReport& FReport;
};

// The writing counterpart of TSectionReader for one section. It refers to the open file, which
// must outlive it; the counter for passwords left in clear text may be null.
class TSectionWriter {
public:
    TSectionWriter(TIniFile& ini, std::string section, int* keptInClear = nullptr)
        : FIni(ini), FName(std::move(section)), FWideName(Widen(FName)), FKeptInClear(keptInClear)
    {
    }

    void String(const std::string& key, const AnsiString& value)
    {
        FIni.WriteString(FWideName, Widen(key), DecodePlatform(value, cpHostDefault));
    }
    void Integer(const std::string& key, std::int32_t value) { FIni.WriteInteger(FWideName, Widen(key), value); }
    void Bool(const std::string& key, bool value) { FIni.WriteBool(FWideName, Widen(key), value); }
    // Keys that older files lack: written only when they differ from the default, so that a file of a
    // server that uses none of them stays as it was.
    void OptionalString(const std::string& key, const AnsiString& value)
    {
        if (value.empty())
            FIni.DeleteKey(FWideName, Widen(key));
        else
            String(key, value);
    }
    // Zero stands for the default and removes the key, so this fits only keys whose reader falls
    // back to 0 or false.
    void OptionalInteger(const std::string& key, std::int32_t value)
    {
        if (value == 0)
            FIni.DeleteKey(FWideName, Widen(key));
        else
            Integer(key, value);
    }
    bool Exists(const std::string& key) const { return FIni.ValueExists(FWideName, Widen(key)); }
    // Into the credential store. A clear-text copy an older file holds goes only once the store has kept
    // the secret for good; until then it is written as it is now, so the password is not lost.
    void Secret(const std::string& key, const AnsiString& value, ICredentials& credentials)
    {
        // An empty value means there is no password, so both the file's copy and the store's entry
        // go.
        if (value.empty()) {
            FIni.DeleteKey(FWideName, Widen(key));
            credentials.Forget(FName, key);
            return;
        }
        // Asked before anything is deleted or written, because the answer decides whether clear
        // text may stay in the file.
        const bool inClear = Exists(key);
        // A password that was not in the file in clear text is never put there, even when the
        // store refuses it. Only a copy that was already there is written again and counted.
        if (credentials.Store(FName, key, value) || !inClear) {
            FIni.DeleteKey(FWideName, Widen(key));
            return;
        }
        String(key, value);
        if (FKeptInClear)
            ++*FKeptInClear;
    }
    // Items of an earlier, longer list are not deleted here. The new count keeps the reader from
    // reaching them.
    void Strings(const std::string& countKey, const std::string& itemName, const std::vector<AnsiString>& items)
    {
        Integer(countKey, static_cast<std::int32_t>(items.size()));
        for (std::size_t i = 0; i < items.size(); ++i)
            String(Indexed(itemName, static_cast<int>(i)), items[i]);
    }

private:
    TIniFile& FIni;
    std::string FName;
    WideString FWideName;
    int* FKeptInClear;
};

// The index of Text when it is Prefix + a decimal number + Suffix (letters compared ignoring case).
std::optional<int> IndexIn(std::u16string_view text, std::u16string_view prefix, std::u16string_view suffix)
{
    // The length test comes first: it guarantees at least one character between prefix and suffix
    // and keeps the substr calls in range.
    if (text.size() <= prefix.size() + suffix.size() || !SameText(text.substr(0, prefix.size()), prefix) ||
        !SameText(text.substr(text.size() - suffix.size()), suffix))
        return std::nullopt;
    const std::string digits = WideToUtf8(text.substr(prefix.size(), text.size() - prefix.size() - suffix.size()));
    // Nine digits at most always fit an int, so stoi below cannot overflow.
    if (digits.size() > 9 || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    const int index = std::stoi(digits);
    // Only the form SectionName and ChannelKey write is accepted: "Servers<07>" reads as 7, prints
    // as "7" and is turned down.
    if (std::to_string(index) != digits)
        return std::nullopt;
    return index;
}

// Removes both places a password can be in: the clear-text key of an older file and the store's
// entry.
void ForgetSecret(TIniFile& ini, const std::string& section, const std::string& key, ICredentials& credentials)
{
    ini.DeleteKey(Widen(section), Widen(key));
    credentials.Forget(section, key);
}

// Passwords of servers and channels that are no longer in the list leave both the file and the store.
void ForgetStalePasswords(TIniFile& ini, const TIRCConnectServerList& list, ICredentials& credentials)
{
    // Walks the sections of the file and not the list, since a section whose server was removed
    // can only be found there. The section itself stays; only its passwords go.
    for (const WideString& sectionName : ini.ReadSections()) {
        const std::optional<int> n = IndexIn(sectionName, u"Servers<", u">");
        if (!n)
            continue;
        const std::string section = SectionName(*n);
        const TIRCConnectServer* server = list.Items(*n);
        if (!server) {
            ForgetSecret(ini, section, kPasswordKey, credentials);
            ForgetSecret(ini, section, kSaslPasswordKey, credentials);
        }
        for (const WideString& key : ini.ReadSection(sectionName)) {
            // Either key gives away a channel's index. The name is needed because a password held
            // by the store leaves no Pass key in the file.
            std::optional<int> c = IndexIn(key, u"<", u">.Name");
            if (!c)
                c = IndexIn(key, u"<", u">.Pass");
            // With five channels the valid indexes are 0 to 4, so 5 and up are stale. Without a
            // server all of them are.
            if (c && (!server || *c >= server->Count()))
                ForgetSecret(ini, section, ChannelKey(*c, kChannelPassSuffix), credentials);
        }
    }
}

} // namespace

// --- TIRCConnectChannel ---

void TIRCConnectChannel::AssignTo(TSongData* dest) const
{
    // The fields below exist only in this class, so any other target is left to the base class.
    auto* channel = dynamic_cast<TIRCConnectChannel*>(dest);
    if (!channel) {
        TSongData::AssignTo(dest);
        return;
    }
    channel->FName = FName;
    channel->FPassWord = FPassWord;
    channel->FAutoConnect = FAutoConnect;
    channel->FLogged = FLogged;
    channel->FDefaultTopic = FDefaultTopic;
    channel->FDefaultMode = FDefaultMode;
    channel->FCheckCall = FCheckCall;
    channel->FAutoOP = FAutoOP;
    channel->FLearnedCodepage = FLearnedCodepage;
}

// The stream has no field names, so the order and types must match SaveToStream exactly. Code page
// and AutoOP masks are not part of it and keep their values.
void TIRCConnectChannel::LoadFromStream(std::istream& stream)
{
    FName = StreamIO::ReadShortString(stream);
    FPassWord = StreamIO::ReadShortString(stream);
    FAutoConnect = StreamIO::ReadBool(stream);
    FLogged = StreamIO::ReadBool(stream);
    FDefaultTopic = StreamIO::ReadShortString(stream);
    FDefaultMode = StreamIO::ReadShortString(stream);
    FCheckCall = StreamIO::ReadBool(stream);
}

void TIRCConnectChannel::SaveToStream(std::ostream& stream) const
{
    StreamIO::WriteShortString(stream, FName);
    StreamIO::WriteShortString(stream, FPassWord);
    StreamIO::WriteBool(stream, FAutoConnect);
    StreamIO::WriteBool(stream, FLogged);
    StreamIO::WriteShortString(stream, FDefaultTopic);
    StreamIO::WriteShortString(stream, FDefaultMode);
    StreamIO::WriteBool(stream, FCheckCall);
}

// Reads the channel's keys, numbered c, from the section of server n. The owner's UseUTF8 must be
// loaded already, as it decides the default code page.
void TIRCConnectChannel::LoadFromIni(const TIniFile& ini, int n, int c, const ICredentials& credentials,
                                     TServersFileReport& report)
{
    const TSectionReader section(ini, SectionName(n), report);
    const auto key = [c](const char* suffix) { return ChannelKey(c, suffix); };
    FName = section.String(key("Name"));
    FPassWord = section.Secret(key(kChannelPassSuffix), credentials);
    FAutoConnect = section.Bool(key("AutoConnect"), true);
    FLogged = section.Bool(key("SaveLog"), true);
    FDefaultTopic = section.String(key("DefaultTopic"));
    FDefaultMode = section.String(key("DefaultMode"), "+sn");
    FCheckCall = section.Bool(key("CheckCall"), true);
    FCodepage = section.Integer(key("CodePage"), DefaultCodepage());
    // FCodepage alone cannot tell a default from a choice, so whether the file names a code page
    // is kept separately for CodepageToSave.
    FCodepageSet = section.Exists(key("CodePage"));
    FAutoOP = section.Strings(key("AutoOP.Count"), key("AutoOP"));
}

void TIRCConnectChannel::SaveToIni(TIniFile& ini, int n, int c, ICredentials& credentials, int* keptInClear) const
{
    TSectionWriter section(ini, SectionName(n), keptInClear);
    const auto key = [c](const char* suffix) { return ChannelKey(c, suffix); };
    section.String(key("Name"), FName);
    section.Secret(key(kChannelPassSuffix), FPassWord, credentials);
    section.Bool(key("AutoConnect"), FAutoConnect);
    section.Bool(key("SaveLog"), FLogged);
    section.String(key("DefaultTopic"), FDefaultTopic);
    section.String(key("DefaultMode"), FDefaultMode);
    section.Bool(key("CheckCall"), FCheckCall);
    // The test looks at the file as it is now, so it must come before this key is written.
    if (CodepageToSave(section.Exists(key("CodePage"))))
        section.Integer(key("CodePage"), FCodepage);
    section.Strings(key("AutoOP.Count"), key("AutoOP"), FAutoOP);
}

// A chosen code page is kept for the next start; a learned one is not, nor the default (which follows the
// server's UseUTF8) while the file names none, nor "automatic" unless it replaces an earlier choice.
bool TIRCConnectChannel::CodepageToSave(bool inFile) const
{
    if (CodepageLearned())
        return false;
    // A channel on cpUTF8 whose server has UseUTF8 set gets no entry of its own, unless the file
    // has one already; that one is then brought up to date.
    if (FCodepage > 0)
        return FCodepage != DefaultCodepage() || inFile;
    // Here the code page is zero or less, the "automatic" case. It is written only over an entry
    // that is in the file and was there at loading.
    return FCodepageSet && inFile;
}

// A channel without an owner falls back to cpJIS.
std::int32_t TIRCConnectChannel::DefaultCodepage() const
{
    return FOwner && FOwner->UseUTF8() ? cpUTF8 : cpJIS;
}

// Builds the full address, such as "nick!user@host", and tests it against the channel's own masks
// first, then against those of its server. One match in either list is enough.
bool TIRCConnectChannel::IsAutoOP(const AnsiString& nick, const AnsiString& user, const AnsiString& host) const
{
    const AnsiString address = nick + "!" + user + "@" + host;
    return MatchesAnyMask(address, FAutoOP) || (FOwner && MatchesAnyMask(address, FOwner->AutoOP()));
}

// --- TIRCConnectServer ---

void TIRCConnectServer::AssignPropertiesTo(TSongDataArray* dest) const
{
    // Copies the server's own fields only; the channels it holds are not touched here. A field
    // added to the class must be added here too, or copies will lack it.
    auto* server = dynamic_cast<TIRCConnectServer*>(dest);
    if (!server) {
        TSongDataArray::AssignPropertiesTo(dest);
        return;
    }
    server->FName = FName;
    server->FUserName = FUserName;
    server->FRealName = FRealName;
    server->FPassword = FPassword;
    server->FServers = FServers;
    server->FUseMacros = FUseMacros;
    server->FServer = FServer;
    server->FPort = FPort;
    server->FHandle = FHandle;
    server->FSameNameType = FSameNameType;
    server->FUseUTF8 = FUseUTF8;
    server->FAutoConnect = FAutoConnect;
    server->FOutMessage = FOutMessage;
    server->FHiddenMode = FHiddenMode;
    server->FLoginCommand = FLoginCommand;
    server->FAutoOP = FAutoOP;
    server->FUseTLS = FUseTLS;
    server->FTrustedFingerprint = FTrustedFingerprint;
    server->FClientCertificate = FClientCertificate;
    server->FSaslMechanism = FSaslMechanism;
    server->FSaslAccount = FSaslAccount;
    server->FSaslPassword = FSaslPassword;
    server->FSaslFailDisconnect = FSaslFailDisconnect;
}

// Goes through AddUseMacro for each name, which keeps the list sorted and free of duplicates
// whatever the order of the input. The argument must not be FUseMacros itself, as that is cleared
// first.
void TIRCConnectServer::SetUseMacros(const std::vector<AnsiString>& value)
{
    FUseMacros.clear();
    for (const AnsiString& fileName : value)
        AddUseMacro(fileName);
}

void TIRCConnectServer::AddUseMacro(const AnsiString& fileName)
{
    // FUseMacros is kept sorted by CompareText, so an equal name can only stand at the place found
    // here. If it does, nothing is inserted and the spelling already in the list stays.
    const auto place = std::lower_bound(FUseMacros.begin(), FUseMacros.end(), fileName,
                                        [](const AnsiString& a, const AnsiString& b) { return CompareText(a, b) < 0; });
    if (place == FUseMacros.end() || !SameText(*place, fileName))
        FUseMacros.insert(place, fileName);
}

// Adds macros and channels to what the object already holds, so it is meant for a fresh server, as
// the list's LoadFromIni passes it.
void TIRCConnectServer::LoadFromIni(const TIniFile& ini, int n, const ICredentials& credentials,
                                    TServersFileReport& report)
{
    const TSectionReader section(ini, SectionName(n), report);
    FName = section.String("Name");
    const std::int32_t servers = section.Count("Servers");
    for (int i = 0; i < servers; ++i) {
        if (!section.Holds(Indexed("Server", i)))
            continue;
        // An address in the list gets port 0 when its own is absent or out of range, unlike the
        // main port below, which falls back to kDefaultPort.
        const auto port = static_cast<std::uint16_t>(section.Integer(Indexed("Port", i), 0, 0, 65535));
        AddServer(section.String(Indexed("Server", i)), port);
    }
    FServer = section.String("Server");
    FPort = static_cast<std::uint16_t>(section.Integer("Port", kDefaultPort, 0, 65535));
    FPassword = section.Secret(kPasswordKey, credentials);
    FUserName = section.String("UserName");
    FHandle = section.String("Handle");
    FRealName = section.String("RealName");
    // The limits keep the cast inside 0 to 3; another number in the file becomes 0.
    FSameNameType = static_cast<TSameNameType>(section.Integer("SameNameType", 0, 0, 3));
    FUseUTF8 = section.Bool("UseUTF8", false);
    FAutoConnect = section.Bool("AutoConnect", true);
    FOutMessage = section.String("OutMessage");
    FHiddenMode = section.Bool("HiddenMode", true);
    FLoginCommand = section.String("LoginCommand");
    FUseTLS = section.Bool("UseTLS", false);
    FTrustedFingerprint = section.String("TrustedFingerprint");
    FClientCertificate = section.String("ClientCertificate");
    FSaslMechanism = static_cast<TSaslMechanism>(section.Integer("SaslMechanism", 0, 0, 2));
    FSaslAccount = section.String("SaslAccount");
    FSaslPassword = section.Secret(kSaslPasswordKey, credentials);
    FSaslFailDisconnect = section.Bool("SaslFailDisconnect", false);
    // Channels come after UseUTF8, because each one asks its owner for the default code page while
    // it loads.
    const std::int32_t channels = section.Count("Channels");
    // A channel counts as present when its Name key exists. Its values and password are read under
    // the file's index c, which can differ from its place in the list once an earlier index was
    // left out.
    for (int c = 0; c < channels; ++c)
        if (section.Holds(ChannelKey(c, "Name")))
            Add()->LoadFromIni(ini, n, c, credentials, report);
    // The count and the items share a name: "Macros" holds the number, "Macros<0>" the first
    // entry.
    for (const AnsiString& fileName : section.Strings("Macros", "Macros"))
        AddUseMacro(fileName);
    FAutoOP = section.Strings("AutoOP", "AutoOP");
}

// Uses the keys LoadFromIni reads, so a renamed key has to change in both. The list index n picks
// the section and the store's entries.
void TIRCConnectServer::SaveToIni(TIniFile& ini, int n, ICredentials& credentials, int* keptInClear) const
{
    TSectionWriter section(ini, SectionName(n), keptInClear);
    section.String("Name", FName);
    section.Secret(kPasswordKey, FPassword, credentials);
    section.Integer("Servers", static_cast<std::int32_t>(FServers.size()));
    for (std::size_t i = 0; i < FServers.size(); ++i) {
        section.String(Indexed("Server", static_cast<int>(i)), FServers[i].Host);
        section.Integer(Indexed("Port", static_cast<int>(i)), FServers[i].Port);
    }
    section.String("Server", FServer);
    section.Integer("Port", FPort);
    section.String("UserName", FUserName);
    section.String("Handle", FHandle);
    section.String("RealName", FRealName);
    section.Integer("SameNameType", static_cast<std::int32_t>(FSameNameType));
    section.Bool("UseUTF8", FUseUTF8);
    section.Bool("AutoConnect", FAutoConnect);
    section.String("OutMessage", FOutMessage);
    section.Bool("HiddenMode", FHiddenMode);
    section.String("LoginCommand", FLoginCommand);
    // True is written as 1 and false removes the key, which reads back as false because that is
    // the default in LoadFromIni.
    section.OptionalInteger("UseTLS", FUseTLS ? 1 : 0);
    section.OptionalString("TrustedFingerprint", FTrustedFingerprint);
    section.OptionalString("ClientCertificate", FClientCertificate);
    section.OptionalInteger("SaslMechanism", static_cast<std::int32_t>(FSaslMechanism));
    section.OptionalString("SaslAccount", FSaslAccount);
    section.Secret(kSaslPasswordKey, FSaslPassword, credentials);
    section.OptionalInteger("SaslFailDisconnect", FSaslFailDisconnect ? 1 : 0);
    // Channels are numbered anew from 0 by their place in the list, so gaps left by skipped
    // entries close with the next save.
    section.Integer("Channels", Count());
    for (int c = 0; c < Count(); ++c)
        Items(c)->SaveToIni(ini, n, c, credentials, keptInClear);
    section.Strings("Macros", "Macros", FUseMacros);
    section.Strings("AutoOP", "AutoOP", FAutoOP);
}

TIRCConnectChannel* TIRCConnectServer::FindChannel(const AnsiString& channelName) const
{
    const int index = IndexOfChannel(channelName);
    return index < 0 ? nullptr : Items(index);
}

// Returns the first match, or -1 when there is none; FindChannel turns that into null.
int TIRCConnectServer::IndexOfChannel(const AnsiString& channelName) const
{
    for (int i = 0; i < Count(); ++i)
        if (SameAsciiText(Items(i)->Name(), channelName))
            return i;
    return -1;
}

// An index outside the list gives an empty address, so callers need not check the range first.
TServerAddress TIRCConnectServer::GetServer(int index) const
{
    if (index < 0 || index >= static_cast<int>(FServers.size()))
        return {};
    return FServers[static_cast<std::size_t>(index)];
}

// Looks for this very object, not for an equal name. The result is the number its section gets on
// saving, or -1 when it has no owner or is not in the owner's list.
int TIRCConnectServer::Index() const
{
    if (!FOwner)
        return -1;
    for (int i = 0; i < FOwner->Count(); ++i)
        if (FOwner->Items(i) == this)
            return i;
    return -1;
}

// --- TIRCConnectServerList ---

TServersFileReport TIRCConnectServerList::LoadFromIni(const std::string& fileName, const ICredentials& credentials)
{
    // Cleared before anything is read, so a damaged file leaves an empty list and not the earlier
    // one.
    Clear();
    TServersFileReport report;
    const TIniFile ini(fileName);
    const TSectionReader list(ini, "Servers", report);
    // A file without Count is simply an empty list. Where Count exists the fallback is -1, so
    // falling back to it is treated as damage.
    const std::int32_t count = list.Exists("Count") ? list.Integer("Count", -1) : 0;
    report.Damaged = ini.Damaged() || count < 0 || count > kMaxCount;
    if (report.Damaged)
        return report;
    // Names are compared with CompareText, so two that it holds to be equal clash even when their
    // bytes differ.
    const auto lessText = [](const AnsiString& a, const AnsiString& b) { return CompareText(a, b) < 0; };
    std::set<AnsiString, decltype(lessText)> taken(lessText);
    for (int n = 0; n < count; ++n) {
        // A missing section is skipped and reported, but later ones are still read under their own
        // numbers.
        if (!ini.SectionExists(Widen(SectionName(n)))) {
            report.CountsCut = true;
            continue;
        }
        TIRCConnectServer* server = Add();
        server->LoadFromIni(ini, n, credentials, report);
        const AnsiString base = server->Name();
        // The number is added to the original name each time: three servers called "A" become "A",
        // "A1" and "A2", not "A12". The loop ends at the first name not yet taken.
        for (int number = 1; taken.contains(server->Name()); ++number)
            server->SetName(base + std::to_string(number));
        taken.insert(server->Name());
    }
    return report;
}

bool TIRCConnectServerList::SaveToIni(const std::string& fileName, ICredentials& credentials, std::string* error,
                                      int* keptInClear) const
{
    // Opens the existing file, so keys that are not written below stay in it, and the writers can
    // see clear-text passwords and code pages it already holds.
    TIniFile ini(fileName);
    TSectionWriter(ini, "Servers").Integer("Count", Count());
    for (int n = 0; n < Count(); ++n)
        Items(n)->SaveToIni(ini, n, credentials, keptInClear);
    // Runs after the servers are written and before UpdateFile, so new values and removed
    // passwords reach the file in the same update.
    ForgetStalePasswords(ini, *this, credentials);
    const bool written = ini.UpdateFile();
    if (error)
        *error = ini.LastError();
    return written;
}

// Compares names exactly, unlike the duplicate check in LoadFromIni; -1 means no such name.
int TIRCConnectServerList::IndexOfName(const AnsiString& name) const
{
    for (int i = 0; i < Count(); ++i)
        if (Items(i)->Name() == name)
            return i;
    return -1;
}

void LoadServersAtStart(TIRCConnectServerList& list, const std::string& fileName, ICredentials& credentials)
{
    const TServersFileReport report = list.LoadFromIni(fileName, credentials);
    // Returns before the save further down, so the damaged file is not overwritten here with an
    // empty list.
    if (report.Damaged) {
        ReportBrokenFile(fileName);
        return;
    }
    if (report.CountsCut)
        AddStartNotice(u"Servers.ini に書かれた件数が実際の内容より多かったため、書かれている分だけを読みました。");
    // The file is written at start only when there are clear-text passwords to move; otherwise
    // loading leaves it alone.
    if (report.ClearTextPasswords == 0)
        return;
    int keptInClear = 0;
    // Saving is what moves the passwords: Secret hands each one to the store and deletes its
    // clear-text key. The counter then tells how many the store did not take, and one notice
    // covers them all.
    list.SaveToIni(fileName, credentials, nullptr, &keptInClear);
    if (keptInClear > 0)
        AddStartNotice(u"Servers.ini には古い形式のパスワードが暗号化されずに書かれています。パスワードを保存する"
                       u"キーリングが使えるようになるまで、そのまま残します。");
}

} // namespace ombrel
