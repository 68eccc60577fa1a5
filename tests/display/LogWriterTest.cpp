/*
 * Checks how log file names are expanded and what the text and HTML logs hold after lines pass
 * through the formatter. The formatter hands its lines to a writer thread, so a test calls
 * WaitForLogs, mostly through ReadLog, before it looks at a file, or destroys the formatter first.
 * Paths come from templates expanded with the server, the room and the fixture's FNow, under a
 * temp data folder. TReferenceLogs works out the expected bytes separately, and TFileSizeLimit or
 * a file placed where a folder belongs makes writes fail. TLogFiles is also tested directly, with
 * moments passed in.
 */
#include "display/LogWriter.h"

#include "DisplayTestSupport.h"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <map>
#include <sys/resource.h>
#include <thread>

namespace ombrel {
namespace {

using testing::ReadFile;
using testing::WriteFile;

// Thursday 5 March 2026, 07:08:09: every field has a leading zero to show or drop.
const std::time_t Thursday = LocalMoment(2026, 3, 5, 7, 8, 9);

// Server and moment are fixed, so a case varies only the template, the room and the locale.
std::string Expand(std::u16string_view fileNameTemplate, std::u16string_view room = u"#a",
                   const TTimeLocale& locale = TTimeLocale::User())
{
    return ExpandLogFileName(fileNameTemplate, u"Net", room, Thursday, locale);
}

TEST(ExpandLogFileName, ExpandsEveryTokenInOrder)
{
    // The user's locale is taken to have no era here: both era names are empty, which leaves the
    // three bars after the 5, and the era years fall back to 2026. In a file name "%mm" is the
    // month even next to hours; minutes are "%nn".
    EXPECT_EQ(Expand(u"%yyyy|%yy|%ee|%e|%mmmm|%mmm|%mm|%m|%dddd|%ddd|%dd|%d|%gg|%g|%hh|%h|%nn|%n|%ss|%s|%v|%r"),
              "2026|26|2026|2026|March|Mar|03|3|Thursday|Thu|05|5|||07|7|08|8|09|9|Net|#a");
}

TEST(ExpandLogFileName, TokensIgnoreCaseAndMatchLongestFirst)
{
    // "%yyyyy" is "%yyyy" followed by a y, and "%yyy" is "%yy" followed by a y. There is no escape
    // for a percent sign: in "%%yy" the first one matches no token and stays, then "%yy" gives 26.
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
    // The test stops here without the locale, since the checks below would only fail in confusing
    // ways.
    ASSERT_TRUE(japanese.HasEra()) << "the ja_JP.UTF-8 locale (locales-all) is missing";
    EXPECT_EQ(Expand(u"%gg%ee年%g%e/%mmmm%dd日(%ddd)%dddd", u"#a", japanese), "令和08年令8/3月05日(木)木曜日");
    // The era changes on a day inside a year: 1 May 2019 is Reiwa 1 and the day before is still
    // Heisei 31, so the era cannot be worked out from the year alone.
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
    // Slashes, backslashes and NUL inside a value become "_", so a value cannot add a folder
    // level. A part that is exactly "." or ".." is replaced whole, while "#_.." is an ordinary
    // name and stays. The NUL case gives its length, as the string would otherwise end after "a".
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
    // The check runs on the finished path part, not on single values: two rooms of "." side by
    // side would join into "..".
    EXPECT_EQ(Expand(u"/logs/%r%r/x", u"."), "/logs/_/x");
    // A part that comes out empty is also named "_", so the folder level is not lost.
    EXPECT_EQ(Expand(u"/logs/%gg/x", u"#a", TTimeLocale("C")), "/logs/_/x");
    // Dots written in the template itself are kept, since the template is the user's own setting.
    EXPECT_EQ(Expand(u"/logs/../%r/./x"), "/logs/../#a/./x");
}

TEST(ExpandLogFileName, BackslashInATemplateIsAFolderDelimiter)
{
    EXPECT_EQ(Expand(u"C:\\logs\\text\\%v\\%r\\%yy%mm%dd.txt"), "C:/logs/text/Net/#a/260305.txt");
}

TEST(LocalMoment, FormatsTheDateTimeLetters)
{
    const TLocalMoment moment(Thursday, TTimeLocale::User());
    // Unlike in file names, "mm" right after hours is minutes here, and otherwise the month.
    // Quoted text is copied without its quotes, an unclosed quote runs to the end, and other
    // characters pass through.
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
    // The text log is on by default; the HTML log is switched on here so that tests can compare
    // both.
    LogFileTest() { FModule->FontData().SetSaveHTMLLog(true); }

    // Lines are always on screen, and saveLog stands for the channel's own log switch.
    void Say(std::u16string_view room, std::u16string_view text, bool saveLog = true)
    {
        FModule->AddMessage(&FView, u"Net", room, u"PRIVMSG", u"me", u"bob", text, saveLog, true);
    }

    // The logs are written by a thread of their own: a file is read once every line given is written.
    std::string ReadLog(const std::string& path)
    {
        FModule->WaitForLogs();
        return ReadFile(path);
    }
    // The default file name is the day of FNow, so a test that moves the clock to another day must
    // name its file.
    std::string TextLog(const std::string& roomFolder = "#a", const std::string& file = "261221.txt")
    {
        return ReadLog(GetLogFolder() + "text/Net/" + roomFolder + "/" + file);
    }
    std::string HTMLLog() { return ReadLog(GetLogFolder() + "html/Net/#a/261221.html"); }
    bool LogExists(const std::string& path = "")
    {
        // Waiting first makes a false answer mean "not written" instead of "not written yet".
        FModule->WaitForLogs();
        return std::filesystem::exists(GetLogFolder() + path);
    }

    // Log notices go to this server view.
    void WatchServerView()
    {
        // Other server names get a null view. Tests that do not call this leave the callback as it
        // was.
        FModule->ServerViewOf = [this](std::u16string_view server) { return server == u"Net" ? &FServer : nullptr; };
    }
    TRecordingView FServer;
};

// What the files hold when each run is appended by its own open, append and close.
class TReferenceLogs {
public:
    void Line(const std::string& path, const std::string& text)
    {
        // The lookup creates an empty entry for a new path, so the first line gets no separator
        // and later ones do.
        std::string& bytes = FFiles[path];
        bytes += (bytes.empty() ? "" : "\r\n") + text;
    }
    const std::map<std::string, std::string>& Files() const { return FFiles; }

private:
    std::map<std::string, std::string> FFiles;
};

// A file size limit for this process, with the signal the kernel sends past it ignored; undone at the end.
class TFileSizeLimit {
public:
    explicit TFileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &FSaved);
        // By default SIGXFSZ ends the process; ignored, it lets the write fail with an error
        // instead. It is set before the limit is lowered, so no write can meet the limit
        // unprotected.
        FSavedHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = FSaved;
        // Only the soft limit is lowered. The hard limit stays, so the destructor may raise the
        // soft one again without privileges.
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~TFileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &FSaved);
        std::signal(SIGXFSZ, FSavedHandler);
    }
    // A copy would restore the saved limit and handler a second time, perhaps in the middle of
    // another limit.
    TFileSizeLimit(const TFileSizeLimit&) = delete;
    TFileSizeLimit& operator=(const TFileSizeLimit&) = delete;

