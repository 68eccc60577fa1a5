/*
 * Checks an ini file that is held in memory and written back as a whole. Reads and writes work on
 * the memory copy, and UpdateFile or the destructor puts changes on disk, which is why many tests
 * use inner blocks before reading the file. Names compare without regard to case. Files are read
 * as Shift_JIS, UTF-8 or marked UTF-16 and written as Shift_JIS unless that would lose or change
 * text. An update with nothing changed leaves the bytes alone, and a failed one keeps the old
 * file.
 */
#include "settings/IniFile.h"

#include "support/TempFolder.h"

#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/resource.h>

namespace ombrel {
namespace {

using namespace std::chrono;

class IniFileTest : public ::testing::Test {
protected:
    std::string Name() const { return FFolder.File("Settings.ini"); }
    // The order of a directory listing is unspecified, so compare the result directly only when
    // one entry is expected.
    std::vector<std::string> FolderEntries() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(FFolder.Path()))
            names.push_back(entry.path().filename().string());
        return names;
    }

    testing::TTempFolder FFolder;
};

TEST_F(IniFileTest, RewritesWholeFileWithSectionsInOrderAndSkipsEmptySections)
{
    FFolder.Write("Settings.ini", "[Main]\r\nOld=1\r\n[Gone]\r\nx=1\r\n");
    {
        TIniFile ini(Name());
        ini.WriteInteger(u"MainForm", u"Width", 640);
        // Finds the existing "Main" and "Old" and changes the value there; the file keeps its
        // first spelling.
        ini.WriteBool(u"main", u"old", false);
        ini.WriteString(u"MainForm", u"Name", u"");
        // Removing the last key leaves the section empty, and an empty section is not written.
        ini.DeleteKey(u"Gone", u"X");
        ini.WriteString(u"Empty", u"k", u"v");
        ini.DeleteKey(u"Empty", u"k");
    }
    // Each section ends with a blank line, the last one too. An empty value is still a key, so
    // "Name=" is written.
    EXPECT_EQ(FFolder.Read("Settings.ini"), "[Main]\r\nOld=0\r\n\r\n[MainForm]\r\nWidth=640\r\nName=\r\n\r\n");
}

TEST_F(IniFileTest, NamesCompareIgnoringCaseAndFirstDuplicateWins)
{
    FFolder.Write("Settings.ini", "[DCC]\nDir=/a/\n[dcc]\ndir=/b/\nOther = x \n");
    TIniFile ini(Name());
    // The two sections merge into one. The first "Dir" wins, while "Other", found only in the
    // second, is added.
    EXPECT_EQ(ini.ReadString(u"dcc", u"DIR", u""), u"/a/");
    // Spaces around the key and at the end of the line go, but the space after the equals sign
    // belongs to the value.
    EXPECT_EQ(ini.ReadString(u"Dcc", u"other", u""), u" x");
    EXPECT_TRUE(ini.SectionExists(u"DCC"));
    EXPECT_EQ(ini.ReadSections(), std::vector<WideString>{u"DCC"});
    EXPECT_EQ(ini.ReadSection(u"dCC"), (std::vector<WideString>{u"Dir", u"Other"}));
}

TEST_F(IniFileTest, UnreadableNumbersGiveTheDefault)
{
    struct TCase {
        const char* Text;
        std::int32_t Expected;
    };
    // Blanks around a number and a plus sign are accepted. One past the 32-bit maximum gives the
    // default instead of wrapping, while the minimum itself is still valid. Trailing letters spoil
    // the whole number: "12x" is not read as 12.
    const TCase cases[] = {{"42", 42},   {" -7 ", -7}, {"+3", 3},          {"", 99},
                           {"12x", 99},  {"abc", 99},  {"2147483648", 99}, {"-2147483648", INT32_MIN},
                           {"0x10", 99}, {"1.5", 99}};
    std::string text = "[S]\n";
    for (std::size_t i = 0; i < std::size(cases); ++i)
        text += "K" + std::to_string(i) + "=" + cases[i].Text + "\n";
    FFolder.Write("Settings.ini", text);
    TIniFile ini(Name());
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const WideString key = Utf8ToWide("K" + std::to_string(i));
        EXPECT_EQ(ini.ReadInteger(u"S", key, 99), cases[i].Expected) << cases[i].Text;
    }
    EXPECT_EQ(ini.ReadInteger(u"S", u"Missing", 99), 99);
}

