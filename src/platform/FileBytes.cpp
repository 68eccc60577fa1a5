/*
 * Reads files and writes to stderr through plain POSIX calls, retrying those a signal interrupts,
 * and splits a buffer into lines that are views into it.
 */
#include "platform/FileBytes.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace ombrel {
namespace {

class TFileDescriptor {
public:
    // Takes ownership of the descriptor, so every return path of the reader closes it; a negative
    // one from a failed open is left alone.
    explicit TFileDescriptor(int fd) : FFd(fd) {}
    ~TFileDescriptor()
    {
        if (FFd >= 0)
            ::close(FFd);
    }
    TFileDescriptor(const TFileDescriptor&) = delete;
    TFileDescriptor& operator=(const TFileDescriptor&) = delete;

    int Get() const { return FFd; }

private:
    int FFd;
};

} // namespace

std::optional<std::string> ReadFileBytes(const std::string& path)
{
    TFileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.Get() < 0)
        return std::nullopt;
    std::string bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(file.Get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        // An error part way through discards what was read, so the caller never takes a truncated
        // file for a whole one.
        if (got < 0)
            return std::nullopt;
        if (got == 0)
            return bytes;
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
}

std::vector<std::string_view> SplitAtLineFeeds(std::string_view bytes)
{
    std::vector<std::string_view> lines;
    // "a\n\nb\n" gives "a", an empty line and "b": after the last LF nothing remains and the loop
    // ends.
    while (!bytes.empty()) {
        const std::size_t end = bytes.find('\n');
        lines.push_back(bytes.substr(0, end));
        if (end == std::string_view::npos)
            break;
        bytes.remove_prefix(end + 1);
    }
    return lines;
}

void WriteErrorLine(std::string_view text)
{
    // Text and line break are joined first, so that normally a single write carries both; the loop
    // below only finishes a partial write.
    std::string line(text);
    line += '\n';
    std::string_view rest = line;
    while (!rest.empty()) {
        const ssize_t written = ::write(STDERR_FILENO, rest.data(), rest.size());
        if (written < 0 && errno == EINTR)
            continue;
        // A failing stderr leaves nowhere to report to, so the rest of the line is dropped.
        if (written <= 0)
            return;
        rest.remove_prefix(static_cast<std::size_t>(written));
    }
}

} // namespace ombrel
