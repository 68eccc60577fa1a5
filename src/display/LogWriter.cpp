#include "display/LogWriter.h"

#include "display/TokenReplace.h"
#include "settings/DataFolders.h"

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

bool HasContent(const std::string& fileName)
{
    struct stat info {};
    return ::stat(fileName.c_str(), &info) == 0 && info.st_size > 0;
}

// Runs Write for the text log and then the HTML log, each when it applies, with its folder in place.
template <typename Write>
void ForEachLog(const TOmbrelChatFontSetting& settings, std::u16string_view serverName, std::u16string_view roomName,
                bool saveLog, std::time_t when, Write&& write)
{
    for (const TLogKind& log : LogKinds(settings)) {
        if (!Applies(log, serverName, roomName, saveLog))
            continue;
        const std::string path = ExpandLogFileName(log.FileNameTemplate, serverName, roomName, when);
        ForceFileFolder(path);
        write(log, path);
    }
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

void WriteLogBreak(const TOmbrelChatFontSetting& settings, std::u16string_view serverName, std::u16string_view roomName,
                   bool saveLog, std::time_t when)
{
    ForEachLog(settings, serverName, roomName, saveLog, when, [](const TLogKind& log, const std::string& path) {
        if (HasContent(path))
            AppendToFile(path, log.LineBreak);
    });
}

void WriteLogText(const TOmbrelChatFontSetting& settings, std::u16string_view serverName, std::u16string_view roomName,
                  bool saveLog, std::u16string_view rawText, std::u16string_view htmlFragment, std::time_t when)
{
    ForEachLog(settings, serverName, roomName, saveLog, when, [&](const TLogKind& log, const std::string& path) {
        AppendToFile(path, WideToUtf8(OneLogLine(log.IsHTML ? htmlFragment : rawText)));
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

bool AppendToFile(const std::string& fileName, std::string_view bytes)
{
    const int fd = ::open(fileName.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    bool written = true;
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            written = false;
            break;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return ::close(fd) == 0 && written;
}

} // namespace ombrel
