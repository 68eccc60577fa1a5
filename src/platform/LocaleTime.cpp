/*
 * Breaks a time into local calendar fields and renders them through a pattern of letters, taking
 * names and era data from a locale handle. Format scans the pattern, copies literals and passes
 * each run of one letter to FormatToken, which picks numbers from the stored fields or names from
 * strftime_l. A moment holds only a reference to its locale, so the locale must outlive it.
 */
#include "platform/LocaleTime.h"

#include <cstdlib>
#include <langinfo.h>

namespace ombrel {

namespace {

locale_t OpenTimeLocale(const std::string& name)
{
    // newlocale returns null for a name the system does not have; "C" is always there, so the
    // handle can be used without a check.
    locale_t handle = newlocale(LC_TIME_MASK, name.c_str(), static_cast<locale_t>(nullptr));
    return handle != static_cast<locale_t>(nullptr) ? handle
                                                    : newlocale(LC_TIME_MASK, "C", static_cast<locale_t>(nullptr));
}

std::string Padded(int value, std::size_t width)
{
    std::string digits = std::to_string(value);
    // Pads but never cuts: 7 at width 2 gives "07", 123 stays "123".
    if (digits.size() < width)
        digits.insert(0, width - digits.size(), '0');
    return digits;
}

std::string Number(int value, std::size_t count, std::size_t width)
{
    // A single letter means no padding: for the value 5, "d" gives "5" and "dd" gives "05".
    return count >= 2 ? Padded(value, width) : std::to_string(value);
}

char Lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool IsFormatLetter(char letter)
{
    switch (letter) {
    case 'y':
    case 'm':
    case 'd':
    case 'e':
    case 'g':
    case 'h':
    case 'n':
    case 's':
        return true;
    default:
        return false;
    }
}

// The length of the UTF-8 character that starts with Lead.
std::size_t Utf8Length(unsigned char lead)
{
    if (lead >= 0xF0)
        return 4;
    if (lead >= 0xE0)
        return 3;
    if (lead >= 0xC0)
        return 2;
    return 1;
}

} // namespace

TTimeLocale::TTimeLocale(const std::string& name) : FHandle(OpenTimeLocale(name))
{
    // The ERA entry is an empty string in locales without an era calendar.
    const char* era = nl_langinfo_l(ERA, FHandle);
    FHasEra = era != nullptr && era[0] != '\0';
}

TTimeLocale::~TTimeLocale()
{
    freelocale(FHandle);
}

const TTimeLocale& TTimeLocale::User()
{
    // Built on first use and kept until the program ends, so later changes to the environment have
    // no effect.
    static const TTimeLocale user("");
    return user;
}

TLocalMoment::TLocalMoment(std::time_t when, const TTimeLocale& locale) : FLocale(locale)
{
    localtime_r(&when, &FTime);
}

std::string TLocalMoment::Strftime(const char* format) const
{
    char buffer[256];
    // strftime_l returns 0 when the result does not fit and leaves the buffer undefined; building
    // from the length gives an empty string then.
    const std::size_t length = strftime_l(buffer, sizeof buffer, format, &FTime, FLocale.Handle());
    return std::string(buffer, length);
}

std::string TLocalMoment::EraName() const
{
    return FLocale.HasEra() ? Strftime("%EC") : std::string();
}

std::string TLocalMoment::EraAbbrev() const
{
    const std::string name = EraName();
    if (name.empty())
        return name;
    // Cutting by bytes would split the character: 令 starts with 0xE4, so three bytes are taken.
    return name.substr(0, Utf8Length(static_cast<unsigned char>(name[0])));
}

int TLocalMoment::EraYear() const
{
    return FLocale.HasEra() ? std::atoi(Strftime("%Ey").c_str()) : Year();
}

std::string TLocalMoment::FormatToken(char letter, std::size_t count, bool afterHour) const
{
    switch (letter) {
    case 'y':
        // For 2025, "y" and "yy" both give "25", while three or more letters give "2025".
        return count <= 2 ? Padded(Year() % 100, 2) : Padded(Year(), 4);
    case 'm':
        // Only one or two letters can mean minutes; "mmm" and "mmmm" remain month names even after
        // an hour.
        if (afterHour && count <= 2)
            return Number(Minute(), count, 2);
        if (count <= 2)
            return Number(Month(), count, 2);
        return count == 3 ? MonthAbbrev() : MonthName();
    case 'd':
        if (count <= 2)
            return Number(Day(), count, 2);
        return count == 3 ? DayAbbrev() : DayName();
    case 'e':
        return Number(EraYear(), count, 2);
    case 'g':
        return count >= 2 ? EraName() : EraAbbrev();
    case 'h':
        return Number(Hour(), count, 2);
    case 'n':
        return Number(Minute(), count, 2);
    default:
        return Number(Second(), count, 2);
    }
}

std::string TLocalMoment::Format(std::string_view format) const
{
    std::string result;
    char lastToken = 0;
    std::size_t pos = 0;
    while (pos < format.size()) {
        const char c = format[pos];
        if (c == '"' || c == '\'') {
            const std::size_t close = format.find(c, pos + 1);
            // A quote without a partner runs to the end of the format. pos then lands one past the
            // size, which ends the loop.
            const std::size_t end = close == std::string_view::npos ? format.size() : close;
            result.append(format.substr(pos + 1, end - pos - 1));
            pos = end + 1;
            continue;
        }
        const char letter = Lower(c);
        if (!IsFormatLetter(letter)) {
            result += c;
            ++pos;
            continue;
        }
        std::size_t count = 1;
        // The run is counted ignoring case, so "Yy" is one token of two letters.
        while (pos + count < format.size() && Lower(format[pos + count]) == letter)
            ++count;
        result += FormatToken(letter, count, lastToken == 'h');
        // Literals and quoted text leave lastToken alone, so the colon in "hh:mm" does not hide
        // the hour. A further "mm" follows an "m" token and is the month again: at 09:05 in March,
        // "hh:mm mm" gives "09:05 03".
        lastToken = letter;
        pos += count;
    }
    return result;
}

} // namespace ombrel
