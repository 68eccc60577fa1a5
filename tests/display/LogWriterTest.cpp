#include "display/LogWriter.h"

#include "DisplayTestSupport.h"

#include <filesystem>

namespace ombrel {
namespace {

using testing::ReadFile;
using testing::WriteFile;

// Thursday 5 March 2026, 07:08:09: every field has a leading zero to show or drop.
const std::time_t Thursday = LocalMoment(2026, 3, 5, 7, 8, 9);

std::string Expand(std::u16string_view fileNameTemplate, std::u16string_view room = u"#a",
                   const TTimeLocale& locale = TTimeLocale::User())
{
    return ExpandLogFileName(fileNameTemplate, u"Net", room, Thursday, locale);
}

TEST(ExpandLogFileName, ExpandsEveryTokenInOrder)
{
    EXPECT_EQ(Expand(u"%yyyy|%yy|%ee|%e|%mmmm|%mmm|%mm|%m|%dddd|%ddd|%dd|%d|%gg|%g|%hh|%h|%nn|%n|%ss|%s|%v|%r"),
              "2026|26|2026|2026|March|Mar|03|3|Thursday|Thu|05|5|||07|7|08|8|09|9|Net|#a");
}

TEST(ExpandLogFileName, TokensIgnoreCaseAndMatchLongestFirst)
{
    const std::vector<std::pair<std::u16string, std::string>> cases = {
        {u"%yy%mm%dd.txt", "260305.txt"},      {u"%YY%Mm%dd.txt", "260305.txt"}, {u"%yyyyy", "2026y"}, {u"%yyy", "26y"},
        {u"%V/%R/%HH%NN%SS", "Net/#a/070809"}, {u"100%/%x%", "100%/%x%"},        {u"%%yy", "%26"},
    };
    for (const auto& [tmpl, expected] : cases)
        EXPECT_EQ(Expand(tmpl), expected) << WideToUtf8(tmpl);
}

TEST(ExpandLogFileName, JapaneseLocaleGivesTheImperialEra)
{
    const TTimeLocale japanese("ja_JP.UTF-8");
    ASSERT_TRUE(japanese.HasEra()) << "the ja_JP.UTF-8 locale (locales-all) is missing";
    EXPECT_EQ(Expand(u"%gg%ee年%g%e/%mmmm%dd日(%ddd)%dddd", u"#a", japanese), "令和08年令8/3月05日(木)木曜日");
    EXPECT_EQ(ExpandLogFileName(u"%gg%e", u"Net", u"#a", LocalMoment(2019, 5, 1, 0, 0, 0), japanese), "令和1");
    EXPECT_EQ(ExpandLogFileName(u"%gg%e", u"Net", u"#a", LocalMoment(2019, 4, 30, 0, 0, 0), japanese), "平成31");
}

TEST(ExpandLogFileName, LocaleWithoutEraGivesNoNameAndTheCommonYear)
{
    const TTimeLocale plain("C");
    EXPECT_FALSE(plain.HasEra());
    EXPECT_EQ(Expand(u"[%gg][%g]%ee-%e", u"#a", plain), "[][]2026-2026");
}

TEST(ExpandLogFileName, NamesCannotLeaveTheTemplatesFolders)
{
    const std::vector<std::pair<std::u16string, std::string>> cases = {
        {u"#\\..", "/logs/Net/#_../x.txt"},
        {u"..", "/logs/Net/_/x.txt"},
        {u".", "/logs/Net/_/x.txt"},
        {u"../../etc", "/logs/Net/.._.._etc/x.txt"},
        {u"a/b", "/logs/Net/a_b/x.txt"},
        {std::u16string(u"a\0b", 3), "/logs/Net/a_b/x.txt"},
        {u"#日本語", "/logs/Net/#日本語/x.txt"},
    };
    for (const auto& [room, expected] : cases)
        EXPECT_EQ(Expand(u"/logs/%v/%r/x.txt", room), expected) << WideToUtf8(room);
    EXPECT_EQ(Expand(u"/logs/%r%r/x", u"."), "/logs/_/x");
    EXPECT_EQ(Expand(u"/logs/%gg/x", u"#a", TTimeLocale("C")), "/logs/_/x");
    EXPECT_EQ(Expand(u"/logs/../%r/./x"), "/logs/../#a/./x");
}

TEST(ExpandLogFileName, BackslashInATemplateIsAFolderDelimiter)
{
    EXPECT_EQ(Expand(u"C:\\logs\\text\\%v\\%r\\%yy%mm%dd.txt"), "C:/logs/text/Net/#a/260305.txt");
}

TEST(LocalMoment, FormatsTheDateTimeLetters)
{
    const TLocalMoment moment(Thursday, TTimeLocale::User());
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"HH:NN", "07:08"},
        {"h:n:s", "7:8:9"},
        {"hh:mm", "07:08"},
        {"h:m", "7:8"},
        {"yyyy/mm/dd", "2026/03/05"},
        {"mmm ddd", "Mar Thu"},
        {"'hh' \"nn\" hh", "hh nn 07"},
        {"時hh分nn", "時07分08"},
        {"'open", "open"},
    };
    for (const auto& [format, expected] : cases)
        EXPECT_EQ(moment.Format(format), expected) << format;
}

// The formatter's logs, written under a temp data folder.
class LogFileTest : public FormatterTest {
protected:
    LogFileTest() { FModule->FontData().SetSaveHTMLLog(true); }

