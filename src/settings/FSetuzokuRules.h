#pragma once
// The setup wizard's rules, apart from its widgets: nick validity, the page flow, setting names,
// the shipped server lists, matching settings of the same network and the channels a setting gets.
#include "text/Strings.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ombrel {

class TIRCConnectServer;
class TIRCConnectServerList;

// 1 to 15 characters, each a digit, an ASCII letter or one of "`_^-"; the first neither a digit nor "-".
bool IsValidNick(std::u16string_view nick);
// Why Nick is no nickname, in words for the user; empty when it is one or nothing is typed yet.
WideString NickProblem(std::u16string_view nick);
// The nickname a server with 9-character nicks gets.
WideString NineCharNick(std::u16string_view nick);
// "#" in front unless the text starts with "!", "#", "&" or "+".
WideString WithChannelPrefix(const WideString& name);

// Base + "_" + the smallest number from 1 upward for which Taken is false.
AnsiString NumberedName(const AnsiString& base, const std::function<bool(const AnsiString&)>& taken);
// The name of a new setting: Typed when given and free, else Group when free, else numbered.
AnsiString NewSettingName(const TIRCConnectServerList& source, const AnsiString& typed, const AnsiString& group);
// "設定名が空欄です" for an empty name, "名前が重複しています。" when a setting has exactly that name,
// else empty.
WideString SettingNameStatus(const TIRCConnectServerList& source, const AnsiString& name);

// One Servers/*.txt file: the group's name (the file name without extension) and its hosts in file order.
struct TServerGroup {
    WideString Name;
    std::vector<AnsiString> Hosts;
};
// The groups of Folder in enumeration order; a missing folder gives none.
std::vector<TServerGroup> LoadServerGroups(const std::string& folder);
// The first group holding Host (ignoring case), or -1.
int FindServerGroup(const std::vector<TServerGroup>& groups, const AnsiString& host);
// Indexes of the settings that reach the same network: the same host, or a host of Group (-1: none).
std::vector<int> MatchingSettings(const TIRCConnectServerList& source, const AnsiString& host,
                                  const std::vector<TServerGroup>& groups, int group);

struct TSetupChannel {
    AnsiString Name;
    bool AutoConnect = false;
    int CodePage = 0; // 0: the server's own
};
// Adds a typed channel, prefixed and ticked (the user adds it to join it), unless it is empty or already
// listed ignoring ASCII case. A leading "_JIS" or "_UTF8" (any letter case) gives the channel that code
// page and is no part of its name.
void AddSetupChannel(std::vector<TSetupChannel>& channels, const WideString& typed);
// A channel name taken from a file: prefixed; none when it holds a blank, a comma or a control character,
// any of which would change what the JOIN or PRIVMSG it goes into does.
std::optional<WideString> SafeChannelName(const WideString& name);
// Appends a saved channel made the wizard's way: log, call check and "+sn".
void AddWizardChannel(TIRCConnectServer& server, const TSetupChannel& channel);
// Adds the channels the setting does not hold yet (names ignoring ASCII case).
void SyncChannels(TIRCConnectServer& server, const std::vector<TSetupChannel>& channels);

enum class TSetupPage {
    FirstPage,
    AlreadyConnected,
    DoukiChannel,
    NameOpt,
    SystemNameTab,
    NickNameTab,
    OsusumeTab,
    ServerOpt,
    ChannelOpt,
    SetteiNameTab,
    EndSetting,
};

// What the page flow depends on.
struct TSetupFlow {
    bool HasDest = false;      // a channel file named a destination
    bool MatchesFound = false; // settings of the same network exist
    int MatchCount = 0;
    bool CreatingNew = true; // no setting chosen for synchronising
    bool Recommended = true; // "おすすめ設定を使う"
    bool SourceEmpty = true;
    bool HandleIsNick = false; // the handle name is a valid nickname
    bool HandleDiffersFromNick = false;
};
// The page after / before Page; none means the dialog closes (with OK after the last page, with
// cancel before the first).
std::optional<TSetupPage> NextSetupPage(TSetupPage page, const TSetupFlow& flow);
std::optional<TSetupPage> PreviousSetupPage(TSetupPage page, const TSetupFlow& flow);

// The boxes the next button depends on.
struct TSetupEntries {
    WideString FullName; // NameOpt
    WideString FullNick; // NameOpt
    bool TreeNodeSelected = false;
    WideString HandleName;  // SystemNameTab
    WideString NickName;    // NickNameTab
    WideString ServerHost;  // ServerOpt
    WideString SettingName; // SetteiNameTab
    WideString SettingNameStatus;
};
bool SetupNextEnabled(TSetupPage page, const TSetupEntries& entries);

} // namespace ombrel
