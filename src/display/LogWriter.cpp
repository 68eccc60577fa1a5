/*
 * Writes chat lines to text and HTML log files on a separate thread. BeginLine, AddRun and EndLine
 * build one entry per enabled log in FLine, and EndLine queues them; Run swaps the queue out and
 * appends it through TLogFiles, which keeps a limited set of files open. FLock guards the queue,
 * the counters and the failures that TakeFailures hands back. FLine, FWrittenPaths and FExpansions
 * are used without the lock on the calling side, so those calls belong on one thread, while FFiles
 * and FWriting belong to the writer.
 */
#include "display/LogWriter.h"

#include "display/TokenReplace.h"
#include "platform/PosixCalls.h"
#include "settings/DataFolders.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace ombrel {

namespace {

// The date-time tokens first (their letters are the format letters), then %v and %r.
constexpr std::array<std::u16string_view, 22> LogTokens = {
    u"%yyyy", u"%yy", u"%ee", u"%e",  u"%mmmm", u"%mmm", u"%mm", u"%m",  u"%dddd", u"%ddd", u"%dd",
    u"%d",    u"%gg", u"%g",  u"%hh", u"%h",    u"%nn",  u"%n",  u"%ss", u"%s",    u"%v",   u"%r",
};
// Positions of %v and %r in LogTokens; they must move along when a token is added before them.
constexpr std::size_t ServerToken = 20;
constexpr std::size_t RoomToken = 21;

// A value never holds a folder delimiter, nor a NUL that would cut the path short.
WideString SafeName(std::u16string_view value)
{
    WideString safe(value);
    for (char16_t& c : safe)
        if (c == u'/' || c == u'\\' || c == u'\0')
            c = u'_';
    return safe;
}

// A received line may carry CR, LF or NUL in its text; written as they are they would start a log line
// the sender made up. A CR LF pair is one mark.
WideString OneLogLine(std::u16string_view text)
{
    WideString line;
    line.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c == u'\r' || c == u'\n') {
            line += LineBreakMark;
            // CR LF gives one mark, but LF CR gives two.
            if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
        } else {
            line += c == u'\0' ? NulMark : c;
        }
    }
    return line;
}

bool IsRelativeStep(std::u16string_view name)
{
    // An empty name, "." or ".." would drop a folder level or climb out of it.
    return name.empty() || name == u"." || name == u"..";
}

// Holds a reference to the template, not a copy, so an entry is for use at once while the settings
// live.
struct TLogKind {
    bool Enabled;
    const WideString& FileNameTemplate;
    bool IsHTML;
};

std::array<TLogKind, 2> LogKinds(const TOmbrelChatFontSetting& settings)
{
    return {{
        {settings.SaveTextLog(), settings.TextLogFileName(), false},
        {settings.SaveHTMLLog(), settings.HTMLLogFileName(), true},
    }};
}

// WriteLine puts this before a line, not after it, so a file does not end in a break.
std::string_view LineBreakOf(bool isHTML)
{
    return isHTML ? "<br />\r\n" : "\r\n";
}

bool HasLineBreakOrNul(std::u16string_view text)
{
    // The explicit length 3 keeps the NUL in the set; built from the pointer alone, the view would
    // stop before it.
    return text.find_first_of(std::u16string_view(u"\r\n\0", 3)) != std::u16string_view::npos;
}

// The writer waits this long after the first line of a burst, so the lines that follow are taken in one
// go; at most this many bytes wait for it before the caller waits.
constexpr auto GatherTime = std::chrono::milliseconds(5);
constexpr std::size_t MaxQueuedBytes = std::size_t{8} << 20;
constexpr std::size_t MaxWrittenPaths = 64;

