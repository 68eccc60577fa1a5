// The macro module: the macro folder, the pause switch, and running a server's macro files on a line.
#include "macros/MTarvoMacro.h"
#include "macros/MacroEvaluation.h"
#include "settings/DataFolders.h"
#include "text/CodePages.h"

#include <sys/stat.h>

namespace ombrel {
namespace {

// File systems stamp modifications with a coarse clock, so a file changed within this window of the
// stamp could change again without its stamp moving; such a file is read afresh every time.
constexpr std::chrono::seconds StampResolutionMargin{2};

std::chrono::system_clock::time_point StampTime(const timespec& stamp)
{
    return std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
        std::chrono::seconds(stamp.tv_sec) + std::chrono::nanoseconds(stamp.tv_nsec)));
}

} // namespace

struct TTarvoMacroModule::TCachedFile {
    struct stat Info {};
    bool Reusable = false;
    TTarvoMacros Macros;

    bool Describes(const struct stat& info) const
    {
        return Reusable && info.st_dev == Info.st_dev && info.st_ino == Info.st_ino && info.st_size == Info.st_size &&
               info.st_mtim.tv_sec == Info.st_mtim.tv_sec && info.st_mtim.tv_nsec == Info.st_mtim.tv_nsec;
    }
};

TTarvoMacroModule::TTarvoMacroModule() = default;
TTarvoMacroModule::~TTarvoMacroModule() = default;

std::string TTarvoMacroModule::MacroDir() const
{
    return FMacroDir.empty() ? GetMacroFolder() : FMacroDir;
}

void TTarvoMacroModule::SetMacroDir(const std::string& dir)
{
    FMacroDir = dir;
    if (!FMacroDir.empty() && FMacroDir.back() != '/')
        FMacroDir += '/';
}

// The macro file at Path as it is now on disk, or null when it is missing or unreadable.
TTarvoMacros* TTarvoMacroModule::LoadMacroFile(const std::string& path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        FCache.erase(path);
        return nullptr;
    }
    std::unique_ptr<TCachedFile>& cached = FCache[path];
    if (cached && cached->Describes(info))
        return &cached->Macros;
    auto fresh = std::make_unique<TCachedFile>();
    try {
        fresh->Macros.LoadFromFile(path);
    } catch (const EFileError&) {
        FCache.erase(path);
        return nullptr;
    }
    fresh->Info = info;
    fresh->Reusable = StampTime(info.st_mtim) < std::chrono::system_clock::now() - StampResolutionMargin;
    cached = std::move(fresh);
    return &cached->Macros;
}

WideString TTarvoMacroModule::ExecuteMacros(const std::vector<AnsiString>& useMacros, std::u16string_view kind,
                                            std::u16string_view channel, std::u16string_view nick,
                                            std::u16string_view myNick, std::u16string_view text)
{
    if (!EffectMacro || useMacros.empty())
        return {};
    // Without the folder no macro file is found, so nothing runs.
    const std::string folder = MacroDir();
    WideString result;
    for (const AnsiString& name : useMacros) {
        TTarvoMacros* macros = LoadMacroFile(folder + WideToUtf8(DecodePlatform(name, cpHostDefault)) + ".tmf");
        if (!macros)
            continue;
        macros->SetMacroDir(folder);
        macros->UserNickName = WideString(myNick);
        macros->Now = Now;
        macroeval::AppendPiece(result, macroeval::TrimBlanks(macros->Execute(kind, channel, nick, myNick, text)));
    }
    return result;
}

} // namespace ombrel
