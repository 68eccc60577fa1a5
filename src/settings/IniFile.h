#pragma once
// INI files (Servers.ini, Settings.ini, Styles.ini, channel-list files): the whole file is read on open
// and kept in memory; sections and keys compare ignoring case; when anything was written, UpdateFile (and
// destruction) rewrites all of it in the host code page, through a temporary file and a rename.
// Reading also accepts UTF-8 (a BOM, or valid UTF-8 with non-ASCII bytes). Keys and values are UTF-16.
#include "text/Strings.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ombrel {

class TIniFile {
public:
    // FileName is a UTF-8 path; a missing or unreadable file reads as empty.
    explicit TIniFile(std::string fileName);
    ~TIniFile(); // updates the file when anything was written; a failure here is swallowed
    TIniFile(const TIniFile&) = delete;
    TIniFile& operator=(const TIniFile&) = delete;

    const std::string& FileName() const { return FFileName; }

    WideString ReadString(std::u16string_view section, std::u16string_view key,
                          std::u16string_view defaultValue) const;
    std::int32_t ReadInteger(std::u16string_view section, std::u16string_view key,
                             std::int32_t defaultValue) const;
    bool ReadBool(std::u16string_view section, std::u16string_view key, bool defaultValue) const;

    void WriteString(std::u16string_view section, std::u16string_view key, std::u16string_view value);
    void WriteInteger(std::u16string_view section, std::u16string_view key, std::int32_t value);
    void WriteBool(std::u16string_view section, std::u16string_view key, bool value);

    bool SectionExists(std::u16string_view section) const;
    bool ValueExists(std::u16string_view section, std::u16string_view key) const;
    std::vector<WideString> ReadSections() const;
    std::vector<WideString> ReadSection(std::u16string_view section) const; // the keys, in file order
    void EraseSection(std::u16string_view section);
    void DeleteKey(std::u16string_view section, std::u16string_view key);

    // Writes the file when anything changed. Returns false (and keeps the old file intact) when the file
    // cannot be written; LastError() then says why.
    bool UpdateFile();
    const std::string& LastError() const { return FLastError; }

private:
    struct TEntry {
        WideString Key;
        WideString Value;
    };
    struct TSection {
        WideString Name;
        std::vector<TEntry> Entries;
    };

    void Load();
    const TSection* FindSection(std::u16string_view name) const;
    TSection& SectionFor(std::u16string_view name);

    std::string FFileName;
    std::vector<TSection> FSections;
    bool FModified = false;
    std::string FLastError;
};

} // namespace ombrel
