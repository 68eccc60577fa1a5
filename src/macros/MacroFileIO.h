#pragma once
// File helpers shared by the macro files and the data files of the macro functions. Paths are UTF-8.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ombrel::macrofile {

// The whole file, or nothing when it cannot be read.
std::optional<std::string> ReadBytes(const std::string& path);
// Lines ended by CR LF, CR or LF; a final line break adds no empty line.
std::vector<std::string_view> SplitLines(std::string_view bytes);

} // namespace ombrel::macrofile
