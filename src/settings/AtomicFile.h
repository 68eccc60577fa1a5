#pragma once
// Replacing a file so that a failure never leaves a half-written one behind: the bytes go to a temporary
// file in the same folder, are flushed to disk, and only then take the old file's place.
#include <string>
#include <string_view>

namespace ombrel {

// False when the file cannot be written; Error then says why and the old file is untouched. A new file
// is readable by its owner only; a replaced one keeps its permissions.
bool WriteFileAtomically(const std::string& fileName, std::string_view bytes, std::string& error);

} // namespace ombrel
