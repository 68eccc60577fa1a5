/*
 * The constructor does all the reading: it splits the pattern at its last "/", scans the folder
 * once and keeps the matching entries. FindNext and the accessors only walk that list, so a later
 * change on disk is not noticed.
 */
#include "settings/FileFind.h"

#include "settings/DataFolders.h"

#include <algorithm>
#include <dirent.h>
#include <fnmatch.h>
#include <memory>

namespace ombrel {
namespace {

const std::string kNoName;

bool Wanted(bool isFolder, int attributes)
{
    return (attributes & (isFolder ? faFolders : faFiles)) != 0;
}

} // namespace

TFileFind::TFileFind(const std::string& pattern, int attributes)
{
    const auto slash = pattern.rfind('/');
    FFolder = slash == std::string::npos ? std::string() : pattern.substr(0, slash + 1);
    std::string namePattern = pattern.substr(FFolder.size());
    if (namePattern.empty() || namePattern == "*.*")
        namePattern = "*";

    const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(FFolder.empty() ? "." : FFolder.c_str()), ::closedir);
    // A folder that cannot be opened looks like one without matches: FFound stays false.
    if (!dir)
        return;
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string name = entry->d_name;
        if (name == "." || name == ".." ||
            ::fnmatch(namePattern.c_str(), name.c_str(), FNM_CASEFOLD | FNM_PERIOD | FNM_NOESCAPE) != 0)
            continue;
        const bool isFolder = DirectoryExists(FFolder + name);
        if (Wanted(isFolder, attributes))
            FEntries.push_back({name, isFolder});
    }
    // readdir promises no order, so the entries are sorted by their bytes.
    std::sort(FEntries.begin(), FEntries.end(), [](const TEntry& a, const TEntry& b) { return a.Name < b.Name; });
    FFound = !FEntries.empty();
}

bool TFileFind::FindNext()
{
    // Past the end the index stays put, so further calls keep returning false.
    if (FFound)
        ++FIndex;
    FFound = FIndex < FEntries.size();
    return FFound;
}

const std::string& TFileFind::Name() const
{
    return FFound ? FEntries[FIndex].Name : kNoName;
}

bool TFileFind::IsFolder() const
{
    return FFound && FEntries[FIndex].IsFolder;
}

} // namespace ombrel
