/*
 * The whole file is decoded and parsed once into a list of sections, each with a list of entries;
 * reads and writes then work on that memory alone. Beside each list an index maps folded names to
 * positions, so order and spelling survive while lookups go by the folded form, and whatever moves
 * an element must rebuild the index. Changes only set FModified. UpdateFile, also called by the
 * destructor, composes the text anew, encodes it and replaces the file, so comments and blank
 * lines that were read do not come back.
 */
#include "settings/IniFile.h"

#include "platform/FileBytes.h"
#include "settings/AtomicFile.h"
#include "text/CodePages.h"
#include "text/TextHelpers.h"

#include <algorithm>
#include <charconv>
#include <clocale>
#include <ctime>
#include <langinfo.h>
#include <locale.h>
#include <utility>

namespace ombrel {
namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeBom = "\xFF\xFE";
constexpr std::string_view kUtf16BeBom = "\xFE\xFF";
constexpr std::u16string_view kLineBreak = u"\r\n";

bool HasNonAscii(std::string_view bytes)
{
    return std::any_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

// Invalid UTF-8 decodes to U+FFFD, which encodes back to other bytes.
bool IsValidUtf8(std::string_view bytes)
{
    return WideToUtf8(Utf8ToWide(bytes)) == bytes;
}

bool IsHighSurrogate(char16_t c)
{
    return c >= 0xD800 && c <= 0xDBFF;
}

bool IsLowSurrogate(char16_t c)
{
    return c >= 0xDC00 && c <= 0xDFFF;
}

// A surrogate without its partner becomes U+FFFD, as an invalid UTF-8 sequence does, so that whatever is
// read can be written back.
WideString DecodeUtf16(std::string_view bytes, bool bigEndian)
{
    WideString text;
    text.reserve(bytes.size() / 2);
    // The bytes 41 30 give U+3041 in little-endian order and U+4130 in big-endian order. An odd
    // byte at the end is dropped.
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const auto first = static_cast<unsigned char>(bytes[i]);
        const auto second = static_cast<unsigned char>(bytes[i + 1]);
        text.push_back(static_cast<char16_t>(bigEndian ? first << 8 | second : second << 8 | first));
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool paired = IsHighSurrogate(text[i]) && i + 1 < text.size() && IsLowSurrogate(text[i + 1]);
        // A valid pair is stepped over as a whole, otherwise its second half would be taken for a
        // lone surrogate in the next round.
        if (paired)
            ++i;
        else if (IsHighSurrogate(text[i]) || IsLowSurrogate(text[i]))
            text[i] = u'\uFFFD';
    }
    return text;
}

WideString DecodeFile(std::string_view bytes)
{
    // The byte order marks are tested first because they settle the encoding; what follows is
    // inferred from the bytes.
    if (bytes.starts_with(kUtf16LeBom))
        return DecodeUtf16(bytes.substr(kUtf16LeBom.size()), false);
    if (bytes.starts_with(kUtf16BeBom))
        return DecodeUtf16(bytes.substr(kUtf16BeBom.size()), true);
    if (bytes.starts_with(kUtf8Bom))
        return Utf8ToWide(bytes.substr(kUtf8Bom.size()));
    // Pure ASCII says nothing about the encoding, so it is left to the host code page, as is
    // anything that is not valid UTF-8.
    if (HasNonAscii(bytes) && IsValidUtf8(bytes))
        return Utf8ToWide(bytes);
    return DecodePlatform(bytes, cpHostDefault);
}

// The host code page when it holds every character and cannot be mistaken for UTF-8 when read back,
// else UTF-8 with a BOM.
std::string EncodeFile(std::u16string_view text)
{
    std::string host = EncodePlatform(text, cpHostDefault);
    // The first test finds characters the host code page cannot hold. The second mirrors
    // DecodeFile: on a Windows-1252 host "Ã©" would be written as C3 A9, which is valid UTF-8 and
    // would be read back as "é".
    if (DecodePlatform(host, cpHostDefault) == text && !(HasNonAscii(host) && IsValidUtf8(host)))
        return host;
    return std::string(kUtf8Bom) + WideToUtf8(text);
}

bool IsBlank(char16_t c)
{
    // Control characters, NUL among them, count as blank; the ideographic space U+3000 does not.
    return c <= u' ';
}

std::u16string_view TrimView(std::u16string_view s)
{
    while (!s.empty() && IsBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

// What is written of a value or name: its first line.
std::u16string_view FirstLine(std::u16string_view s)
{
    // A line break inside a value would otherwise start a new line in the file, and "a\r\n[b]"
    // would come back as a value and a section. Without a break find_first_of gives npos and the
    // whole text is kept.
    return s.substr(0, s.find_first_of(u"\r\n"));
}

// The form used as index key. Every insertion and lookup must fold its name this way, or an
// existing entry is missed and added twice.
WideString Folded(std::u16string_view name)
{
    WideString folded(name);
    for (char16_t& c : folded)
        c = FoldCase(c);
    return folded;
}

std::string Narrow(std::u16string_view ascii)
{
    return std::string(ascii.begin(), ascii.end());
}

// The user's LC_TIME, read from the environment once.
locale_t UserTimeLocale()
{
    // Environment settings that name no installed locale fall back to "C". The locale is shared by
    // all calls and never freed.
    static const locale_t locale = [] {
        locale_t l = newlocale(LC_TIME_MASK, "", nullptr);
        return l ? l : newlocale(LC_TIME_MASK, "C", nullptr);
    }();
    return locale;
}

std::string FormatDate(std::chrono::year_month_day date)
{
    std::tm tm{};
    // std::tm counts years from 1900 and months from 0: 5 March 2024 is stored as 124, 2 and 5.
    tm.tm_year = static_cast<int>(date.year()) - 1900;
    tm.tm_mon = static_cast<int>(static_cast<unsigned>(date.month())) - 1;
    tm.tm_mday = static_cast<int>(static_cast<unsigned>(date.day()));
    char buffer[128];
    const locale_t locale = UserTimeLocale();
    const std::size_t n = strftime_l(buffer, sizeof buffer, nl_langinfo_l(D_FMT, locale), &tm, locale);
    // strftime_l returns 0 when the result does not fit, and the date is then an empty string.
    return std::string(buffer, n);
}

bool ParseDate(const std::string& text, const char* format, std::chrono::year_month_day& date)
{
    std::tm tm{};
    const char* end = strptime_l(text.c_str(), format, &tm, UserTimeLocale());
    // Text left over after the date makes the whole value invalid.
    if (!end || *end != '\0')
        return false;
    date = std::chrono::year_month_day{std::chrono::year{tm.tm_year + 1900},
                                       std::chrono::month{static_cast<unsigned>(tm.tm_mon + 1)},
                                       std::chrono::day{static_cast<unsigned>(tm.tm_mday)}};
    // strptime_l checks the fields one by one and accepts 31 February; ok() rejects it. By then
    // the caller's date has been overwritten, so it is meaningful only when true is returned.
    return date.ok();
}

} // namespace

TIniFile::TIniFile(std::string fileName) : FFileName(std::move(fileName))
{
    Load();
}

TIniFile::~TIniFile()
{
    // The result is lost here. Whoever needs to know of a failed write must call UpdateFile before
    // the object goes away.
    UpdateFile();
}

void TIniFile::Load()
{
    const std::optional<std::string> bytes = ReadFileBytes(FFileName);
    // A file that yields no bytes at all leaves an empty object that is not marked damaged, so a
    // first start can simply write its settings.
    if (!bytes)
        return;
    const WideString text = DecodeFile(*bytes);
    const bool hasSection = Parse(text);
    // Not an INI file: its content is not used, and whoever writes the file again starts afresh.
    const bool hasContent = std::any_of(text.begin(), text.end(), [](char16_t c) { return !IsBlank(c); });
    // An empty file or one of blanks only is not damaged. A NUL condemns the file even if sections
    // were found, so the list and its index, already filled by Parse, are emptied together.
    FDamaged = text.find(u'\0') != WideString::npos || (hasContent && !hasSection);
    if (FDamaged) {
        FSections.clear();
        FSectionIndex.clear();
    }
}

// Lines are "[name]" or "key=value"; blank lines, comments and lines before the first section are
// skipped. A section that appears twice is read as one. True when a section header was seen.
bool TIniFile::Parse(std::u16string_view text)
{
    // SectionFor may move the sections when it adds one, but it also supplies the new value of
    // this pointer, so the pointer is never used after a move.
    TSection* current = nullptr;
    bool hasSection = false;
    while (!text.empty()) {
        const auto end = std::min(text.find_first_of(u"\r\n"), text.size());
        const std::u16string_view line = TrimView(text.substr(0, end));
        text.remove_prefix(end);
        // CR LF, a lone CR and a lone LF each end one line.
        if (!text.empty() && text.front() == u'\r')
            text.remove_prefix(1);
        if (!text.empty() && text.front() == u'\n')
            text.remove_prefix(1);
        if (line.empty() || line.front() == u';')
            continue;
        // A lone "[" cannot pass both tests, so the size is at least 2 and the subtraction does
        // not wrap. "[]" opens a section with an empty name.
        if (line.front() == u'[' && line.back() == u']') {
            current = &SectionFor(TrimView(line.substr(1, line.size() - 2)));
            hasSection = true;
            continue;
        }
        const auto equals = line.find(u'=');
        if (!current || equals == std::u16string_view::npos)
            continue;
        const std::u16string_view key = TrimView(line.substr(0, equals));
        // The first of several equal keys wins, since emplace refuses the later ones. The index
        // gets the size before the push, which is the new entry's position. The line splits at its
        // first "=": "a = b=c" gives the key "a" and the value " b=c", with the leading blank
        // kept.
        if (current->Index.emplace(Folded(key), current->Entries.size()).second)
            current->Entries.push_back({WideString(key), WideString(line.substr(equals + 1))});
    }
    return hasSection;
}

WideString TIniFile::Compose() const
{
    WideString text;
    for (const TSection& section : FSections) {
        // Sections without entries are not written, in line with SectionExists and ReadSections,
        // which do not report them either.
        if (section.Entries.empty())
            continue;
        text.append(u"[").append(FirstLine(section.Name)).append(u"]").append(kLineBreak);
        for (const TEntry& entry : section.Entries)
            text.append(FirstLine(entry.Key)).append(u"=").append(FirstLine(entry.Value)).append(kLineBreak);
        text.append(kLineBreak);
    }
    return text;
}

const TIniFile::TSection* TIniFile::FindSection(std::u16string_view name) const
{
    const auto it = FSectionIndex.find(Folded(name));
    return it == FSectionIndex.end() ? nullptr : &FSections[it->second];
}

TIniFile::TSection* TIniFile::FindSection(std::u16string_view name)
{
    // Casting const away is allowed because this overload is only chosen for an object that is not
    // const.
    return const_cast<TSection*>(std::as_const(*this).FindSection(name));
}

TIniFile::TSection& TIniFile::SectionFor(std::u16string_view name)
{
    // One call both looks up and reserves the position: when the name is new, the stored size is
    // the index the pushed section gets. The returned reference holds only until another section
    // is added or erased.
    const auto [it, added] = FSectionIndex.emplace(Folded(name), FSections.size());
    if (added)
        FSections.push_back({WideString(name), {}, {}});
    return FSections[it->second];
}

const TIniFile::TEntry* TIniFile::TSection::Find(std::u16string_view key) const
{
    const auto it = Index.find(Folded(key));
    return it == Index.end() ? nullptr : &Entries[it->second];
}

void TIniFile::TSection::Reindex()
{
    // Positions behind a removed entry shift down by one, so the map is built again from the list.
    Index.clear();
    for (std::size_t i = 0; i < Entries.size(); ++i)
        Index.emplace(Folded(Entries[i].Key), i);
}

const TIniFile::TEntry* TIniFile::FindEntry(std::u16string_view section, std::u16string_view key) const
{
    const TSection* s = FindSection(section);
    return s ? s->Find(key) : nullptr;
}

WideString TIniFile::ReadString(std::u16string_view section, std::u16string_view key,
                                std::u16string_view defaultValue) const
{
    const TEntry* entry = FindEntry(section, key);
    // A key with an empty value yields the empty text; the default is for a missing key only.
    return WideString(entry ? std::u16string_view(entry->Value) : defaultValue);
}

std::int32_t TIniFile::ReadInteger(std::u16string_view section, std::u16string_view key,
                                   std::int32_t defaultValue) const
{
    const TEntry* entry = FindEntry(section, key);
    if (!entry)
        return defaultValue;
    std::string text = Narrow(TrimView(entry->Value));
    // std::from_chars takes a minus sign but no plus, so "+5" is read as "5".
    if (text.starts_with('+'))
        text.erase(0, 1);
    std::int32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The number must fill the whole value and fit 32 bits: "12px", "" and "2147483648" all give
    // the default.
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return defaultValue;
    return value;
}

bool TIniFile::ReadBool(std::u16string_view section, std::u16string_view key, bool defaultValue) const
{
    // Any number but 0 is true, and text that is no number gives the default.
    return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

std::chrono::year_month_day TIniFile::ReadDate(std::u16string_view section, std::u16string_view key,
                                               std::chrono::year_month_day defaultValue) const
{
    const TEntry* entry = FindEntry(section, key);
    if (!entry)
        return defaultValue;
    const std::string text = WideToUtf8(TrimView(entry->Value));
    std::chrono::year_month_day date;
    // The user's own date format, the one WriteDate uses, is tried first; year/month/day, as in
    // "2024/03/05", is the fallback.
    if (ParseDate(text, nl_langinfo_l(D_FMT, UserTimeLocale()), date) || ParseDate(text, "%Y/%m/%d", date))
        return date;
    return defaultValue;
}

void TIniFile::WriteString(std::u16string_view section, std::u16string_view key, std::u16string_view value)
{
    TSection& s = SectionFor(section);
    if (const TEntry* entry = s.Find(key)) {
        // The same value again changes nothing: the start writes its keys every time, and the file is then
        // not rewritten (and synced to disk) while the window waits.
        if (entry->Value == value)
            return;
        // Find returns a read-only entry, so its distance from the start of the list serves to
        // reach the writable one. The value is kept in full in memory; only Compose cuts it to its
        // first line.
        s.Entries[static_cast<std::size_t>(entry - s.Entries.data())].Value = value;
    } else {
        // The index entry comes before the push, while the size still equals the new position.
        s.Index.emplace(Folded(key), s.Entries.size());
        s.Entries.push_back({WideString(key), WideString(value)});
    }
    FModified = true;
}

void TIniFile::WriteInteger(std::u16string_view section, std::u16string_view key, std::int32_t value)
{
    const std::string text = std::to_string(value);
    WriteString(section, key, WideString(text.begin(), text.end()));
}

void TIniFile::WriteBool(std::u16string_view section, std::u16string_view key, bool value)
{
    WriteString(section, key, value ? u"1" : u"0");
}

void TIniFile::WriteDate(std::u16string_view section, std::u16string_view key, std::chrono::year_month_day value)
{
    WriteString(section, key, Utf8ToWide(FormatDate(value)));
}

bool TIniFile::SectionExists(std::u16string_view section) const
{
    const TSection* s = FindSection(section);
    return s && !s->Entries.empty();
}

bool TIniFile::ValueExists(std::u16string_view section, std::u16string_view key) const
{
    return FindEntry(section, key) != nullptr;
}

std::vector<WideString> TIniFile::ReadSections() const
{
    std::vector<WideString> names;
    for (const TSection& section : FSections)
        if (!section.Entries.empty())
            names.push_back(section.Name);
    return names;
}

std::vector<WideString> TIniFile::ReadSection(std::u16string_view section) const
{
    std::vector<WideString> keys;
    if (const TSection* s = FindSection(section))
        for (const TEntry& entry : s->Entries)
            keys.push_back(entry.Key);
    return keys;
}

void TIniFile::EraseSection(std::u16string_view section)
{
    const auto it = FSectionIndex.find(Folded(section));
    if (it == FSectionIndex.end())
        return;
    FSections.erase(FSections.begin() + static_cast<std::ptrdiff_t>(it->second));
    // Every section behind the erased one has moved, so all positions are entered again.
    FSectionIndex.clear();
    for (std::size_t i = 0; i < FSections.size(); ++i)
        FSectionIndex.emplace(Folded(FSections[i].Name), i);
    FModified = true;
}

void TIniFile::DeleteKey(std::u16string_view section, std::u16string_view key)
{
    TSection* s = FindSection(section);
    const TEntry* entry = s ? s->Find(key) : nullptr;
    if (!entry)
        return;
    s->Entries.erase(s->Entries.begin() + (entry - s->Entries.data()));
    // Reindexing must follow the erase, or later keys would lead to the wrong entry. A section
    // that loses its last key stays in the list but counts as absent.
    s->Reindex();
    FModified = true;
}

bool TIniFile::UpdateFile()
{
    // Without changes the disk is not touched, so calling this again, as the destructor does,
    // costs nothing.
    if (!FModified)
        return true;
    // On failure FModified stays set and the next call tries again; FLastError is cleared only by
    // a successful write.
    if (!WriteFileAtomically(FFileName, EncodeFile(Compose()), FLastError))
        return false;
    FModified = false;
    FLastError.clear();
    return true;
}

} // namespace ombrel
