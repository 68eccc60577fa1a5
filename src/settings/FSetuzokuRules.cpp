/*
 * Holds the rules of the connection setup wizard apart from its window: which nicks, setting names
 * and channels are accepted, which saved servers match a chosen host, and which page follows or
 * precedes another. The functions keep no state; the caller passes in the server list, groups,
 * flow flags and entries. LoadServerGroups supplies the groups that FindServerGroup and
 * MatchingSettings search. Channels are gathered with AddSetupChannel and end up in a server
 * through SyncChannels.
 */
#include "settings/FSetuzokuRules.h"

#include "platform/FileBytes.h"
#include "settings/CConnect.h"
#include "settings/FileFind.h"
#include "text/CodePages.h"
#include "text/TextHelpers.h"

#include <algorithm>

namespace ombrel {
namespace {

bool IsAsciiLetter(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}
bool IsDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

bool IsNickChar(char16_t c)
{
    return IsAsciiLetter(c) || IsDigit(c) || std::u16string_view(u"`_^-").find(c) != std::u16string_view::npos;
}

// Compares exactly, so names differing only in case count as different here.
bool NameTaken(const TIRCConnectServerList& source, const AnsiString& name)
{
    return source.IndexOfName(name) >= 0;
}

WideString BaseName(const std::string& fileName)
{
    return Utf8ToWide(fileName.substr(0, fileName.rfind('.')));
}

// A file that cannot be read gives an empty list, so its group still exists but matches no host.
std::vector<AnsiString> ReadHosts(const std::string& path)
{
    std::vector<AnsiString> hosts;
    const std::string bytes = ReadFileBytes(path).value_or("");
    for (const std::string_view line : SplitAtLineFeeds(bytes))
        if (AnsiString host = TrimFullWidth(line); !host.empty())
            hosts.push_back(host);
    return hosts;
}

bool GroupHolds(const TServerGroup& group, const AnsiString& host)
{
    return std::any_of(group.Hosts.begin(), group.Hosts.end(),
                       [&](const AnsiString& known) { return SameText(known, host); });
}

} // namespace

bool IsValidNick(std::u16string_view nick)
{
    // The empty test must come first, since nick[0] is read after it. 1 to 15 characters are
    // allowed.
    if (nick.empty() || nick.size() > 15 || IsDigit(nick[0]) || nick[0] == u'-')
        return false;
    return std::all_of(nick.begin(), nick.end(), IsNickChar);
}

WideString NickProblem(std::u16string_view nick)
{
    // An empty nick gets no message although it is not valid; SetupNextEnabled is what holds the
    // user back then.
    if (nick.empty() || IsValidNick(nick))
        return {};
    if (!std::all_of(nick.begin(), nick.end(), IsNickChar))
        return u"ニックネームに使えるのは半角の英字・数字と「`_^-」だけです。全角文字は使えません。";
    if (nick.size() > 15)
        return u"ニックネームは15文字以内にしてください。";
    // Characters and length have passed by now, so the first character is the one reason left. A
    // new rule in IsValidNick needs its own message before this line.
    return u"ニックネームの先頭に数字や「-」は使えません。";
}

WideString NineCharNick(std::u16string_view nick)
{
    return WideString(nick.substr(0, 9));
}

WideString WithChannelPrefix(const WideString& name)
{
    return IsChannelName(name) ? name : u"#" + name;
}

// Tries base_1, base_2 and so on, and ends only when Taken answers false.
AnsiString NumberedName(const AnsiString& base, const std::function<bool(const AnsiString&)>& taken)
{
    for (int n = 1;; ++n)
        if (AnsiString name = base + "_" + std::to_string(n); !taken(name))
            return name;
}

AnsiString NewSettingName(const TIRCConnectServerList& source, const AnsiString& typed, const AnsiString& group)
{
    // A typed name can only be taken when its page was skipped (the recommended path keeps the group
    // name a channel file put there); numbering it keeps names unique.
    const AnsiString base = typed.empty() ? group : typed;
    if (!NameTaken(source, base))
        return base;
    // With "Home" and "Home_1" held, a new "Home" becomes "Home_2".
    return NumberedName(base, [&](const AnsiString& name) { return NameTaken(source, name); });
}

WideString SettingNameStatus(const TIRCConnectServerList& source, const AnsiString& name)
{
    if (name.empty())
        return u"設定名が空欄です";
    // An empty text means the name can be used; SetupNextEnabled relies on that.
    return NameTaken(source, name) ? WideString(u"名前が重複しています。") : WideString();
}

std::vector<TServerGroup> LoadServerGroups(const std::string& folder)
{
    std::vector<TServerGroup> groups;
    for (TFileFind find(folder + "*.txt", faFiles); find.Found(); find.FindNext())
        groups.push_back({BaseName(find.Name()), ReadHosts(find.FullName())});
    return groups;
}

int FindServerGroup(const std::vector<TServerGroup>& groups, const AnsiString& host)
{
    // A host listed in several groups belongs to the first of them.
    for (std::size_t i = 0; i < groups.size(); ++i)
        if (GroupHolds(groups[i], host))
            return static_cast<int>(i);
    return -1;
}

std::vector<int> MatchingSettings(const TIRCConnectServerList& source, const AnsiString& host,
                                  const std::vector<TServerGroup>& groups, int group)
{
    // Group may be the -1 of FindServerGroup; then only settings with the very same host match.
    const bool inGroup = group >= 0 && group < static_cast<int>(groups.size());
    std::vector<int> matches;
    for (int i = 0; i < source.Count(); ++i) {
        const AnsiString& server = source.Items(i)->Server();
        // Another server of the same group counts as a match too, so a setting for one host of a
        // network is found when a different host of it was chosen.
        if (SameText(server, host) || (inGroup && GroupHolds(groups[group], server)))
            matches.push_back(i);
    }
    return matches;
}

void AddSetupChannel(std::vector<TSetupChannel>& channels, const WideString& typed)
{
    static constexpr std::pair<std::u16string_view, int> CodePagePrefixes[] = {{u"_JIS", cpJIS}, {u"_UTF8", cpUTF8}};
    std::u16string_view rest = typed;
    int codePage = 0;
    for (const auto& [prefix, prefixCodePage] : CodePagePrefixes) {
        // Something must follow the prefix: "_UTF8#abc" gives "#abc" with cpUTF8, while "_JIS"
        // alone is taken as a channel name.
        if (rest.size() > prefix.size() && SameText(rest.substr(0, prefix.size()), prefix)) {
            rest.remove_prefix(prefix.size());
            codePage = prefixCodePage;
            break;
        }
    }
    if (rest.empty())
        return;
    const AnsiString name = EncodePlatform(WithChannelPrefix(WideString(rest)), cpHostDefault);
    // Compared after the channel prefix is added and the name encoded, in the form the list holds.
    // A channel typed again is dropped, so the code page given first stays.
    const bool held = std::any_of(channels.begin(), channels.end(),
                                  [&](const TSetupChannel& channel) { return SameText(channel.Name, name); });
    if (!held)
        channels.push_back({name, true, codePage});
}

std::optional<WideString> SafeChannelName(const WideString& name)
{
    // Refuses control characters, the space and the comma: in an IRC JOIN a space ends the
    // parameter and a comma starts another channel.
    const bool unsafe = std::any_of(name.begin(), name.end(), [](char16_t c) { return c <= u' ' || c == u','; });
    if (name.empty() || unsafe)
        return std::nullopt;
    return WithChannelPrefix(name);
}

void AddWizardChannel(TIRCConnectServer& server, const TSetupChannel& channel)
{
    // The new channel belongs to the server; the pointer is only used to fill it in.
    TIRCConnectChannel* saved = server.Add();
    saved->SetName(channel.Name);
    saved->SetAutoConnect(channel.AutoConnect);
    saved->SetLogged(true);
    saved->SetDefaultMode("+sn");
    saved->SetCheckCall(true);
    // 0 means no code page was typed. Calling SetCodepage regardless would mark the 0 as set by
    // the user instead of leaving it unknown.
    if (channel.CodePage != 0)
        saved->SetCodepage(channel.CodePage);
}

void SyncChannels(TIRCConnectServer& server, const std::vector<TSetupChannel>& channels)
{
    // Only adds: channels already saved keep their settings, and none is removed. A name that
    // comes twice is added once, as FindChannel sees the one just added.
    for (const TSetupChannel& channel : channels)
        if (!server.FindChannel(channel.Name))
            AddWizardChannel(server, channel);
}

std::optional<TSetupPage> NextSetupPage(TSetupPage page, const TSetupFlow& flow)
{
    using enum TSetupPage;
    // A known destination leads to the recommendation page; without one the server has to be
    // chosen first.
    const TSetupPage afterNames = flow.HasDest ? OsusumeTab : ServerOpt;
    switch (page) {
    case FirstPage:
        return flow.MatchesFound ? AlreadyConnected : SystemNameTab;
    case AlreadyConnected:
        // With a single match there is nothing to choose, so the selection page is passed over.
        return flow.MatchCount == 1 ? ChannelOpt : DoukiChannel;
    case DoukiChannel:
        return ChannelOpt;
    // No case here leads to NameOpt; the caller has to go there itself, and PreviousSetupPage can
    // return to it.
    case NameOpt:
        return OsusumeTab;
    case SystemNameTab:
        return flow.HandleIsNick ? afterNames : NickNameTab;
    case NickNameTab:
        return afterNames;
    case OsusumeTab:
        // Accepting the recommendation ends the setup without the server, channel and setting name
        // pages.
        return flow.Recommended ? EndSetting : ServerOpt;
    case ChannelOpt:
        return flow.CreatingNew ? SetteiNameTab : EndSetting;
    case EndSetting:
        return std::nullopt;
    case ServerOpt:
        return ChannelOpt;
    case SetteiNameTab:
        return EndSetting;
    }
    return std::nullopt;
}

std::optional<TSetupPage> PreviousSetupPage(TSetupPage page, const TSetupFlow& flow)
{
    using enum TSetupPage;
    // The page before the two paths meet depends on how the user came. This reads
    // HandleDiffersFromNick where NextSetupPage reads HandleIsNick, so the caller must fill in
    // both.
    const TSetupPage beforeChoice = flow.MatchesFound            ? NameOpt
                                    : flow.HandleDiffersFromNick ? NickNameTab
                                                                 : SystemNameTab;
    switch (page) {
    case FirstPage:
        return std::nullopt;
    case NameOpt:
        return AlreadyConnected;
    case SystemNameTab:
        return FirstPage;
    case OsusumeTab:
        return beforeChoice;
    case ServerOpt:
        return flow.HasDest ? OsusumeTab : beforeChoice;
    case ChannelOpt:
        // CreatingNew is tested first because a new setting comes through ServerOpt even when
        // matches were found.
        if (flow.CreatingNew)
            return ServerOpt;
        return flow.MatchCount > 1 ? DoukiChannel : AlreadyConnected;
    case EndSetting:
        // Undoes the short way from OsusumeTab, but only while no server is saved; otherwise
        // CreatingNew decides between the setting name and channel pages.
        if (flow.SourceEmpty && flow.Recommended)
            return OsusumeTab;
        return flow.CreatingNew ? SetteiNameTab : ChannelOpt;
    case AlreadyConnected:
        return FirstPage;
    case DoukiChannel:
        return AlreadyConnected;
    case NickNameTab:
        return SystemNameTab;
    case SetteiNameTab:
        return ChannelOpt;
    }
    return std::nullopt;
}

bool SetupNextEnabled(TSetupPage page, const TSetupEntries& entries)
{
    switch (page) {
    case TSetupPage::NameOpt:
        return !entries.FullName.empty() && !entries.FullNick.empty() && IsValidNick(entries.FullNick);
    case TSetupPage::DoukiChannel:
        return entries.TreeNodeSelected;
    case TSetupPage::SystemNameTab:
        return !entries.HandleName.empty();
    case TSetupPage::NickNameTab:
        return IsValidNick(entries.NickName);
    case TSetupPage::ServerOpt:
        return !entries.ServerHost.empty();
    case TSetupPage::SetteiNameTab:
        // The status text is taken as given, so the caller must renew it with SettingNameStatus
        // whenever the name changes.
        return !entries.SettingName.empty() && entries.SettingNameStatus.empty();
    // The remaining pages have no entry that must be filled in, so Next stays enabled.
    default:
        return true;
    }
}

} // namespace ombrel
