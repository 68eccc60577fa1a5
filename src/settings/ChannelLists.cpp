/*
 * Turns a channel-list file into a TChannelFile and drives the offering of such files at a start.
 * ReadChannelFile puts a file's channel names through SafeChannelName before they are encoded.
 * ScanChannelLists collects the candidates first, hands each to the caller's callback and adds the
 * handled ones to the skip list by base name. That list is loaded and stored by the two functions
 * at the end, so the caller reads it before a scan and writes it after.
 */
#include "settings/ChannelLists.h"

#include "settings/FileFind.h"
#include "settings/IniFile.h"
#include "text/CodePages.h"
#include "text/TextHelpers.h"

#include <algorithm>
#include <filesystem>

namespace ombrel {
namespace {

int PortOrDefault(std::int32_t port)
{
    return port >= 1 && port <= 65535 ? port : 6667;
}

// A count read from a file, never more than the keys its list section holds, so a huge count costs nothing.
std::int32_t BoundedCount(const TIniFile& ini, std::u16string_view section, std::u16string_view key,
                          std::u16string_view listSection)
{
    // For Channels the keys counted include Count itself, so the bound is loose: Count=1000000 in
    // a section of 5 keys gives 5. A negative count passes through, and the callers' loops then do
    // not run.
    const auto keys = static_cast<std::int32_t>(ini.ReadSection(listSection).size());
    return std::min(ini.ReadInteger(section, key, 0), keys);
}

std::vector<TSetupChannel> ReadChannels(const TIniFile& ini)
{
    const std::int32_t count = BoundedCount(ini, u"Channels", u"Count", u"Channels");
    std::vector<TSetupChannel> channels;
    for (std::int32_t i = 1; i <= count; ++i) {
        // Entries are numbered from 1 here, unlike ChList, which starts at 0. A missing or refused
        // name is passed over and the loop goes on, so a gap does not hide the channels after it.
        const WideString number = Utf8ToWide(std::to_string(i));
        if (const auto name = SafeChannelName(ini.ReadString(u"Channels", u"Name." + number, u"")))
            channels.push_back(
                {EncodePlatform(*name, cpHostDefault), ini.ReadBool(u"Channels", u"AutoConnect." + number, true)});
    }
    return channels;
}

bool Remembered(const std::vector<WideString>* skipList, const WideString& baseName)
{
    return skipList && IndexOfText(baseName, *skipList) >= 0;
}

} // namespace

std::optional<TChannelFile> ReadChannelFile(const std::string& fileName)
{
    // With an error code the test answers false instead of throwing when the path cannot be
    // examined.
    std::error_code error;
    if (!std::filesystem::is_regular_file(fileName, error))
        return std::nullopt;
    const TIniFile ini(fileName);
    TChannelFile file;
    file.DestName = ini.ReadString(u"Dest", u"Name", u"");
    file.Server = EncodePlatform(Trim(ini.ReadString(u"Dest", u"Server", u"")), cpHostDefault);
    file.Port = PortOrDefault(ini.ReadInteger(u"Dest", u"Port", 6667));
    file.UseUTF8 = ini.ReadBool(u"Dest", u"UseUTF8", false);
    file.Channels = ReadChannels(ini);
    if (const auto channel = SafeChannelName(ini.ReadString(u"Start", u"Channel", u"")))
        file.MessageCh = EncodePlatform(*channel, cpHostDefault);
    file.Messages = EncodePlatform(ini.ReadString(u"Start", u"Message", u""), cpHostDefault);
    return file;
}

WideString ChannelListBaseName(const std::string& fileName)
{
    // Without a "/" rfind gives npos, and npos + 1 is 0, so the whole name is kept:
    // "/a/home.ochannel" and "home.ochannel" both give "home".
    const std::string name = fileName.substr(fileName.rfind('/') + 1);
    return Utf8ToWide(name.substr(0, name.rfind('.')));
}

std::vector<std::string> FindChannelLists(const std::string& folder, const std::vector<WideString>* skipList)
{
    std::vector<std::string> files;
    for (TFileFind find(folder + "*.ochannel", faFiles); find.Found(); find.FindNext())
        if (!Remembered(skipList, ChannelListBaseName(find.Name())))
            files.push_back(find.FullName());
    return files;
}

bool ScanChannelLists(const std::string& folder, std::vector<WideString>* skipList,
                      const std::function<bool(const std::string& fileName)>& offer,
                      const std::function<bool()>& serversSaved)
{
    const std::vector<std::string> files = FindChannelLists(folder, skipList);
    for (const std::string& file : files) {
        const bool confirmed = offer(file);
        // A confirmed file is remembered without asking serversSaved, and without a skip list the
        // question is not asked at all.
        if (skipList && (confirmed || serversSaved()))
            skipList->push_back(ChannelListBaseName(file));
    }
    return !files.empty();
}

std::vector<WideString> ReadChannelListSkipList(const TIniFile& settings)
{
    std::vector<WideString> names;
    const std::int32_t count = BoundedCount(settings, u"Main", u"ChannelLists", u"ChList");
    for (std::int32_t i = 0; i < count; ++i)
        names.push_back(settings.ReadString(u"ChList", Utf8ToWide(std::to_string(i)), u""));
    return names;
}

void WriteChannelListSkipList(TIniFile& settings, const std::vector<WideString>& skipList)
{
    // A shorter list leaves higher-numbered entries of an earlier one in ChList; this count keeps
    // the reader from taking them up again.
    settings.WriteInteger(u"Main", u"ChannelLists", static_cast<std::int32_t>(skipList.size()));
    for (std::size_t i = 0; i < skipList.size(); ++i)
        settings.WriteString(u"ChList", Utf8ToWide(std::to_string(i)), skipList[i]);
}

} // namespace ombrel
