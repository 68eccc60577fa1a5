// Finding the data files and libraries of the macro functions, and drawing lines from data files.
#include "macros/MacroEvaluation.h"
#include "macros/MacroFileIO.h"
#include "platform/FileBytes.h"
#include "settings/AtomicFile.h"
#include "settings/DataFolders.h"
#include "text/CodePages.h"

#include <cstdio>
#include <fcntl.h>
#include <random>

namespace ombrel::macroeval {
namespace {

constexpr std::string_view Utf8Bom = "\xEF\xBB\xBF";
constexpr std::u16string_view FolderDelimitersAndNul(u"/\\\0", 3);

// Fails when To exists, so a file of the same name already in "Files/" is never replaced.
bool MoveWithoutReplacing(const std::string& from, const std::string& to)
{
    return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0;
}

// A data file as lines of its own bytes, so that removing one line leaves the others exactly as written.
struct TDataFile {
    bool HasBom = false;
    bool Utf8 = false;
    std::string_view LineBreak = "\r\n";
    std::vector<std::string_view> Lines;

    explicit TDataFile(std::string_view bytes)
    {
        HasBom = bytes.starts_with(Utf8Bom);
        if (HasBom)
            bytes.remove_prefix(Utf8Bom.size());
        // Data files written on this platform are usually UTF-8; older ones are in the host code page.
        Utf8 = HasBom || DetectCodePage(bytes) == cpUTF8;
        if (bytes.find("\r\n") == std::string_view::npos && bytes.find('\n') != std::string_view::npos)
            LineBreak = "\n";
        Lines = macrofile::SplitLines(bytes);
    }

    WideString Decode(std::string_view line) const
    {
        return Utf8 ? Utf8ToWide(line) : DecodePlatform(line, cpHostDefault);
    }

    std::string BytesWithout(std::size_t removed) const
    {
        std::string bytes = HasBom ? std::string(Utf8Bom) : std::string();
        for (std::size_t i = 0; i < Lines.size(); ++i)
            if (i != removed)
                bytes.append(Lines[i]).append(LineBreak);
        return bytes;
    }
};

} // namespace

bool IsPlainFileName(std::u16string_view name)
{
    const bool drive = name.size() >= 2 && name[1] == u':';
    return !name.empty() && !drive && name.find_first_of(FolderDelimitersAndNul) == std::u16string_view::npos &&
           name.find(u"..") == std::u16string_view::npos;
}

std::optional<std::string> LookupFile(const std::string& macroDir, const std::string& name, TLookupScope scope)
{
    const std::string direct = macroDir + name;
    const std::string moved = macroDir + "Files/" + name;
    if (FileExists(direct)) {
        ForceDirectories(macroDir + "Files/");
        if (MoveWithoutReplacing(direct, moved) || FileExists(moved))
            return moved;
        return direct;
    }
    for (const std::string& path : {moved, macroDir + "File/" + name})
        if (FileExists(path))
            return path;
    if (scope == TLookupScope::MacroFolderOrAsWritten && FileExists(name))
        return name;
    return std::nullopt;
}

WideString TakeRandomLine(const std::string& path, TLineUse use, std::uint32_t seed)
{
    const std::optional<std::string> bytes = ReadFileBytes(path);
    if (!bytes)
        return {};
    const TDataFile file(*bytes);
    if (file.Lines.empty())
        return {};
    std::mt19937 generator(seed);
    const std::size_t chosen = generator() % file.Lines.size();
    // A data file that cannot be rewritten keeps the line; it is used all the same.
    std::string error;
    if (use == TLineUse::Remove)
        WriteFileAtomically(path, file.BytesWithout(chosen), error);
    return file.Decode(file.Lines[chosen]);
}

} // namespace ombrel::macroeval
