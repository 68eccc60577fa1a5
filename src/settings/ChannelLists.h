#pragma once
// Channel-list files (*.ochannel): reading one, and offering the files of a folder that were not handled
// at an earlier start. The files come from outside: names that would change the commands they go into
// are dropped.
#include "settings/FSetuzokuRules.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ombrel {

class TIniFile;

struct TChannelFile {
    WideString DestName;
    AnsiString Server;
    int Port = 6667;
    bool UseUTF8 = false;
    std::vector<TSetupChannel> Channels;
    AnsiString MessageCh; // empty when the file names no usable channel
    AnsiString Messages;
};

// None when the file does not exist.
std::optional<TChannelFile> ReadChannelFile(const std::string& fileName);

// The file name without folder and extension, as remembered in Settings.ini.
WideString ChannelListBaseName(const std::string& fileName);
// The *.ochannel files of Folder in name order, without those SkipList holds (ignoring case).
std::vector<std::string> FindChannelLists(const std::string& folder, const std::vector<WideString>* skipList);

// Offers every file FindChannelLists gives: Offer loads it into the wizard and runs it, answering whether
// the user confirmed. A file is remembered in SkipList when it was confirmed or ServersSaved says a
// server exists afterwards, so a file cancelled before any server exists comes back at the next start.
// True when any file was offered.
bool ScanChannelLists(const std::string& folder, std::vector<WideString>* skipList,
                      const std::function<bool(const std::string& fileName)>& offer,
                      const std::function<bool()>& serversSaved);

// Main/ChannelLists and the ChList entries of Settings.ini.
std::vector<WideString> ReadChannelListSkipList(const TIniFile& settings);
void WriteChannelListSkipList(TIniFile& settings, const std::vector<WideString>& skipList);

} // namespace ombrel
