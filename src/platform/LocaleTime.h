#pragma once
// A moment in local time with the names a locale's LC_TIME data gives it: month and day names and, where
// the locale defines a calendar era (ja_JP: the imperial era), the era's name and year. Text is UTF-8.
#include <ctime>
#include <locale.h>
#include <string>
#include <string_view>

namespace ombrel {

class TTimeLocale {
public:
    // Name "" follows the environment (LC_ALL, LC_TIME, LANG); an unknown name falls back to "C".
    explicit TTimeLocale(const std::string& name);
    ~TTimeLocale();
    TTimeLocale(const TTimeLocale&) = delete;
    TTimeLocale& operator=(const TTimeLocale&) = delete;

    // The user's locale, read from the environment once.
    static const TTimeLocale& User();

    locale_t Handle() const { return FHandle; }
    bool HasEra() const { return FHasEra; }

private:
    locale_t FHandle;
    bool FHasEra;
};

class TLocalMoment {
public:
    TLocalMoment(std::time_t when, const TTimeLocale& locale);

    int Year() const { return FTime.tm_year + 1900; }
    int Month() const { return FTime.tm_mon + 1; }
    int Day() const { return FTime.tm_mday; }
    int Hour() const { return FTime.tm_hour; }
    int Minute() const { return FTime.tm_min; }
    int Second() const { return FTime.tm_sec; }

    std::string MonthName() const { return Strftime("%B"); }
    std::string MonthAbbrev() const { return Strftime("%b"); }
    std::string DayName() const { return Strftime("%A"); }
    std::string DayAbbrev() const { return Strftime("%a"); }
    // Where the locale has no era the calendar is the common one without a name: the era names are
    // empty and the era year is the common year.
    std::string EraName() const;
    // The era name's first character (令 for 令和); glibc keeps no abbreviation of its own.
    std::string EraAbbrev() const;
    int EraYear() const;

    // The date-time format letters, compared ignoring case: y/yy two-digit year, yyy.. four digits;
    // m, mm month, mmm abbreviated and mmmm full month name (m and mm right after an hour token are
    // minutes); d, dd day, ddd and dddd day names; e, ee era year; g, gg era name abbreviated and full;
    // h, hh hour; n, nn minutes; s, ss seconds. Text in single or double quotes is copied without its
    // quotes; any other character is copied as it stands.
    std::string Format(std::string_view format) const;

private:
    std::string Strftime(const char* format) const;
    std::string FormatToken(char letter, std::size_t count, bool afterHour) const;

    std::tm FTime{};
    const TTimeLocale& FLocale;
};

} // namespace ombrel