TEST_F(IniFileTest, BooleansReadAsAnyNonZeroInteger)
{
    FFolder.Write("Settings.ini", "[S]\nA=0\nB=1\nC=2\nD=-1\nE=yes\n");
    TIniFile ini(Name());
    EXPECT_FALSE(ini.ReadBool(u"S", u"A", true));
    EXPECT_TRUE(ini.ReadBool(u"S", u"B", false));
    EXPECT_TRUE(ini.ReadBool(u"S", u"C", false));
    EXPECT_TRUE(ini.ReadBool(u"S", u"D", false));
    // "yes" is not a number, so the default comes back; both defaults are tried to show that it is
    // not simply read as true or false.
    EXPECT_TRUE(ini.ReadBool(u"S", u"E", true));
    EXPECT_FALSE(ini.ReadBool(u"S", u"E", false));
}

TEST_F(IniFileTest, ShiftJisAndUtf8FilesReadAlike)
{
    const std::string sjis = "[\x93\xFA\x96\x7B]\r\nName=\x83\x65\x83\x58\x83\x67\r\n";
    const std::string utf8 = "[日本]\r\nName=テスト\r\n";
    FFolder.Write("sjis.ini", sjis);
    FFolder.Write("utf8.ini", utf8);
    // The byte-order mark must be dropped, or the first line would not start with a bracket and
    // the section would be lost.
    FFolder.Write("bom.ini", "\xEF\xBB\xBF" + utf8);
    for (const char* name : {"sjis.ini", "utf8.ini", "bom.ini"}) {
        TIniFile ini(FFolder.File(name));
        EXPECT_EQ(ini.ReadString(u"日本", u"name", u""), u"テスト") << name;
    }
}

TEST_F(IniFileTest, WritesTheHostCodePage)
{
    {
        TIniFile ini(Name());
        ini.WriteString(u"S", u"Quit", u"日本語");
    }
    // Two bytes per character here and no byte-order mark.
    EXPECT_EQ(FFolder.Read("Settings.ini"), "[S]\r\nQuit=\x93\xFA\x96\x7B\x8C\xEA\r\n\r\n");
}

TEST_F(IniFileTest, TextTheHostCodePageCannotHoldIsKeptAsUtf8WithBom)
{
    {
        TIniFile ini(Name());
        ini.WriteString(u"S", u"A", u"日本");
        ini.WriteString(u"S", u"B", u"한국어 😀");
    }
    // One value that does not fit switches the whole file: A alone would have gone out as
    // Shift_JIS.
    EXPECT_EQ(FFolder.Read("Settings.ini"), "\xEF\xBB\xBF[S]\r\nA=日本\r\nB=한국어 😀\r\n\r\n");
    TIniFile again(Name());
    EXPECT_EQ(again.ReadString(u"S", u"B", u""), u"한국어 😀");
}

// Half-width katakana ﾂ｡ are C2 A1 in Shift_JIS, which is also valid UTF-8 (¡): such a file would read back
// wrong, so it is written as UTF-8.
TEST_F(IniFileTest, HostBytesThatLookLikeUtf8AreWrittenAsUtf8)
{
    {
        TIniFile ini(Name());
        ini.WriteString(u"S", u"A", u"\uFF82\uFF61");
    }
    EXPECT_TRUE(FFolder.Read("Settings.ini").starts_with("\xEF\xBB\xBF"));
    TIniFile again(Name());
    EXPECT_EQ(again.ReadString(u"S", u"A", u""), u"\uFF82\uFF61");
}

TEST_F(IniFileTest, LineBreakInValueNeverAddsLinesToTheFile)
{
    {
        TIniFile ini(Name());
        ini.WriteString(u"S", u"LoginCommand", u"JOIN #a\r\n[Servers]\r\nCount=9");
        EXPECT_EQ(ini.ReadString(u"S", u"LoginCommand", u""), u"JOIN #a\r\n[Servers]\r\nCount=9");
    }
    // Memory keeps the full text, but the file gets only the part before the first line break.
    // Written whole, the value would plant a [Servers] section in the file.
    EXPECT_EQ(FFolder.Read("Settings.ini"), "[S]\r\nLoginCommand=JOIN #a\r\n\r\n");
}

TEST_F(IniFileTest, NothingWrittenLeavesTheFileAlone)
{
    FFolder.Write("Settings.ini", "; comment\n[S]\nA=1\n");
    {
        TIniFile ini(Name());
        EXPECT_EQ(ini.ReadInteger(u"S", u"A", 0), 1);
        // Deleting a key that is not there must not count as a change, or the update would drop
        // the comment and turn the line ends into CRLF.
        ini.DeleteKey(u"S", u"Missing");
        EXPECT_TRUE(ini.UpdateFile());
    }
    EXPECT_EQ(FFolder.Read("Settings.ini"), "; comment\n[S]\nA=1\n");
}

