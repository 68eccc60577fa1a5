/*
 * Gives a test its own directory under the system's temporary path and reads and writes files
 * there as unchanged bytes. Path() ends in a slash, so File() forms a full name by plain joining.
 */
#pragma once
// A fresh folder per test, removed with everything in it afterwards.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdlib.h>
#include <string>

namespace ombrel::test {

class TTempFolder {
public:
    TTempFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "ombrel-settings-XXXXXX").string();
        // mkdtemp fills in the X's inside pattern itself, so pattern already holds the real name
        // when the slash is added.
        FPath = ::mkdtemp(pattern.data()) ? pattern + "/" : std::string();
    }
    ~TTempFolder()
    {
        // The overload with an error code reports failure without throwing, which a destructor
        // must not do.
        std::error_code ignored;
        std::filesystem::remove_all(FPath, ignored);
    }
    // A copy would delete the folder while the other object still uses it.
    TTempFolder(const TTempFolder&) = delete;
    TTempFolder& operator=(const TTempFolder&) = delete;

    // The folder with its delimiter.
    const std::string& Path() const { return FPath; }
    std::string File(const std::string& name) const { return FPath + name; }

    void Write(const std::string& name, const std::string& bytes) const
    {
        std::ofstream(File(name), std::ios::binary) << bytes;
    }
    std::string Read(const std::string& name) const
    {
        std::ifstream file(File(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }

private:
    std::string FPath;
};

} // namespace ombrel::test
