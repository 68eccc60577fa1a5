// The published version read from a page, its comparison with the program's own, and the daily trigger.
#include "update/UpdateCheck.h"

#include <gtest/gtest.h>

using namespace ombrel;
using namespace std::chrono;

namespace {

struct TPageCase {
    const char* Body;
    const char16_t* Version;
};

TEST(PublishedVersionText, IsCutFromTheDownloadHeadingsFirstStrongText)
{
    // The search starts at the heading, so the "old" text before it is passed over, and it ends at
    // the first strong text after it. A page that lacks either gives an empty version.
    const TPageCase cases[] = {
        {"<p><strong>old</strong></p><h3>ダウンロード</h3><p>最新版 <strong>1.109</strong> です</p>", u"1.109"},
        {"<h3>ダウンロード</h3><strong>2.000</strong><strong>9.999</strong>", u"2.000"},
        {"<h3>ダウンロード</h3><strong>1.200", u"1.200"}, // no closing tag: the rest
        {"<h3>Download</h3><strong>1.200</strong>", u""}, // no heading
        {"<h3>ダウンロード</h3><b>1.200</b>", u""},       // no strong text
        {"", u""},
    };
    for (const TPageCase& page : cases)
        EXPECT_EQ(PublishedVersionText(page.Body), page.Version) << page.Body;
}

TEST(ParseVersionText, ReadsMajorMinorAndTheLastTwoDigitsAsRelease)
{
    struct TCase {
        const char16_t* Text;
        TVersionTriple Triple;
    };
    // After the point the last two characters are the release and what stands before them is the
    // minor number: "1230" gives 12 and 30, "09" gives 0 and 9. A part that isn't a number counts
    // as 0, as "x" and "y8" do.
    const TCase cases[] = {
        {u"1.108", {1, 1, 8}}, {u"2.012", {2, 0, 12}}, {u"1.09", {1, 0, 9}},       {u"3", {3, 0, 0}},
        {u"x.1y8", {0, 1, 0}}, {u"", {0, 0, 0}},       {u"10.1230", {10, 12, 30}},
    };
    for (const TCase& c : cases) {
        const TVersionTriple parsed = ParseVersionText(c.Text);
        EXPECT_EQ(parsed, c.Triple) << std::string(c.Text, c.Text + std::char_traits<char16_t>::length(c.Text));
    }
}

TEST(ParseVersionText, OnlyAGreaterPublishedVersionIsNewer)
{
    const TVersionTriple own{1, 1, 8};
    EXPECT_GT(ParseVersionText(u"1.109"), own);
    EXPECT_GT(ParseVersionText(u"2.000"), own);
    EXPECT_FALSE(ParseVersionText(u"1.108") > own);
    // This reads as 1, 0, 99. The minor number is compared before the release, so 99 doesn't
    // outweigh it.
    EXPECT_FALSE(ParseVersionText(u"1.099") > own);
    // A page without a version parses as 0, 0, 0 and so can't announce an update.
    EXPECT_FALSE(ParseVersionText(PublishedVersionText("no markers here")) > own);
}

TEST(UpdateCheckDue, OncePerDayAndAtOnceWithoutAStoredDay)
{
    const year_month_day today = 2026y / December / 25d;
    EXPECT_FALSE(UpdateCheckDue(today, today));
    EXPECT_TRUE(UpdateCheckDue(2026y / December / 24d, today));
    // A stored day in the future, as after a clock change, doesn't trigger a check.
    EXPECT_FALSE(UpdateCheckDue(2026y / December / 26d, today));
    EXPECT_EQ(NoLastCheckDay(today), 2026y / December / 5d);
    EXPECT_TRUE(UpdateCheckDue(NoLastCheckDay(today), today));
}

} // namespace