TEST_F(IniFileTest, WritingTheValuesAlreadyThereLeavesTheFileAlone)
{
    FFolder.Write("Settings.ini", "; comment\n[S]\nA=1\nB=x\n");
    {
        TIniFile ini(Name());
        ini.WriteInteger(u"S", u"A", 1);
        // The names differ in case only and the value is equal, so this is no change either.
        ini.WriteString(u"s", u"b", u"x");
        EXPECT_TRUE(ini.UpdateFile());
    }
    EXPECT_EQ(FFolder.Read("Settings.ini"), "; comment\n[S]\nA=1\nB=x\n");
    {
        TIniFile ini(Name());
        ini.WriteInteger(u"S", u"A", 1);
        ini.WriteString(u"S", u"B", u"y");
        EXPECT_TRUE(ini.UpdateFile());
    }
    // One changed value rewrites the entire file: the comment is gone and the lines end in CRLF.
    EXPECT_EQ(FFolder.Read("Settings.ini"), "[S]\r\nA=1\r\nB=y\r\n\r\n");
}

TEST_F(IniFileTest, EraseSection)
{
    FFolder.Write("Settings.ini", "[A]\nx=1\n[B]\ny=2\n");
    {
        TIniFile ini(Name());
        ini.EraseSection(u"a");
        EXPECT_FALSE(ini.SectionExists(u"A"));
    }
    EXPECT_EQ(FFolder.Read("Settings.ini"), "[B]\r\ny=2\r\n\r\n");
}

// After erasing a section and deleting keys, every other key is still found under any letter case.
TEST_F(IniFileTest, LookupsSurviveErasedSectionsAndDeletedKeys)
{
    FFolder.Write("Settings.ini", "[A]\nx=1\n[B]\ny=2\nz=3\nw=4\n[C]\nv=5\n");
    TIniFile ini(Name());
    ini.EraseSection(u"b");
    // The section is new now, so it takes this spelling, moves behind C, and does not bring back
    // the old keys z and w.
    ini.WriteString(u"b", u"Y", u"new");
    ini.DeleteKey(u"A", u"X");
    ini.WriteString(u"a", u"q", u"6");
    EXPECT_EQ(ini.ReadString(u"B", u"y", u""), u"new");
    EXPECT_FALSE(ini.ValueExists(u"B", u"z"));
    EXPECT_EQ(ini.ReadString(u"c", u"V", u""), u"5");
    EXPECT_EQ(ini.ReadString(u"A", u"Q", u""), u"6");
    EXPECT_FALSE(ini.ValueExists(u"a", u"x"));
    // A lost its only key and then got another, yet it keeps its first place.
    EXPECT_EQ(ini.ReadSections(), (std::vector<WideString>{u"A", u"C", u"b"}));
}

TEST_F(IniFileTest, Utf16FilesWithAByteOrderMarkAreRead)
{
    const std::u16string text = u"[Main]\r\nName=日本\r\n";
    for (const bool bigEndian : {false, true}) {
        std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
        for (const char16_t c : text) {
            const char high = static_cast<char>(c >> 8);
            const char low = static_cast<char>(c & 0xFF);
            // Big-endian puts the high byte first: U+65E5 becomes 65 E5, and little-endian makes
            // it E5 65.
            bytes += bigEndian ? std::string{high, low} : std::string{low, high};
        }
        FFolder.Write("Settings.ini", bytes);
        {
            TIniFile ini(Name());
            EXPECT_FALSE(ini.Damaged());
            EXPECT_EQ(ini.ReadString(u"main", u"name", u""), u"日本");
            ini.WriteInteger(u"Main", u"Top", 1);
        }
        EXPECT_EQ(FFolder.Read("Settings.ini"), "[Main]\r\nName=\x93\xFA\x96\x7B\r\nTop=1\r\n\r\n")
            << "written back in the host code page";
    }
    // A surrogate without its partner reads as U+FFFD, so the value can be written back as it reads.
    FFolder.Write("Settings.ini", std::string("\xFF\xFE[\0M\0]\0\n\0k\0=\0\x00\xD8x\0", 18));
    {
        TIniFile ini(Name());
        EXPECT_EQ(ini.ReadString(u"M", u"k", u""), u"\uFFFDx");
        ini.WriteString(u"M", u"k", ini.ReadString(u"M", u"k", u""));
    }
    EXPECT_EQ(TIniFile(Name()).ReadString(u"M", u"k", u""), u"\uFFFDx");
}

