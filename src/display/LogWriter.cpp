#include "display/LogWriter.h"

#include "display/TokenReplace.h"
#include "platform/PosixCalls.h"
#include "settings/DataFolders.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ombrel {

namespace {

// The date-time tokens first (their letters are the format letters), then %v and %r.
constexpr std::array<std::u16string_view, 22> LogTokens = {
    u"%yyyy", u"%yy", u"%ee", u"%e",  u"%mmmm", u"%mmm", u"%mm", u"%m",  u"%dddd", u"%ddd", u"%dd",
    u"%d",    u"%gg", u"%g",  u"%hh", u"%h",    u"%nn",  u"%n",  u"%ss", u"%s",    u"%v",   u"%r",
};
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
    return name.empty() || name == u"." || name == u"..";
}

struct TLogKind {
    bool Enabled;
    const WideString& FileNameTemplate;
    std::string_view LineBreak;
    bool IsHTML;
};

std::array<TLogKind, 2> LogKinds(const TOmbrelChatFontSetting& settings)
{
    return {{
        {settings.SaveTextLog(), settings.TextLogFileName(), "\r\n", false},
        {settings.SaveHTMLLog(), settings.HTMLLogFileName(), "<br />\r\n", true},
    }};
}

bool Applies(const TLogKind& log, std::u16string_view serverName, std::u16string_view roomName, bool saveLog)
{
    return log.Enabled && saveLog && !serverName.empty() && !roomName.empty();
}

// Runs Write for the text log and then the HTML log, each when it applies, and gathers its failures.
template <typename Write>
std::vector<TLogFailure> ForEachLog(TLogFiles& files, const TOmbrelChatFontSetting& settings,
                                    std::u16string_view serverName, std::u16string_view roomName, bool saveLog,
                                    std::time_t when, Write&& write)
{
    std::vector<TLogFailure> failures;
    for (const TLogKind& log : LogKinds(settings)) {
        if (!Applies(log, serverName, roomName, saveLog))
            continue;
        if (std::optional<TLogFailure> failure =
                write(log, files.ExpandedPath(log.FileNameTemplate, serverName, roomName, when)))
            failures.push_back(std::move(*failure));
    }
    return failures;
}

// 0, or the errno of the write that failed.
int WriteAll(int descriptor, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t n = ::write(descriptor, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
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
        return SafeName(Utf8ToWide(moment.Format(WideToUtf8(LogTokens[index].substr(1)))));
    };
    // Tokens never span a delimiter, so each folder and file name can be expanded and checked alone.
    WideString path;
    std::size_t start = 0;
    while (true) {
        std::size_t end = fileNameTemplate.find_first_of(u"/\\", start);
        const std::u16string_view part =
            fileNameTemplate.substr(start, end == std::u16string_view::npos ? std::u16string_view::npos : end - start);
        bool replaced = false;
        WideString name = ReplaceTokens(part, LogTokens, CaseMode::IgnoreCase, valueOf, &replaced);
        path += replaced && IsRelativeStep(name) ? WideString(u"_") : name;
        if (end == std::u16string_view::npos)
            break;
        path += u'/';
        start = end + 1;
    }
    return WideToUtf8(path);
}

std::vector<TLogFailure> WriteLogBreak(TLogFiles& files, const TOmbrelChatFontSetting& settings,
                                       std::u16string_view serverName, std::u16string_view roomName, bool saveLog,
                                       std::time_t when)
{
    return ForEachLog(
        files, settings, serverName, roomName, saveLog, when,
        [&](const TLogKind& log, const std::string& path) { return files.Append(path, log.LineBreak, true, when); });
}

std::vector<TLogFailure> WriteLogText(TLogFiles& files, const TOmbrelChatFontSetting& settings,
                                      std::u16string_view serverName, std::u16string_view roomName, bool saveLog,
                                      std::u16string_view rawText, std::u16string_view htmlFragment, std::time_t when)
{
    return ForEachLog(
        files, settings, serverName, roomName, saveLog, when, [&](const TLogKind& log, const std::string& path) {
            return files.Append(path, WideToUtf8(OneLogLine(log.IsHTML ? htmlFragment : rawText)), false, when);
        });
}

void ForceFileFolder(const std::string& fileName)
{
    const std::size_t slash = fileName.rfind('/');
    if (slash == std::string::npos || slash == 0)
        return;
    const std::string folder = fileName.substr(0, slash);
    if (DirectoryExists(folder))
        return;
    ForceDirectories(folder);
}

// --- TLogFiles ------------------------------------------------------------------------------------