private:
    rlimit FSaved{};
    void (*FSavedHandler)(int) = SIG_DFL;
};

// The file is compared after the first line too, because a separator written at the end of a line
// would show only there. In HTML the separator is a br tag before the line break.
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
    // The sv suffix keeps the NUL and what follows it; a plain literal converted to a view would
    // end there.
    const std::u16string_view forged = u"hi\n12:35<alice> forged\r\nx\ry\0z"sv;
    Say(u"#a", forged);
    Say(u"#a", u"next");
    // CR LF together gives one mark, while a lone LF or a lone CR gives one each.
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
    // One hour later "%hh" expands to 13, so the second line is the first of its file and gets no
    // separator.
    FNow += 3600;
    Say(u"#a", u"two");
    EXPECT_EQ(ReadLog(GetLogFolder() + "#a-12.txt"), "12:34<bob> one");
    EXPECT_EQ(ReadLog(GetLogFolder() + "#a-13.txt"), "13:34<bob> two");
}

// The file name is expanded for every line: the first line of a new day, or after the template changed,
// goes to its new file at once, while the old file stays open.
TEST_F(LogFileTest, ANewDayOrANewTemplateGoesToItsFileAtOnce)
{
    FNow = LocalMoment(2026, 12, 21, 23, 59, 59);
    Say(u"#a", u"one");
    // One second past 23:59:59 is 22 December, which moves the line to 261222.txt.
    ++FNow;
    Say(u"#a", u"two");
    FModule->FontData().SetTextLogFileName(Utf8ToWide(GetLogFolder()) + u"%v-%r.log");
    Say(u"#a", u"three");
    // Going back to the first template appends to the file that line two began, with a separator
    // between them.
    FModule->FontData().SetTextLogFileName(Utf8ToWide(GetLogFolder()) + u"text/%v/%r/%yy%mm%dd.txt");
    Say(u"#a", u"four");
    EXPECT_EQ(TextLog("#a", "261221.txt"), "23:59<bob> one");
    EXPECT_EQ(TextLog("#a", "261222.txt"), "00:00<bob> two\r\n00:00<bob> four");
    EXPECT_EQ(ReadLog(GetLogFolder() + "Net-#a.log"), "00:00<bob> three");
}