// A file is damaged when it has text but no section header, or a NUL anywhere; it then reads as empty.
TEST_F(IniFileTest, DamagedFilesReadAsEmpty)
{
    const struct {
        std::string Bytes;
        // Tells an unusable file from one that is merely empty, since both read as having no
        // sections.
        bool Damaged;
    } cases[] = {
        {"\x13\x8f\xfe Name=x\n\x01\x02=\x7f", true},
        {std::string("[Main]\nName=x\n") + '\0', true},
        {"Name=x\nTop=1\n", true},
        {std::string("[\0M\0]\0", 6), true}, // UTF-16 without a byte-order mark
        {"", false},
        {" \r\n\r\n", false},
        {"; only a comment\n[Main]\nstray line\nName=x\n", false},
    };
    // Blank lines alone are not text, so such a file is intact. Once a header exists, stray lines
    // do no harm.
    for (const auto& c : cases) {
        FFolder.Write("Settings.ini", c.Bytes);
        const TIniFile ini(Name());
        EXPECT_EQ(ini.Damaged(), c.Damaged) << c.Bytes;
        if (c.Damaged) {
            EXPECT_TRUE(ini.ReadSections().empty()) << c.Bytes;
        }
    }
}

TEST_F(IniFileTest, DatesUseTheShortDateFormatAndAcceptOlderFiles)
{
    // The type is written in full because the variable of the same name already hides it inside
    // its own initialiser.
    const year_month_day day{year{2026}, December, std::chrono::day{22}};
    const year_month_day fallback{year{2000}, January, std::chrono::day{1}};
    {
        TIniFile ini(Name());
        ini.WriteDate(u"Main", u"Lastupdate", day);
        ini.WriteString(u"Main", u"Old", u"2025/03/04");
        ini.WriteString(u"Main", u"Bad", u"2025/13/40");
        ini.WriteString(u"Main", u"Junk", u"soon");
    }
    // Month, day, two-digit year. Reading must turn the 26 back into 2026.
    EXPECT_NE(FFolder.Read("Settings.ini").find("Lastupdate=12/22/26\r\n"), std::string::npos);
    TIniFile ini(Name());
    EXPECT_EQ(ini.ReadDate(u"Main", u"Lastupdate", fallback), day);
    EXPECT_EQ(ini.ReadDate(u"Main", u"Old", fallback), (year_month_day{year{2025}, March, std::chrono::day{4}}));
    // The shape is right but month 13 does not exist, so the date is checked as well as parsed.
    EXPECT_EQ(ini.ReadDate(u"Main", u"Bad", fallback), fallback);
    EXPECT_EQ(ini.ReadDate(u"Main", u"Junk", fallback), fallback);
    EXPECT_EQ(ini.ReadDate(u"Main", u"Missing", fallback), fallback);
}

TEST_F(IniFileTest, MissingFolderIsReported)
{
    TIniFile ini(FFolder.File("no/such/Settings.ini"));
    ini.WriteInteger(u"S", u"A", 1);
    // The update does not create missing folders; it returns false and the error names the file.
    EXPECT_FALSE(ini.UpdateFile());
    EXPECT_NE(ini.LastError().find("Settings.ini"), std::string::npos);
}

// A write that fails half-way (here: the file-size limit) keeps the old file and leaves no temporary.
TEST_F(IniFileTest, FailedWriteKeepsTheOldFileWhole)
{
    const std::string old = "[S]\r\nA=old\r\n\r\n";
    FFolder.Write("Settings.ini", old);
    TIniFile ini(Name());
    // Far longer than the 64 bytes allowed below, so the write must break off part-way.
    ini.WriteString(u"S", u"A", WideString(4096, u'x'));

    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default this signal ends the process. Ignored, the write call fails with an error
    // instead, so it must be set before the limit is lowered.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Only the soft limit goes down; an ordinary process could not raise the hard one again.
    small.rlim_cur = 64;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool written = ini.UpdateFile();
    ::setrlimit(RLIMIT_FSIZE, &saved);
    // Limit and handler are back before the checks run, since both apply to the whole process, the
    // test runner's own output included.
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_FALSE(written);
    EXPECT_FALSE(ini.LastError().empty());
    EXPECT_EQ(FFolder.Read("Settings.ini"), old);
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{"Settings.ini"});
    // The change must stay pending after the failure, or this call would find nothing to write.
    EXPECT_TRUE(ini.UpdateFile()) << "a later update tries again";
    // 11 bytes of frame and 4096 for the value, one byte per x: 4107.
    EXPECT_EQ(FFolder.Read("Settings.ini").size(), std::string("[S]\r\nA=\r\n\r\n").size() + 4096);
}

} // namespace
} // namespace ombrel
