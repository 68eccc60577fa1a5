#pragma once
// The text and HTML logs. Every write expands the file name template for the moment of the write, so a
// new day, a renamed channel or a changed template goes to its new file at once. The files written to
// stay open while lines keep coming (TLogFiles), each run one write on an O_APPEND descriptor. Files are
// UTF-8 without a byte-order mark. A failed write is dropped; the next one tries again.
#include "display/ZIVOFontSetting.h"
#include "platform/LocaleTime.h"
#include "text/Strings.h"

#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace ombrel {

// Expands the date-time tokens (%yyyy %yy %ee %e %mmmm %mmm %mm %m %dddd %ddd %dd %d %gg %g %hh %h %nn %n
// %ss %s, ignoring letter case) and %v (ServerName), %r (RoomName) into a UTF-8 path. "\" in the
// template counts as "/". No value can add a folder level or leave one: "/", "\" and NUL in a value become
// "_", and a folder or file name made by tokens that comes out empty, "." or ".." becomes "_".
std::string ExpandLogFileName(std::u16string_view fileNameTemplate, std::u16string_view serverName,
                              std::u16string_view roomName, std::time_t when,
                              const TTimeLocale& locale = TTimeLocale::User());

// A log file a write could not reach, reported once until a write to it succeeds again.
struct TLogFailure {
    std::string Path;
    std::string Error;
};

// The log files open for writing, keyed by their expanded path. The runs of a line are gathered and
// written to each file in one write by Flush. A file moved, deleted or replaced while open is reopened at
// its path (checked as a line starts on it); one idle for IdleSeconds is closed at the next write (the
// core has no timers), and the least recently written one when MaxOpen are open.
class TLogFiles {
public:
    static constexpr std::time_t IdleSeconds = 5;
    static constexpr std::size_t MaxOpen = 16;

    TLogFiles() = default;
    ~TLogFiles() { CloseAll(); }
    TLogFiles(const TLogFiles&) = delete;
    TLogFiles& operator=(const TLogFiles&) = delete;

    // Adds Bytes for the file at Path, made with its folders when missing; with AfterContent, only when
    // the file already holds something. A file that cannot be opened is returned the first time.
    std::optional<TLogFailure> Append(const std::string& path, std::string_view bytes, bool afterContent,
                                      std::time_t now);
    // Writes what Append gathered; the files that failed, each the first time.
    std::vector<TLogFailure> Flush();
    void CloseAll();
    std::size_t OpenCount() const { return FFiles.size(); }

    // ExpandLogFileName, remembered for the second it was asked for.
    const std::string& ExpandedPath(std::u16string_view fileNameTemplate, std::u16string_view serverName,
                                    std::u16string_view roomName, std::time_t when);

private:
    struct TOpenFile {
        std::string Path;
        int Descriptor;
        dev_t Device;
        ino_t Inode;
        off_t Size; // when the line started on it
        std::time_t LastWrite;
        std::string Pending;
    };
    struct TExpansion {
        WideString Template;
        WideString Server;
        WideString Room;
        std::string Path;
    };

    TOpenFile* StartLine(const std::string& path, int& error);
    TOpenFile* Open(const std::string& path, int& error);
    std::optional<TLogFailure> Write(TOpenFile& file);
    void Close(std::size_t index);
    void CloseIdle(std::time_t now);
    std::optional<TLogFailure> Failed(const std::string& path, int error);

    std::vector<TOpenFile> FFiles;
    std::vector<std::string> FFailing; // told once, until a write succeeds again
    std::time_t FExpandedAt = -1;
    std::vector<TExpansion> FExpansions;
};

// Starts a new line in both logs, where they apply: a CR LF (text) or "<br />" CR LF (HTML), except at the
// start of a file.
std::vector<TLogFailure> WriteLogBreak(TLogFiles& files, const TOmbrelChatFontSetting& settings,
                                       std::u16string_view serverName, std::u16string_view roomName, bool saveLog,
                                       std::time_t when);
// What a CR or LF (LineBreakMark) and a NUL (NulMark) inside a run's text are written as: a run never
// breaks a log line.
inline constexpr char16_t LineBreakMark = u'\u21B5';
inline constexpr char16_t NulMark = u'\u2400';

// Appends one run: the raw text to the text log and its HTML fragment to the HTML log, where they apply.
std::vector<TLogFailure> WriteLogText(TLogFiles& files, const TOmbrelChatFontSetting& settings,
                                      std::u16string_view serverName, std::u16string_view roomName, bool saveLog,
                                      std::u16string_view rawText, std::u16string_view htmlFragment, std::time_t when);

// Creates the folder part of a path with all missing parents; a failure shows in the following open.
void ForceFileFolder(const std::string& fileName);

} // namespace ombrel