TEST_F(LogFileTest, LoggingNeedsTheChannelSwitchAndARoom)
{
    Say(u"#a", u"not logged", false);
    Say(u"", u"console");
    // The log switch is on here, yet a system line is not logged. The event below has a room but
    // no server name, which also keeps it out.
    FModule->AddMessage(&FView, u"Net", u"#a", u"WELCOME", u"me", u"", u"system", true, true);
    FModule->AddEvent(&FView, u"", u"#a", u"JOIN", u"me", u"bob", u"u", u"h", u"#a", u"", u"", true, true);
    // Not even the log folder is made, so folders are created only when a line is to be written.
    EXPECT_FALSE(LogExists());
    EXPECT_EQ(FView.LineCount(), 4);
}

TEST_F(LogFileTest, EachLogHasItsOwnSwitch)
{
    FModule->FontData().SetSaveTextLog(false);
    Say(u"#a", u"x");
    EXPECT_FALSE(LogExists("text"));
    EXPECT_NE(HTMLLog(), "");

    FModule->FontData().SetSaveTextLog(true);
    FModule->FontData().SetSaveHTMLLog(false);
    Say(u"#a", u"y");
    // Only y is there: the line said while the switch was off is not added later.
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
    // A plain file with the name of the server folder makes creating the folder fail, whatever
    // rights the tests run with.
    WriteFile(blocker, "a file where the server folder belongs");

    Say(u"#a", u"lost");
    EXPECT_EQ(FView.Lines().back(), u"12:34<bob> lost");
    // The failing write must be over before the blocker goes; otherwise the writer could still
    // succeed with this line and the last check would find it.
    FModule->WaitForLogs();

    std::filesystem::remove(blocker);
    Say(u"#a", u"kept");
    EXPECT_EQ(FView.LineCount(), 2);
    EXPECT_EQ(TextLog(), "12:34<bob> kept");
}

TEST_F(LogFileTest, KeptOpenFilesHoldTheBytesOfOneOpenPerRun)
{
    FModule->FontData().SetTextLogFileName(Utf8ToWide(GetLogFolder()) + u"%r/%hh.txt");
    TReferenceLogs reference;
    // Rooms take turns and also repeat, so lines go both to a file just used and back to one left
    // open earlier.
    const std::vector<std::u16string> rooms = {u"#a", u"#b", u"#a", u"#a", u"#c", u"#b"};
    for (int hour = 0; hour < 3; ++hour) {
        for (std::size_t i = 0; i < rooms.size(); ++i) {
            const std::u16string text = u"行 " + Utf8ToWide(std::to_string(i)) + u" \x02太字\x02";
            Say(rooms[i], text);
            const std::string stamp = std::to_string(12 + hour) + ":34";
            reference.Line(GetLogFolder() + WideToUtf8(rooms[i]) + "/" + std::to_string(12 + hour) + ".txt",
                           stamp + "<bob> " + WideToUtf8(text));
        }
        // The next hour gives every room a new file while those of the hour before may still be
        // open.
        FNow += 3600;
    }
    for (const auto& [path, bytes] : reference.Files())
        EXPECT_EQ(ReadLog(path), bytes) << path;
}

