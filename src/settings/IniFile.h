#pragma once
// INI files (Servers.ini, Settings.ini, Styles.ini, channel-list files): the whole file is read on open
// and kept in memory; sections and keys compare ignoring case; when anything was written, UpdateFile (and
// destruction) rewrites all of it in the host code page, through a temporary file and a rename.
// Reading also accepts UTF-8 (a BOM, or valid UTF-8 with non-ASCII bytes) and UTF-16 with a BOM. Keys and
// values are UTF-16, and both are indexed, so reading and writing a whole file takes linear time.
//
// A file is written in the host code page unless some text would not survive that: then it is written
// as UTF-8 with a BOM, so nothing is lost (and the reader takes it back). A value is stored on one line:
// a line break inside a value ends it on disk, so no value can add keys or sections to the file.
#include "text/Strings.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <unordered_map>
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
    // The file has text but is no INI file: it holds a NUL character, or text without any section
    // header. Its content is then not used: the file reads as empty.
    bool Damaged() const { return FDamaged; }

    // Values that are missing or do not convert read as the default.
    WideString ReadString(std::u16string_view section, std::u16string_view key, std::u16string_view defaultValue) const;
    std::int32_t ReadInteger(std::u16string_view section, std::u16string_view key, std::int32_t defaultValue) const;
    bool ReadBool(std::u16string_view section, std::u16string_view key, bool defaultValue) const;
    // Dates are in the user's short date format (LC_TIME's date format); a date in the form
    // yyyy/mm/dd, as older files hold it, is also accepted.
    std::chrono::year_month_day ReadDate(std::u16string_view section, std::u16string_view key,
                                         std::chrono::year_month_day defaultValue) const;

    void WriteString(std::u16string_view section, std::u16string_view key, std::u16string_view value);
    void WriteInteger(std::u16string_view section, std::u16string_view key, std::int32_t value);
    void WriteBool(std::u16string_view section, std::u16string_view key, bool value);
    void WriteDate(std::u16string_view section, std::u16string_view key, std::chrono::year_month_day value);

    bool SectionExists(std::u16string_view section) const;
    bool ValueExists(std::u16string_view section, std::u16string_view key) const;
    std::vector<WideString> ReadSections() const;
    std::vector<WideString> ReadSection(std::u16string_view section) const; // the keys, in file order
    void EraseSection(std::u16string_view section);
    void DeleteKey(std::u16string_view section, std::u16string_view key);

    // Writes the file when anything changed. Returns false (and keeps the old file intact) when the file
    // cannot be written; LastError() then says why, and a later call tries again.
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
        std::unordered_map<WideString, std::size_t> Index; // folded key -> place in Entries
        const TEntry* Find(std::u16string_view key) const;
        void Reindex();
    };

    void Load();
    bool Parse(std::u16string_view text);
    WideString Compose() const;
    const TSection* FindSection(std::u16string_view name) const;
    TSection* FindSection(std::u16string_view name);
    TSection& SectionFor(std::u16string_view name);
    const TEntry* FindEntry(std::u16string_view section, std::u16string_view key) const;

    std::string FFileName;
    std::vector<TSection> FSections;
    std::unordered_map<WideString, std::size_t> FSectionIndex; // folded name -> place in FSections
    bool FModified = false;
    bool FDamaged = false;
    std::string FLastError;
};

} // namespace ombrel