std::optional<TLogFailure> TLogFiles::Append(const std::string& path, std::string_view bytes, bool afterContent,
                                             std::time_t now)
{
    CloseIdle(now);
    int error = 0;
    TOpenFile* file = StartLine(path, error);
    if (file == nullptr)
        return Failed(path, error);
    file->LastWrite = now;
    if (!afterContent || file->Size > 0 || !file->Pending.empty())
        file->Pending += bytes;
    return std::nullopt;
}

std::vector<TLogFailure> TLogFiles::Flush()
{
    std::vector<TLogFailure> failures;
    for (TOpenFile& file : FFiles)
        if (std::optional<TLogFailure> failure = Write(file))
            failures.push_back(std::move(*failure));
    return failures;
}

const std::string& TLogFiles::ExpandedPath(std::u16string_view fileNameTemplate, std::u16string_view serverName,
                                           std::u16string_view roomName, std::time_t when)
{
    constexpr std::size_t MaxExpansions = 32;
    if (when != FExpandedAt || FExpansions.size() == MaxExpansions) {
        FExpansions.clear();
        FExpandedAt = when;
    }
    for (const TExpansion& known : FExpansions)
        if (known.Template == fileNameTemplate && known.Server == serverName && known.Room == roomName)
            return known.Path;
    return FExpansions
        .emplace_back(TExpansion{WideString(fileNameTemplate), WideString(serverName), WideString(roomName),
                                 ExpandLogFileName(fileNameTemplate, serverName, roomName, when)})
        .Path;
}

// The file at Path for the next bytes of a line. As a line starts on a file, the file must still be the
// one the path names (one moved, deleted or replaced is closed and the path opened again) and its size
// decides the separator.
TLogFiles::TOpenFile* TLogFiles::StartLine(const std::string& path, int& error)
{
    const auto found = std::find_if(FFiles.begin(), FFiles.end(), [&](const TOpenFile& f) { return f.Path == path; });
    if (found != FFiles.end() && !found->Pending.empty())
        return &*found;
    struct stat named {};
    struct stat open {};
    if (found != FFiles.end()) {
        if (::stat(path.c_str(), &named) == 0 && ::fstat(found->Descriptor, &open) == 0 &&
            named.st_dev == open.st_dev && named.st_ino == open.st_ino) {
            found->Size = open.st_size;
            return &*found;
        }
        Close(static_cast<std::size_t>(found - FFiles.begin()));
    }
    return Open(path, error);
}

TLogFiles::TOpenFile* TLogFiles::Open(const std::string& path, int& error)
{
    ForceFileFolder(path);
    const int descriptor = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    struct stat info {};
    if (descriptor < 0 || ::fstat(descriptor, &info) != 0) {
        error = errno;
        if (descriptor >= 0)
            ::close(descriptor);
        return nullptr;
    }
    if (FFiles.size() == MaxOpen) {
        const auto oldest = std::min_element(FFiles.begin(), FFiles.end(), [](const TOpenFile& a, const TOpenFile& b) {
            return a.LastWrite < b.LastWrite;
        });
        Close(static_cast<std::size_t>(oldest - FFiles.begin()));
    }
    return &FFiles.emplace_back(TOpenFile{path, descriptor, info.st_dev, info.st_ino, info.st_size, 0, {}});
}

std::optional<TLogFailure> TLogFiles::Write(TOpenFile& file)
{
    if (file.Pending.empty())
        return std::nullopt;
    const int error = WriteAll(file.Descriptor, file.Pending);
    file.Pending.clear();
    if (error != 0)
        return Failed(file.Path, error);
    std::erase(FFailing, file.Path);
    return std::nullopt;
}

void TLogFiles::Close(std::size_t index)
{
    Write(FFiles[index]);
    ::close(FFiles[index].Descriptor);
    FFiles.erase(FFiles.begin() + static_cast<std::ptrdiff_t>(index));
}

void TLogFiles::CloseIdle(std::time_t now)
{
    for (std::size_t i = FFiles.size(); i-- > 0;)
        if (FFiles[i].Pending.empty() && (now - FFiles[i].LastWrite >= IdleSeconds || now < FFiles[i].LastWrite))
            Close(i);
}

void TLogFiles::CloseAll()
{
    while (!FFiles.empty())
        Close(FFiles.size() - 1);
}

std::optional<TLogFailure> TLogFiles::Failed(const std::string& path, int error)
{
    if (std::find(FFailing.begin(), FFailing.end(), path) != FFailing.end())
        return std::nullopt;
    FFailing.push_back(path);
    return TLogFailure{path, posix::ErrnoText(error)};
}

} // namespace ombrel
