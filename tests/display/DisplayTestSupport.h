#pragma once
// Shared pieces of the display tests: a temp folder, whole-file reads and writes, fixed moments in local
// time (the tests run in Asia/Tokyo), and a formatter writing under a temp data folder.
#include "display/ZIVOFontSetting.h"
#include "settings/DataFolders.h"
#include "support/RecordingView.h"

#include <gtest/gtest.h>

#include <ctime>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>

namespace ombrel {

class TTempFolder {
public:
    TTempFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "ombrel-display-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("cannot create a temp folder");
        FPath = pattern;
    }
    ~TTempFolder() { std::filesystem::remove_all(FPath); }
    TTempFolder(const TTempFolder&) = delete;
    TTempFolder& operator=(const TTempFolder&) = delete;

    // The folder with a trailing "/".
    std::string Path() const { return FPath + "/"; }

private:
    std::string FPath;
};

inline std::string ReadFile(const std::string& fileName)
{
    std::ifstream in(fileName, std::ios::binary);
    std::ostringstream contents;
    contents << in.rdbuf();
    return contents.str();
}

inline void WriteFile(const std::string& fileName, const std::string& contents)
{
    std::ofstream(fileName, std::ios::binary) << contents;
}

inline std::time_t LocalMoment(int year, int month, int day, int hour, int minute, int second)
{
    std::tm parts{};
    parts.tm_year = year - 1900;
    parts.tm_mon = month - 1;
    parts.tm_mday = day;
    parts.tm_hour = hour;
    parts.tm_min = minute;
    parts.tm_sec = second;
    parts.tm_isdst = -1;
    return std::mktime(&parts);
}

// The formatter with its Styles.ini and logs in a temp data folder, at a moment the test controls.
class FormatterTest : public ::testing::Test {
protected:
    FormatterTest()
    {
        SetDataFolderBase(FData.Path());
        FModule = std::make_unique<TIRCFontModule>(FData.Path() + "Styles.ini");
        FModule->Clock = [this] { return FNow; };
    }
    ~FormatterTest() override
    {
        FModule.reset();
        SetDataFolderBase("");
    }

    TTempFolder FData;
    std::time_t FNow = LocalMoment(2026, 12, 21, 12, 34, 56);
    TRecordingView FView;
    std::unique_ptr<TIRCFontModule> FModule;
};

} // namespace ombrel