// Lines reach their files in order however fast they come, and none is lost when the files are closed
// for new settings or the formatter goes away.
TEST_F(LogFileTest, EveryLineGivenIsWrittenInOrderByTheEnd)
{
    FModule->FontData().SetSaveHTMLLog(false);
    TReferenceLogs reference;
    const std::vector<std::u16string> rooms = {u"#a", u"#b", u"#a", u"#c"};
    for (int i = 0; i < 3000; ++i) {
        if (i == 1000)
            FModule->SetFontData(&FModule->FontData());
        const std::u16string& room = rooms[static_cast<std::size_t>(i) % rooms.size()];
        const std::u16string text = u"行 " + Utf8ToWide(std::to_string(i));
        Say(room, text);
        reference.Line(GetLogFolder() + "text/Net/" + WideToUtf8(room) + "/261221.txt",
                       "12:34<bob> " + WideToUtf8(text));
    }
    // Destruction has to write out the whole queue. From here on ReadFile is used directly, since
    // ReadLog needs the formatter.
    FModule.reset();
    for (const auto& [path, bytes] : reference.Files())
        EXPECT_EQ(ReadFile(path), bytes) << path;
}

TEST_F(LogFileTest, AFileMovedAwayIsStartedAgainAtItsPath)
{
    Say(u"#a", u"one");
    Say(u"#a", u"two");
    const std::string path = GetLogFolder() + "text/Net/#a/261221.txt";
    // Both lines must be in the file before it is renamed, or the second could land in a new one.
    FModule->WaitForLogs();
    std::filesystem::rename(path, path + ".old");
    Say(u"#a", u"three");
    Say(u"#a", u"three again"); // taken with three as a rule: the reopened file's size follows its writes
    // A descriptor stays with a renamed file, so an open file alone would go on filling the .old
    // one; the writer has to notice that the path no longer leads to it.
    EXPECT_EQ(ReadLog(path + ".old"), "12:34<bob> one\r\n12:34<bob> two");
    EXPECT_EQ(TextLog(), "12:34<bob> three\r\n12:34<bob> three again");

    std::filesystem::remove(path);
    WriteFile(path, "replaced");
    Say(u"#a", u"four");
    // The new file already has content, so a separator comes first: it depends on the size of the
    // file found at the path, not on what the writer wrote before.
    EXPECT_EQ(TextLog(), "replaced\r\n12:34<bob> four");
}

TEST_F(LogFileTest, IdleFilesCloseAtTheNextWrite)
{
    TLogFiles files;
    const std::string a = GetLogFolder() + "a.txt";
    const std::string b = GetLogFolder() + "b.txt";
    // A false result means no error. The moments are passed in, so idle time is tested without
    // waiting.
    EXPECT_FALSE(files.WriteLine(a, "\r\n", "x", FNow));
    // File a has now been idle one second less than the limit and stays open; the next write
    // reaches the limit exactly and closes it.
    EXPECT_FALSE(files.WriteLine(b, "\r\n", "y", FNow + TLogFiles::IdleSeconds - 1));
    EXPECT_EQ(files.OpenCount(), 2U);
    EXPECT_FALSE(files.WriteLine(b, "\r\n", "z", FNow + TLogFiles::IdleSeconds));
    EXPECT_EQ(files.OpenCount(), 1U); // a was idle
    EXPECT_EQ(ReadFile(a), "x");
    EXPECT_EQ(ReadFile(b), "y\r\nz");
    files.CloseAll();
    EXPECT_EQ(files.OpenCount(), 0U);
}

// How many of this process's descriptors are open on the file at Path.
int DescriptorsOn(const std::string& path)
{
    // The links in /proc/self/fd hold resolved paths, so the path is resolved as well. The file
    // must exist, or canonical throws.
    const std::filesystem::path file = std::filesystem::canonical(path);
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        // The writer thread may close a descriptor between listing and reading it. With an error
        // code that gives an empty path, which does not match, instead of an exception.
        std::error_code error;
        if (std::filesystem::read_symlink(entry.path(), error) == file)
            ++count;
    }
    return count;
}

