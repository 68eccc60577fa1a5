#pragma once
// Line splitting shared by the macro files and the data files of the macro functions.
#include <string>
#include <string_view>
#include <vector>

namespace ombrel::macrofile {

// Lines ended by CR LF, CR or LF; a final line break adds no empty line.
std::vector<std::string_view> SplitLines(std::string_view bytes);

} // namespace ombrel::macrofile
