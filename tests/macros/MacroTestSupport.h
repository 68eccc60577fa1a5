#pragma once
// A private temporary macro folder, and small file helpers for the macro tests.
#include "support/TempFolder.h"

#include <chrono>
#include <filesystem>
#include <string>

namespace ombrel::testing {

class TTempMacroFolder {
public:
    TTempMacroFolder() { std::filesystem::create_directories(Dir()); }

    // The temp folder holding the macro folder, without a trailing "/".
    std::filesystem::path Base() const { return std::filesystem::path(FBase.Path()).parent_path(); }
    // The macro folder, with its trailing "/".
    std::string Dir() const { return FBase.File("Macros/"); }
    std::string Path(const std::string& relative) const { return Dir() + relative; }

private:
    TTempFolder FBase;
};

// Dates a file back, as a macro file saved a while ago would be.
inline void Backdate(const std::string& path)
{
    std::filesystem::last_write_time(path, std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
}

} // namespace ombrel::testing