    void Say(std::u16string_view room, std::u16string_view text, bool saveLog = true)
    {
        FModule->AddMessage(&FView, u"Net", room, u"PRIVMSG", u"me", u"bob", text, saveLog, true);
    }

    std::string TextLog(const std::string& roomFolder = "#a", const std::string& file = "261221.txt") const
    {
        return ReadFile(GetLogFolder() + "text/Net/" + roomFolder + "/" + file);
    }
    std::string HTMLLog() const { return ReadFile(GetLogFolder() + "html/Net/#a/261221.html"); }
    bool AnyLog() const { return std::filesystem::exists(GetLogFolder()); }
};

TEST_F(LogFileTest, SeparatorsGoBetweenLinesOnly)
{
    Say(u"#a", u"one");
    EXPECT_EQ(TextLog(), "12:34<bob> one");
    Say(u"#a", u"two");
    EXPECT_EQ(TextLog(), "12:34<bob> one\r\n12:34<bob> two");
    EXPECT_EQ(HTMLLog(), "12:34<span style=\"color:Blue;\">&lt;bob&gt;</span> one<br />\r\n"
                         "12:34<span style=\"color:Blue;\">&lt;bob&gt;</span> two");
}

TEST_F(LogFileTest, ControlCodesStayInTheTextLogAndBecomeTagsInHTML)
{
    Say(u"#a", u"\x02"
               u"日本語\x02!");
    EXPECT_EQ(TextLog(), "12:34<bob> \x02日本語\x02!");
    EXPECT_EQ(HTMLLog(), "12:34<span style=\"color:Blue;\">&lt;bob&gt;</span> <b>日本語</b>!");
}

// A sender cannot start a log line of its own: CR, LF and NUL inside the text are written as marks.
TEST_F(LogFileTest, LineBreaksAndNulInsideTextAreMarks)
{
    using namespace std::string_view_literals;
    const std::u16string_view forged = u"hi\n12:35<alice> forged\r\nx\ry\0z"sv;
    Say(u"#a", forged);
    Say(u"#a", u"next");
    const std::string marked = "hi↵12:35<alice> forged↵x↵y␀z";
    EXPECT_EQ(TextLog(), "12:34<bob> " + marked + "\r\n12:34<bob> next");
    EXPECT_EQ(HTMLLog(),
              "12:34<span style=\"color:Blue;\">&lt;bob&gt;</span> hi↵12:35&lt;alice&gt; forged↵x↵y␀z<br />\r\n"
              "12:34<span style=\"color:Blue;\">&lt;bob&gt;</span> next");
}

TEST_F(LogFileTest, EachHourTemplateStartsItsFilesWithoutSeparator)
{
    FModule->FontData().SetTextLogFileName(Utf8ToWide(GetLogFolder()) + u"%r-%hh.txt");
    Say(u"#a", u"one");
    FNow += 3600;
    Say(u"#a", u"two");
    EXPECT_EQ(ReadFile(GetLogFolder() + "#a-12.txt"), "12:34<bob> one");
    EXPECT_EQ(ReadFile(GetLogFolder() + "#a-13.txt"), "13:34<bob> two");
}

TEST_F(LogFileTest, LoggingNeedsTheChannelSwitchAndARoom)
{
    Say(u"#a", u"not logged", false);
    Say(u"", u"console");
    FModule->AddMessage(&FView, u"Net", u"#a", u"WELCOME", u"me", u"", u"system", true, true);
    FModule->AddEvent(&FView, u"", u"#a", u"JOIN", u"me", u"bob", u"u", u"h", u"#a", u"", u"", true, true);
    EXPECT_FALSE(AnyLog());
    EXPECT_EQ(FView.LineCount(), 4);
}

TEST_F(LogFileTest, EachLogHasItsOwnSwitch)
{
    FModule->FontData().SetSaveTextLog(false);
    Say(u"#a", u"x");
    EXPECT_FALSE(std::filesystem::exists(GetLogFolder() + "text"));
    EXPECT_NE(HTMLLog(), "");

    FModule->FontData().SetSaveTextLog(true);
    FModule->FontData().SetSaveHTMLLog(false);
    Say(u"#a", u"y");
    EXPECT_EQ(TextLog(), "12:34<bob> y");
}

TEST_F(LogFileTest, RoomNamesStayInsideTheServerFolder)
{
    Say(u"#\\..", u"x");
    Say(u"..", u"y");
    EXPECT_EQ(TextLog("#_.."), "12:34<bob> x");
    EXPECT_EQ(TextLog("_"), "12:34<bob> y");
}

TEST_F(LogFileTest, FailedWritesKeepTheLineAndTheNextLineTriesAgain)
{
    ASSERT_TRUE(ForceDirectories(GetLogFolder() + "text"));
    const std::string blocker = GetLogFolder() + "text/Net";
    WriteFile(blocker, "a file where the server folder belongs");

    Say(u"#a", u"lost");
    EXPECT_EQ(FView.Lines().back(), u"12:34<bob> lost");

    std::filesystem::remove(blocker);
    Say(u"#a", u"kept");
    EXPECT_EQ(FView.LineCount(), 2);
    EXPECT_EQ(TextLog(), "12:34<bob> kept");
}

TEST_F(LogFileTest, TextLogFileNameIsThePresentMomentsPath)
{
    EXPECT_EQ(FModule->GetTextLogFileName(u"Net", u"#a/b"), GetLogFolder() + "text/Net/#a_b/261221.txt");
}

} // namespace
} // namespace ombrel