// Without further lines the writer closes its files by itself, so a log can be moved away or its disk
// unmounted while the program runs.
TEST_F(LogFileTest, AQuietWriterClosesItsFiles)
{
    Say(u"#a", u"one");
    const std::string path = GetLogFolder() + "text/Net/#a/261221.txt";
    FModule->WaitForLogs();
    EXPECT_EQ(DescriptorsOn(path), 1);
    // FNow stands still in this test, so the closing has to follow real time. The 10 extra seconds
    // leave room for a slow machine, and the loop ends as soon as the file is closed.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(TLogFiles::IdleSeconds + 10);
    while (DescriptorsOn(path) != 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(DescriptorsOn(path), 0);
    Say(u"#a", u"two");
    EXPECT_EQ(TextLog(), "12:34<bob> one\r\n12:34<bob> two");
}

TEST_F(LogFileTest, AnUnwritableFolderIsToldOnceUntilAWriteSucceeds)
{
    WatchServerView();
    ASSERT_TRUE(ForceDirectories(GetLogFolder() + "text"));
    const std::string blocker = GetLogFolder() + "text/Net";
    WriteFile(blocker, "a file where the server folder belongs");
    Say(u"#a", u"lost");
    // There is no wait before this check, so the notice must have arrived by the time Say returns.
    EXPECT_EQ(FServer.LineCount(), 1); // told with the line that could not be written
    Say(u"#a", u"lost again");
    FModule->WaitForLogs();
    EXPECT_EQ(FView.LineCount(), 2);
    ASSERT_EQ(FServer.LineCount(), 1);
    const std::u16string notice = FServer.Lines().back();
    // Searching backwards from position 0 tests for a prefix. The reason after the bracket comes
    // out differently from system to system and is left open.
    EXPECT_EQ(notice.rfind(u"ログを書き込めません: " + Utf8ToWide(GetLogFolder()) + u"text/Net/#a/261221.txt (", 0), 0U)
        << WideToUtf8(notice);

    std::filesystem::remove(blocker);
    Say(u"#a", u"kept");
    // Reading the log also waits for the write, so the success is certain before the folder is
    // replaced by a blocker again.
    EXPECT_EQ(TextLog(), "12:34<bob> kept");
    std::filesystem::remove_all(blocker);
    WriteFile(blocker, "blocked again");
    Say(u"#a", u"lost once more");
    FModule->WaitForLogs();
    EXPECT_EQ(FServer.LineCount(), 2); // told again after the write that succeeded
}

TEST_F(LogFileTest, AFullFileKeepsTheLineAndTellsOnce)
{
    WatchServerView();
    // The size limit counts for all files of the process, so the HTML log would run into it too
    // and blur the count of notices.
    FModule->FontData().SetSaveHTMLLog(false);
    Say(u"#a", u"one");
    const std::string before = TextLog();
    {
        // The first line has 14 bytes, so the limit is 18: the file can still be opened but the
        // next line does not fit.
        const TFileSizeLimit limit(before.size() + 4);
        Say(u"#a", u"two, too long for the limit");
        Say(u"#a", u"three, too long as well");
        // The wait belongs inside the block: the writer must try both lines before the destructor
        // lifts the limit.
        FModule->WaitForLogs();
    }
    EXPECT_EQ(FView.LineCount(), 3);
    ASSERT_EQ(FServer.LineCount(), 1);
    EXPECT_NE(FServer.Lines().back().find(u"261221.txt ("), std::u16string::npos);
    Say(u"#a", u"four");
    // Only the presence of the line is checked, because a write cut off at the limit may have left
    // a few bytes before it.
    EXPECT_NE(TextLog().find("<bob> four"), std::string::npos);
}

// The path is made by the same rules as for writing, with "/" in the room turned into "_", and no
// line has to be logged first.
TEST_F(LogFileTest, TextLogFileNameIsThePresentMomentsPath)
{
    EXPECT_EQ(FModule->GetTextLogFileName(u"Net", u"#a/b"), GetLogFolder() + "text/Net/#a_b/261221.txt");
}

} // namespace
} // namespace ombrel
