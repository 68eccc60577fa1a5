#pragma once
// Enumerating the entries of one folder that match a file-name pattern ("*" any run, "?" one character,
// "[...]" one of a set, letters compared ignoring case; "*.*" stands for every entry). Entries come in
// name order; "." and ".." are never reported, and hidden entries (leading ".") only when the pattern
// starts with ".".
#include <string>
#include <vector>

namespace ombrel {

enum TFileAttributes : int {
    faFiles = 0x01, // anything that is not a folder
    faFolders = 0x10,
    faAnyFile = faFiles | faFolders,
};

class TFileFind {
public:
    // Pattern is a UTF-8 path; one that ends with "/" names a folder whose every entry is wanted.
    explicit TFileFind(const std::string& pattern, int attributes = faAnyFile);

    bool Found() const { return FFound; }
    // Moves to the next entry; sets and returns Found.
    bool FindNext();

    const std::string& Folder() const { return FFolder; } // the folder part, with its delimiter
    const std::string& Name() const;                      // the current entry's name
    bool IsFolder() const;
    std::string FullName() const { return FFolder + Name(); }

private:
    struct TEntry {
        std::string Name;
        bool IsFolder = false;
    };

    std::string FFolder;
    std::vector<TEntry> FEntries;
    std::size_t FIndex = 0;
    bool FFound = false;
};

} // namespace ombrel
