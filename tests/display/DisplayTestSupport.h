#pragma once
// Shared pieces of the display tests: fixed moments in local time (the tests run in Asia/Tokyo), and a
// formatter writing under a temp data folder.
#include "display/ZIVOFontSetting.h"
#include "settings/DataFolders.h"
#include "support/RecordingView.h"
#include "support/TempFolder.h"

#include <ctime>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace ombrel {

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

    testing::TTempFolder FData;
    std::time_t FNow = LocalMoment(2026, 12, 21, 12, 34, 56);
    TRecordingView FView;
    std::unique_ptr<TIRCFontModule> FModule;
};

} // namespace ombrel
