#pragma once
// A private temporary macro folder, and small file helpers for the macro tests.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace ombrel::testing {

class TTempMacroFolder {
public:
    TTempMacroFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "ombrel-macros-XXXXXX").string();
        FBase = ::mkdtemp(pattern.data());
        std::filesystem::create_directories(FBase / "Macros");
    }
    ~TTempMacroFolder() { std::filesystem::remove_all(FBase); }
    TTempMacroFolder(const TTempMacroFolder&) = delete;
    TTempMacroFolder& operator=(const TTempMacroFolder&) = delete;

    std::filesystem::path Base() const { return FBase; }
    // The macro folder, with its trailing "/".
    std::string Dir() const { return (FBase / "Macros").string() + "/"; }
    std::string Path(const std::string& relative) const { return Dir() + relative; }

private:
    std::filesystem::path FBase;
};

inline void WriteFile(const std::string& path, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

inline std::string ReadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Dates a file back, as a macro file saved a while ago would be.
inline void Backdate(const std::string& path) {
    std::filesystem::last_write_time(path,
                                     std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
}

} // namespace ombrel::testing
