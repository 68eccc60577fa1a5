/*
 * Cuts a byte buffer into views of its lines, which stay valid only while the caller keeps that
 * buffer alive.
 */
#include "macros/MacroFileIO.h"

namespace ombrel::macrofile {

std::vector<std::string_view> SplitLines(std::string_view bytes)
{
    std::vector<std::string_view> lines;
    while (!bytes.empty()) {
        const std::size_t end = bytes.find_first_of("\r\n");
        lines.push_back(bytes.substr(0, end));
        if (end == std::string_view::npos)
            break;
        // A CR LF pair counts as one break, so "a\r\n\r\nb" gives "a", an empty line and "b".
        const bool crlf = bytes[end] == '\r' && end + 1 < bytes.size() && bytes[end + 1] == '\n';
        bytes.remove_prefix(end + (crlf ? 2 : 1));
    }
    return lines;
}

} // namespace ombrel::macrofile
