#pragma once
// Reading a whole file and writing a line to stderr without the C++ streams: their first use sets up the
// streams' locale and facets, about 0.4 MB of the C++ library's pages in a program that needs none of it.
// Paths are UTF-8.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ombrel {

// The whole file, or nothing when it cannot be read.
std::optional<std::string> ReadFileBytes(const std::string& path);
// The lines as std::getline reads them: split at each LF, a CR kept in its line, no empty line after a
// final LF.
std::vector<std::string_view> SplitAtLineFeeds(std::string_view bytes);
// Text and a line break to stderr, in one write.
void WriteErrorLine(std::string_view text);

} // namespace ombrel
