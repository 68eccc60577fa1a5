// Unreadable settings files are copied beside themselves before they are written again, and the start
// notices tell the user where the copy is.
#include "settings/BrokenFile.h"

#include "platform/Credentials.h"
#include "settings/CConnect.h"
#include "support/TempFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace ombrel {
namespace {

using ::testing::HasSubstr;

TEST(BrokenFileTest, CopiesKeepTheBytesAndNeverReplaceAnEarlierCopy)
{
    testing::TTempFolder folder;
    folder.Write("Servers.ini", std::string("\x01\x02garbage\0\xff", 12));
    const std::string original = folder.File("Servers.ini");
    const std::time_t when = 1'800'000'000;
    const std::string first = KeepBrokenCopy(original, when);
    const std::string second = KeepBrokenCopy(original, when);
    EXPECT_THAT(first, ::testing::MatchesRegex(".*/Servers\\.ini\\.broken-[0-9]{8}-[0-9]{6}"));
    EXPECT_EQ(second, first + "-1");
    EXPECT_EQ(testing::ReadFile(first), folder.Read("Servers.ini"));
    EXPECT_EQ(testing::ReadFile(second), folder.Read("Servers.ini"));
    EXPECT_EQ(KeepBrokenCopy(folder.File("missing.ini"), when), "");
}

// The start's reading of Servers.ini: a damaged file leaves a copy and one notice naming it, a count
// the file cannot back one warning, and a good file nothing.
TEST(BrokenFileTest, ServersAtStartTellTheUserOnce)
{
    testing::TTempFolder folder;
    TMemoryCredentials credentials;
    const std::string file = folder.File("Servers.ini");
    const auto load = [&](const std::string& text) {
        folder.Write("Servers.ini", text);
        TIRCConnectServerList list;
        LoadServersAtStart(list, file, credentials);
        return std::make_pair(list.Count(), TakeStartNotices());
    };

    const auto [damagedCount, damaged] = load("[Servers]\nCount=-5\n[Servers<0>]\nName=a\n");
    EXPECT_EQ(damagedCount, 0);
    ASSERT_EQ(damaged.size(), 1u);
    EXPECT_THAT(WideToUtf8(damaged[0]), HasSubstr("Servers.ini.broken-"));
    EXPECT_THAT(WideToUtf8(damaged[0]), HasSubstr("初期の設定で始めます"));

    const auto [cutCount, cut] = load("[Servers]\nCount=1000\n[Servers<0>]\nName=a\n[Servers<1>]\nName=b\n");
    EXPECT_EQ(cutCount, 2);
    ASSERT_EQ(cut.size(), 1u);
    EXPECT_THAT(WideToUtf8(cut[0]), HasSubstr("件数"));

    const auto [clearCount, clear] = load("[Servers]\nCount=1\n[Servers<0>]\nName=a\nPassword=hunter2\n");
    EXPECT_EQ(clearCount, 1);
    ASSERT_EQ(clear.size(), 1u);
    EXPECT_THAT(WideToUtf8(clear[0]), HasSubstr("キーリング"));
    EXPECT_THAT(folder.Read("Servers.ini"), HasSubstr("Password=hunter2"));

    const auto [goodCount, good] = load("[Servers]\nCount=1\n[Servers<0>]\nName=a\n");
    EXPECT_EQ(goodCount, 1);
    EXPECT_TRUE(good.empty());
}

} // namespace
} // namespace ombrel
