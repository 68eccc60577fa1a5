#pragma once
// The text and HTML logs. Every line expands the file name template for its moment, so a new day, a
// renamed channel or a changed template goes to its new file at once. The files written to stay open while
// lines keep coming (TLogFiles), each line one write on an O_APPEND descriptor. Files are UTF-8 without a
// byte-order mark. A failed write is dropped; the next one tries again.
#include "display/ZIVOFontSetting.h"
#include "platform/LocaleTime.h"
#include "text/Strings.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <thread>
#include <vector>

namespace ombrel {

// Expands the date-time tokens (%yyyy %yy %ee %e %mmmm %mmm %mm %m %dddd %ddd %dd %d %gg %g %hh %h %nn %n
// %ss %s, ignoring letter case) and %v (ServerName), %r (RoomName) into a UTF-8 path. "\" in the
// template counts as "/". No value can add a folder level or leave one: "/", "\" and NUL in a value become
// "_", and a folder or file name made by tokens that comes out empty, "." or ".." becomes "_".
std::string ExpandLogFileName(std::u16string_view fileNameTemplate, std::u16string_view serverName,
                              std::u16string_view roomName, std::time_t when,
                              const TTimeLocale& locale = TTimeLocale::User());

// A log file a write could not reach, reported once until a write to it succeeds again, in the view of
// Server.
struct TLogFailure {
    std::string Path;
    std::string Error;
    WideString Server;
};

// The log files open for writing, keyed by their expanded path; used by one thread. A file moved, deleted
// or replaced while open is reopened at its path (checked at its first line after CheckAgain); one idle
// for IdleSeconds is closed at the next write, and the least recently written one when MaxOpen are open.
class TLogFiles {
public:
    static constexpr std::time_t IdleSeconds = 5;
    static constexpr std::size_t MaxOpen = 16;

    TLogFiles() = default;
    ~TLogFiles() { CloseAll(); }
    TLogFiles(const TLogFiles&) = delete;
    TLogFiles& operator=(const TLogFiles&) = delete;

    // Appends one line to the file at Path, made with its folders when missing: LineBreak first unless the
    // file is empty, then Text, in one write. A failure is returned the first time for its path.
    std::optional<TLogFailure> WriteLine(const std::string& path, std::string_view lineBreak, std::string_view text,
                                         std::time_t now);
    // The next line to each open file checks first that the path still names it.
    void CheckAgain();
    void CloseAll();
    std::size_t OpenCount() const { return FFiles.size(); }

private:
    struct TOpenFile {
        std::string Path;
        int Descriptor;
        std::time_t LastWrite;
        off_t Size;   // decides the separator
        bool Checked; // the path named this file since the last CheckAgain
    };

    TOpenFile* StartLine(const std::string& path, int& error);
    TOpenFile* Open(const std::string& path, int& error);
    void Close(std::size_t index);
    void CloseIdle(std::time_t now);
    std::optional<TLogFailure> Failed(const std::string& path, int error);

    std::vector<TOpenFile> FFiles;
    std::vector<std::string> FFailing; // told once, until a write succeeds again
    std::string FBytes;
};

// What a CR or LF (LineBreakMark) and a NUL (NulMark) inside a run's text are written as: a run never
// breaks a log line.
inline constexpr char16_t LineBreakMark = u'\u21B5';
inline constexpr char16_t NulMark = u'\u2400';

// The text and HTML logs of the formatter. A line is gathered run by run on the calling thread and handed,
// whole, to a writer thread of its own (started with the first line) that writes the lines in the order
// given (TLogFiles), so the files cost the caller no system call. A line of the text log starts with a
// CR LF, one of the HTML log with "<br />" CR LF, except at the start of a file. Everything given is
// written before Wait, CloseAll and the destructor return. Not thread-safe: one thread calls it.
class TLogWriter {
public:
    TLogWriter();
    ~TLogWriter();
    TLogWriter(const TLogWriter&) = delete;
    TLogWriter& operator=(const TLogWriter&) = delete;

    // Ends the line before, if any, and starts one in each log that applies: its switch, SaveLog, and a
    // server and room name. The file name template is expanded for When.
    void BeginLine(const TOmbrelChatFontSetting& settings, std::u16string_view serverName, std::u16string_view roomName,
                   bool saveLog, std::time_t when);
    // Whether a line is begun in any log, and in the HTML log.
    bool InLine() const { return !FLine.empty(); }
    bool WantsHTML() const;
    // Adds one run to the line: the raw text to the text log, its HTML fragment to the HTML log.
    void AddRun(std::u16string_view rawText, std::u16string_view htmlFragment);
    // Hands the line to the writer thread; the first line to a file not written to before is waited for,
    // so that a file that cannot be made fails with the line that tried.
    void EndLine();
    // Returns once every line given is written.
    void Wait();
    // Writes every line given, then closes the files; the next line opens its file again.
    void CloseAll();
    // The failures of the writes since the last call, each path once until a write to it succeeds.
    std::vector<TLogFailure> TakeFailures();

    // ExpandLogFileName, remembered for the second it was asked for; the lines to one file share it.
    using TSharedPath = std::shared_ptr<const std::string>;
    const TSharedPath& ExpandedPath(std::u16string_view fileNameTemplate, std::u16string_view serverName,
                                    std::u16string_view roomName, std::time_t when);

private:
    struct TLine {
        WideString Server;
        TSharedPath Path;
        bool IsHTML;
        std::string Text;
        std::time_t When;
    };
    struct TExpansion {
        WideString Template;
        WideString Server;
        WideString Room;
        TSharedPath Path;
    };

    void Give(TLine&& line);
    void WaitForWriter();
    void Run();
    void WriteLines(const std::vector<TLine>& lines, std::vector<TLogFailure>& failures);
    static void ReuseBatch(std::vector<TLine>& batch);

    // The calling thread's side.
    std::vector<TLine> FLine; // the line being gathered, one per log
    std::time_t FExpandedAt = -1;
    std::vector<TExpansion> FExpansions;
    std::vector<std::string> FWrittenPaths; // handed to the writer before

    // Shared with the writer thread, under FLock.
    std::mutex FLock;
    std::condition_variable FWake;    // the writer: lines, a close, a hurry or the end
    std::condition_variable FWritten; // the caller: lines written, queue room
    std::vector<TLine> FQueue;
    std::size_t FQueuedBytes = 0;
    std::uint64_t FGiven = 0; // lines and close requests
    std::uint64_t FDone = 0;
    std::uint64_t FClosesAsked = 0;
    bool FIdle = false;
    bool FHurry = false;
    bool FStop = false;
    std::vector<TLogFailure> FFailures;
    std::atomic<bool> FHasFailures = false;

    TLogFiles FFiles;            // the writer thread's
    std::vector<TLine> FWriting; // the writer thread's batch
    std::thread FThread;
};

// Creates the folder part of a path with all missing parents; a failure shows in the following open.
void ForceFileFolder(const std::string& fileName);

} // namespace ombrel