// 0, or the errno of the write that failed.
int WriteAll(int descriptor, std::string_view bytes)
{
    while (!bytes.empty()) {
        // write may take only part of the bytes; the loop goes on with the rest.
        const ssize_t n = ::write(descriptor, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        // A result of 0 is reported as a full disk, as trying again could loop for ever.
        if (n <= 0)
            return n < 0 ? errno : ENOSPC;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return 0;
}

} // namespace

std::string ExpandLogFileName(std::u16string_view fileNameTemplate, std::u16string_view serverName,
                              std::u16string_view roomName, std::time_t when, const TTimeLocale& locale)
{
    const TLocalMoment moment(when, locale);
    const auto valueOf = [&](std::size_t index) {
        if (index == ServerToken)
            return SafeName(serverName);
        if (index == RoomToken)
            return SafeName(roomName);
        // substr(1) drops the "%", so "%yyyy" is formatted as "yyyy".
        return SafeName(Utf8ToWide(moment.Format(WideToUtf8(LogTokens[index].substr(1)))));
    };
    // Tokens never span a delimiter, so each folder and file name can be expanded and checked alone.
    WideString path;
    std::size_t start = 0;
    while (true) {
        // With the template "%v/%r.txt", server "irc" and room "a/b" the path is "irc/a_b.txt":
        // the room's slash cannot add a folder.
        std::size_t end = fileNameTemplate.find_first_of(u"/\\", start);
        const std::u16string_view part =
            fileNameTemplate.substr(start, end == std::u16string_view::npos ? std::u16string_view::npos : end - start);
        bool replaced = false;
        WideString name = ReplaceTokens(part, LogTokens, CaseMode::IgnoreCase, valueOf, &replaced);
        // Only names containing a replaced token are checked, so a ".." typed into the template
        // and the empty part before a leading slash stay. A room named ".." becomes "_".
        path += replaced && IsRelativeStep(name) ? WideString(u"_") : name;
        if (end == std::u16string_view::npos)
            break;
        path += u'/';
        start = end + 1;
    }
    return WideToUtf8(path);
}

void ForceFileFolder(const std::string& fileName)
{
    const std::size_t slash = fileName.rfind('/');
    // A bare file name or a file directly under the root has no folder to create.
    if (slash == std::string::npos || slash == 0)
        return;
    const std::string folder = fileName.substr(0, slash);
    if (DirectoryExists(folder))
        return;
    ForceDirectories(folder);
}

// --- TLogFiles ------------------------------------------------------------------------------------

std::optional<TLogFailure> TLogFiles::WriteLine(const std::string& path, std::string_view lineBreak,
                                                std::string_view text, std::time_t now)
{
    // Must come before StartLine, because closing erases entries and would invalidate the pointer
    // StartLine returns.
    CloseIdle(now);
    int error = 0;
    TOpenFile* file = StartLine(path, error);
    if (file == nullptr)
        return Failed(path, error);
    file->LastWrite = now;
    FBytes.clear();
    // The first line of an empty file gets no break. Break and text share one buffer, so they
    // normally reach the file in one write.
    if (file->Size > 0)
        FBytes += lineBreak;
    FBytes += text;
    error = WriteAll(file->Descriptor, FBytes);
    // After a failure Size may no longer match the file; clearing Checked makes the next line take
    // it afresh.
    if (error != 0) {
        file->Checked = false; // a part may have been written
        return Failed(path, error);
    }
    file->Size += static_cast<off_t>(FBytes.size());
    // A success ends the run of failures, so a later failure on this path is reported again.
    std::erase(FFailing, path);
    return std::nullopt;
}

void TLogFiles::CheckAgain()
{
    for (TOpenFile& file : FFiles)
        file.Checked = false;
}

// The file at Path for the next line. Once after each CheckAgain it must still be the file the path names
// (one moved, deleted or replaced is closed and the path opened again), and its size is taken again.
TLogFiles::TOpenFile* TLogFiles::StartLine(const std::string& path, int& error)
{
    const auto found = std::find_if(FFiles.begin(), FFiles.end(), [&](const TOpenFile& f) { return f.Path == path; });
    if (found != FFiles.end()) {
        if (found->Checked)
            return &*found;
        struct stat named {};
        struct stat open {};
        // Device and inode together identify a file, so a path that now names another file is
        // noticed even though the old descriptor still works.
        if (::stat(path.c_str(), &named) == 0 && ::fstat(found->Descriptor, &open) == 0 &&
            named.st_dev == open.st_dev && named.st_ino == open.st_ino) {
            found->Size = open.st_size;
            found->Checked = true;
            return &*found;
        }
        Close(static_cast<std::size_t>(found - FFiles.begin()));
    }
    return Open(path, error);
}

TLogFiles::TOpenFile* TLogFiles::Open(const std::string& path, int& error)
{
    ForceFileFolder(path);
    // O_APPEND puts each write at the present end of the file, even if another program has added
    // to it.
    const int descriptor = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    struct stat info {};
    if (descriptor < 0 || ::fstat(descriptor, &info) != 0) {
        // Saved before close, which may change errno.
        error = errno;
        if (descriptor >= 0)
            ::close(descriptor);
        return nullptr;
    }
    // Makes room only after the open succeeded, so a path that cannot be opened does not cost
    // another file its place.
    if (FFiles.size() == MaxOpen) {
        const auto oldest = std::min_element(FFiles.begin(), FFiles.end(), [](const TOpenFile& a, const TOpenFile& b) {
            return a.LastWrite < b.LastWrite;
        });
        Close(static_cast<std::size_t>(oldest - FFiles.begin()));
    }
    // LastWrite starts at 0 and WriteLine sets it at once; left at 0, the entry would count as
    // idle in the next CloseIdle.
    return &FFiles.emplace_back(TOpenFile{path, descriptor, 0, info.st_size, true});
}

// Erasing moves the later entries down, so pointers and indexes to them are stale afterwards.
void TLogFiles::Close(std::size_t index)
{
    ::close(FFiles[index].Descriptor);
    FFiles.erase(FFiles.begin() + static_cast<std::ptrdiff_t>(index));
}

void TLogFiles::CloseIdle(std::time_t now)
{
    // Goes backwards so that erasing does not skip an entry. A last write later than now means the
    // clock went back, and such a file is closed too.
    for (std::size_t i = FFiles.size(); i-- > 0;)
        if (now - FFiles[i].LastWrite >= IdleSeconds || now < FFiles[i].LastWrite)
            Close(i);
}

void TLogFiles::CloseAll()
{
    while (!FFiles.empty())
        Close(FFiles.size() - 1);
}

std::optional<TLogFailure> TLogFiles::Failed(const std::string& path, int error)
{
    // Reports a path once until a write to it succeeds, so a full disk does not raise a failure
    // for each line.
    if (std::find(FFailing.begin(), FFailing.end(), path) != FFailing.end())
        return std::nullopt;
    FFailing.push_back(path);
    return TLogFailure{path, posix::ErrnoText(error), {}};
}

// --- TLogWriter -----------------------------------------------------------------------------------

TLogWriter::TLogWriter() = default;

TLogWriter::~TLogWriter()
{
    // Hands over a line still being built. Run checks FStop only when its queue is empty, so
    // whatever is queued is written before the join returns.
    EndLine();
    if (!FThread.joinable())
        return;
    {
        // Set under the lock so the writer cannot miss it between testing its condition and going
        // to sleep.
        const std::lock_guard lock(FLock);
        FStop = true;
    }
    FWake.notify_one();
    FThread.join();
}

void TLogWriter::BeginLine(const TOmbrelChatFontSetting& settings, std::u16string_view serverName,
                           std::u16string_view roomName, bool saveLog, std::time_t when)
{
    EndLine();
    // FLine stays empty here, which turns the following AddRun and EndLine into no-ops.
    if (!saveLog || serverName.empty() || roomName.empty())
        return;
    for (const TLogKind& log : LogKinds(settings))
        if (log.Enabled)
            FLine.push_back(TLine{WideString(serverName),
                                  ExpandedPath(log.FileNameTemplate, serverName, roomName, when),
                                  log.IsHTML,
                                  {},
                                  when});
}

bool TLogWriter::WantsHTML() const
{
    // Meaningful between BeginLine and EndLine; FLine is empty outside them.
    return std::any_of(FLine.begin(), FLine.end(), [](const TLine& line) { return line.IsHTML; });
}

void TLogWriter::AddRun(std::u16string_view rawText, std::u16string_view htmlFragment)
{
    for (TLine& line : FLine) {
        const std::u16string_view run = line.IsHTML ? htmlFragment : rawText;
        // The test spares the common run, without such characters, an extra copy.
        line.Text += HasLineBreakOrNul(run) ? WideToUtf8(OneLogLine(run)) : WideToUtf8(run);
    }
}

void TLogWriter::EndLine()
{
    bool fresh = false;
    for (TLine& line : FLine) {
        if (std::find(FWrittenPaths.begin(), FWrittenPaths.end(), *line.Path) == FWrittenPaths.end()) {
            // Forgetting the whole list costs only one more wait for each path that comes back.
            if (FWrittenPaths.size() == MaxWrittenPaths)
                FWrittenPaths.clear();
            FWrittenPaths.push_back(*line.Path);
            fresh = true;
        }
        Give(std::move(line));
    }
    FLine.clear();
    // The first line to a new path is waited for, so a failure to write it is ready for
    // TakeFailures when EndLine returns.
    if (fresh)
        WaitForWriter();
}

// The thread starts with the first line, so a program that logs nothing has none.
void TLogWriter::Give(TLine&& line)
{
    if (!FThread.joinable())
        FThread = std::thread([this] { Run(); });
    std::unique_lock lock(FLock);
    // The size is tested before the line is added, so a line larger than the limit still gets
    // through. Run resets the count and signals when it takes the queue.
    FWritten.wait(lock, [&] { return FQueuedBytes < MaxQueuedBytes; });
    FQueuedBytes += line.Path->size() + line.Text.size();
    FQueue.push_back(std::move(line));
    ++FGiven;
    // Notifies only a sleeping writer. Clearing FIdle at once means that a burst wakes it a single
    // time.
    const bool wake = FIdle;
    FIdle = false;
    lock.unlock();
    if (wake)
        FWake.notify_one();
}

void TLogWriter::Wait()
{
    EndLine();
    WaitForWriter();
}

void TLogWriter::WaitForWriter()
{
    std::unique_lock lock(FLock);
    // Cuts the gathering pause short, so a waiting caller does not pay for it.
    FHurry = true;
    FWake.notify_one();
    // FGiven counts lines and close requests handed over, FDone those finished; they are equal at
    // once if nothing was ever given.
    FWritten.wait(lock, [&] { return FDone == FGiven; });
    FHurry = false;
}

void TLogWriter::CloseAll()
{
    EndLine();
    // Without a thread no file was ever opened.
    if (!FThread.joinable())
        return;
    {
        const std::lock_guard lock(FLock);
        // A close request counts as one given item: after three lines and one request, FGiven is
        // up by four and the wait covers the closing too.
        ++FClosesAsked;
        ++FGiven;
    }
    WaitForWriter();
}

std::vector<TLogFailure> TLogWriter::TakeFailures()
{
    std::vector<TLogFailure> failures;
    // The atomic flag lets frequent calls return without taking the lock.
    if (!FHasFailures.load(std::memory_order_acquire))
        return failures;
    const std::lock_guard lock(FLock);
    failures.swap(FFailures);
    FHasFailures.store(false, std::memory_order_relaxed);
    return failures;
}

const TLogWriter::TSharedPath& TLogWriter::ExpandedPath(std::u16string_view fileNameTemplate,
                                                        std::u16string_view serverName, std::u16string_view roomName,
                                                        std::time_t when)
{
    constexpr std::size_t MaxExpansions = 32;
    // Entries hold for one moment only, since the date tokens may expand differently at the next.
    // The returned reference lasts until the next call, which may clear or grow the vector;
    // BeginLine copies the pointer at once.
    if (when != FExpandedAt || FExpansions.size() == MaxExpansions) {
        FExpansions.clear();
        FExpandedAt = when;
    }
    for (const TExpansion& known : FExpansions)
        if (known.Template == fileNameTemplate && known.Server == serverName && known.Room == roomName)
            return known.Path;
    return FExpansions
        .emplace_back(TExpansion{
            WideString(fileNameTemplate), WideString(serverName), WideString(roomName),
            std::make_shared<const std::string>(ExpandLogFileName(fileNameTemplate, serverName, roomName, when))})
        .Path;
}

// The writer thread: waits for lines, lets a burst gather, writes what is queued in order, and closes the
// files after IdleSeconds without lines.
void TLogWriter::Run()
{
    std::unique_lock lock(FLock);
    while (true) {
        // Stopping is considered only with no work left, so queued lines are not lost.
        if (FQueue.empty() && FClosesAsked == 0) {
            if (FStop)
                break;
            FIdle = true;
            const auto due = [&] { return !FQueue.empty() || FClosesAsked > 0 || FStop; };
            // With no file open there is nothing to close later, so the wait needs no time limit.
            if (FFiles.OpenCount() == 0)
                FWake.wait(lock, due);
            else if (!FWake.wait_for(lock, std::chrono::seconds(TLogFiles::IdleSeconds), due)) {
                FIdle = false;
                // Closing can be slow, so it runs without the lock; lines given meanwhile are
                // found at the top of the loop.
                lock.unlock();
                FFiles.CloseAll();
                lock.lock();
                continue;
            }
            FIdle = false;
            FWake.wait_for(lock, GatherTime, [&] { return FHurry || FStop || FClosesAsked > 0; });
            continue;
        }
        // FWriting is empty here, so the swap leaves an empty queue. Callers held back by the size
        // limit can go on while this batch is being written.
        FWriting.swap(FQueue);
        FQueuedBytes = 0;
        const std::uint64_t closes = std::exchange(FClosesAsked, 0);
        FWritten.notify_all();
        lock.unlock();
        std::vector<TLogFailure> failures;
        WriteLines(FWriting, failures);
        // Closes after the batch, so lines given before the request are written first.
        if (closes > 0)
            FFiles.CloseAll();
        const std::size_t written = FWriting.size();
        ReuseBatch(FWriting);
        lock.lock();
        // Raised only after the writing, and under the same lock as the failures, so a caller
        // released by WaitForWriter finds them in place.
        FDone += written + closes;
        if (!failures.empty()) {
            std::move(failures.begin(), failures.end(), std::back_inserter(FFailures));
            FHasFailures.store(true, std::memory_order_release);
        }
        FWritten.notify_all();
    }
    lock.unlock();
    FFiles.CloseAll();
}

// The batch's buffer goes back to the queue at the next swap, so a flood's batches do not grow a fresh
// vector each time (the freed buffers of every size would be left as holes among the lines' strings).
// A buffer past a flood's usual batch is given back.
void TLogWriter::ReuseBatch(std::vector<TLine>& batch)
{
    constexpr std::size_t KeptLines = 1024;
    if (batch.capacity() > KeptLines)
        std::vector<TLine>().swap(batch);
    else
        batch.clear();
}

void TLogWriter::WriteLines(const std::vector<TLine>& lines, std::vector<TLogFailure>& failures)
{
    // Each file is compared with its path once per batch rather than once per line.
    FFiles.CheckAgain();
    for (const TLine& line : lines) {
        if (std::optional<TLogFailure> failure =
                FFiles.WriteLine(*line.Path, LineBreakOf(line.IsHTML), line.Text, line.When)) {
            // TLogFiles knows only paths, so the server name is filled in here.
            failure->Server = line.Server;
            failures.push_back(std::move(*failure));
        }
    }
}

} // namespace ombrel
