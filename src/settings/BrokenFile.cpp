/*
 * Saves a copy of a settings file that could not be read and collects messages for the user.
 * ReportBrokenFile makes the copy and queues a text through AddStartNotice; TakeStartNotices later
 * hands over the queue and empties it.
 */
#include "settings/BrokenFile.h"

#include <filesystem>
#include <system_error>
#include <utility>

namespace ombrel {

namespace {

// The list is created at first use, so a notice can be added whatever the order of static
// initialisation.
std::vector<WideString>& StartNotices()
{
    static std::vector<WideString> notices;
    return notices;
}

std::string Stamp(std::time_t now)
{
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    const std::size_t length = std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
    return std::string(text, length);
}

} // namespace

// Tries the plain name, then "-1" up to "-99", and never overwrites an existing copy.
std::string KeepBrokenCopy(const std::string& fileName, std::time_t now)
{
    const std::string base = fileName + ".broken-" + Stamp(now);
    // A second damaged start within the same second keeps its own copy too.
    for (int number = 0; number < 100; ++number) {
        const std::string copy = number == 0 ? base : base + "-" + std::to_string(number);
        std::error_code error;
        if (std::filesystem::copy_file(fileName, copy, std::filesystem::copy_options::none, error))
            return copy;
        // If the copy failed and the name is still free, the cause was not a name clash, so other
        // names would not help.
        if (!std::filesystem::exists(copy))
            return {};
    }
    return {};
}

void ReportBrokenFile(const std::string& fileName)
{
    const WideString name = Utf8ToWide(std::filesystem::path(fileName).filename().string());
    const std::string copy = KeepBrokenCopy(fileName);
    WideString text = u"設定ファイル「" + name + u"」を読み取れなかったため、初期の設定で始めます。";
    text += copy.empty() ? WideString(u"元のファイルのコピーは作れませんでした。")
                         : u"元のファイルは「" + Utf8ToWide(copy) + u"」に残してあります。";
    AddStartNotice(text);
}

void AddStartNotice(const WideString& text)
{
    StartNotices().push_back(text);
}

std::vector<WideString> TakeStartNotices()
{
    // Leaves an empty list behind, so each notice is handed out once.
    return std::exchange(StartNotices(), {});
}

} // namespace ombrel
