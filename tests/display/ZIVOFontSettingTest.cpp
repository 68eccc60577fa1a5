/*
 * Checks the chat display settings object through its defaults, its ini file round trip and its
 * copying. A fixture points the global data folder base at a temporary folder, and the tests there
 * write a Styles.ini, load it into a settings object and compare values or whole objects.
 * Construction supplies the display defaults, and loading overlays what the file holds and also
 * fills in log and call defaults that a fresh object lacks. Saving then writes a layout that a
 * second object can load back to an equal state.
 */
#include "display/ZIVOFontSetting.h"

#include "DisplayTestSupport.h"
#include "settings/DataFolders.h"
#include "settings/IniFile.h"

#include <gtest/gtest.h>

namespace ombrel {
namespace {

using testing::TTempFolder;
using testing::WriteFile;

class FontSettingTest : public ::testing::Test {
protected:
    // The base is set through a free function and so outlives the fixture object; TearDown
    // replaces it before FData is destroyed, or the next test would inherit this folder.
    void SetUp() override { SetDataFolderBase(FData.Path()); }
    void TearDown() override { SetDataFolderBase(""); }

    // The name is appended without a separator, so this relies on Path() ending in one.
    std::string StylesFile() const { return FData.Path() + "Styles.ini"; }
    void WriteStyles(const std::string& contents) const { WriteFile(StylesFile(), contents); }

    TTempFolder FData;
};

TEST_F(FontSettingTest, CreatesWithTheDisplayDefaultsOnly)
{
    const TOmbrelChatFontSetting settings;
    EXPECT_EQ(settings.Colors(csSelfNick), (TFontColStyle{16711680, 0}));
    // Colours are signed: -16777208 is the 32-bit pattern 0xFF000008, and it has to keep its sign
    // when written as decimal text.
    EXPECT_EQ(settings.Colors(csSelfAction), (TFontColStyle{-16777208, fsItalic}));
    EXPECT_EQ(settings.Colors(csNotice), (TFontColStyle{8421504, 0}));
    EXPECT_EQ(settings.Colors(csSystem), (TFontColStyle{32768, 0}));
    EXPECT_EQ(settings.Colors(csPrivateSender), (TFontColStyle{33023, fsItalic}));
    EXPECT_EQ(settings.Colors(csLeftMessage), (TFontColStyle{8388736, fsItalic}));
    EXPECT_EQ(settings.Colors(csReserved), (TFontColStyle{0, 0}));
    EXPECT_EQ(settings.EventStyles(esKick),
              (TTextColStyle{32768, 0, u"%b%n%b has Kicked %b%t%b out from %b%c%b (%m)"}));
    EXPECT_EQ(settings.EventStyles(esUserMode).Text, u"New mode for %b%n%b set : %m");
    EXPECT_EQ(settings.Prefixes(fiSelfNotice), u"]");
    EXPECT_EQ(settings.Suffixes(fiPrivMsg), u">");
    EXPECT_EQ(settings.TimeInput(), u"HH:NN");
    EXPECT_EQ(settings.MaxLogCount(), 50);
    EXPECT_EQ(settings.Font(), (TChatFont{u"Noto Sans CJK JP", 10}));
    EXPECT_EQ(settings.TextLogFileName(), u"");
    EXPECT_FALSE(settings.SaveTextLog());
    EXPECT_FALSE(settings.IsCallFlush());
}

TEST_F(FontSettingTest, IndexOutOfRangeThrows)
{
    const TOmbrelChatFontSetting settings;
    // 12 is one past the last colour, matching the twelve colour sections counted after a save
    // below.
    EXPECT_THROW(settings.Colors(12), std::out_of_range);
    EXPECT_THROW(settings.EventStyles(-1), std::out_of_range);
    EXPECT_THROW(settings.Prefixes(6), std::out_of_range);
}

TEST_F(FontSettingTest, PartialFileKeepsDefaultsAndSavingWritesTheFullLayout)
{
    WriteStyles("[System]\r\nMaxLog=200\r\n");
    TOmbrelChatFontSetting settings;
    settings.LoadFromFile(StylesFile());

    // Loading does more than change MaxLog. Text logging and flushing, both off in a fresh object,
    // are switched on when the file does not mention them, and the log file names get their
    // patterns under the log folder. The % fields stay unexpanded in the stored names.
    TOmbrelChatFontSetting expected;
    expected.SetMaxLogCount(200);
    expected.SetTextLogFileName(Utf8ToWide(GetLogFolder()) + u"text/%v/%r/%yy%mm%dd.txt");
    expected.SetHTMLLogFileName(Utf8ToWide(GetLogFolder()) + u"html/%v/%r/%yy%mm%dd.html");
    expected.SetSaveTextLog(true);
    expected.SetIsCallFlush(true);
    expected.SetIsCallOwnNick(true);
    EXPECT_EQ(settings, expected);

    ASSERT_TRUE(settings.SaveToFile(StylesFile()));
    const TIniFile saved(StylesFile());
    // Twelve Colors_ sections, eleven Commands_ sections, and System, Call, Prefixes and Suffixes
    // make 27, although the loaded file had a single section.
    EXPECT_EQ(saved.ReadSections().size(), 12u + 11u + 4u);
    EXPECT_EQ(saved.ReadSection(u"System").size(), 8u);
    EXPECT_EQ(saved.ReadSection(u"Call").size(), 8u);
    EXPECT_EQ(saved.ReadString(u"Colors_3", u"Style", u""), u"2");
    EXPECT_EQ(saved.ReadString(u"Colors_0", u"Color", u""), u"16711680");
    EXPECT_EQ(saved.ReadString(u"Colors_1", u"Color", u""), u"-16777208");
    EXPECT_EQ(saved.ReadString(u"Commands_9", u"Text", u""), u"You have been invited by %b%n%b(%u@%h) to %b%c%b");
    EXPECT_EQ(saved.ReadString(u"Suffixes", u"1", u""), u"[");
    EXPECT_EQ(saved.ReadString(u"System", u"SaveTextLog", u""), u"1");
    EXPECT_EQ(saved.ReadString(u"Call", u"Dialog", u""), u"0");
    EXPECT_EQ(saved.ReadString(u"Call", u"Desktop", u""), u"1");

    TOmbrelChatFontSetting reloaded;
    reloaded.LoadFromFile(StylesFile());
    EXPECT_EQ(reloaded, settings);
}

TEST_F(FontSettingTest, MissingFileKeepsEveryValue)
{
    TOmbrelChatFontSetting settings;
    // 7 differs from the default of 50, so a load that fell back to defaults on a missing file
    // would show here.
    settings.SetMaxLogCount(7);
    settings.LoadFromFile(FData.Path() + "missing/Styles.ini");
    EXPECT_EQ(settings.MaxLogCount(), 7);
    EXPECT_EQ(settings.Colors(csNick).Color, 16711680);
}

TEST_F(FontSettingTest, ReadsColoursStylesAndFlagsByTheirRules)
{
    // Numbers that do not parse leave the default in place: blue and x keep csNick at 16711680 and
    // style 0. Style is cut to the known bits, so 18, which is 16 + 2, leaves the italic 2, and
    // 255 becomes fsAllStyles. A flag is on for a nonzero number, as 5 shows.
    WriteStyles("[Colors_9]\r\nColor=33023\r\nStyle=18\r\n"
                "[Colors_4]\r\nColor=blue\r\nStyle=x\r\n"
                "[Commands_2]\r\nStyle=255\r\n"
                "[System]\r\nSaveHTMLLog=5\r\nSaveTextLog=0\r\nFontName=IPAGothic\r\nFontSize=12\r\n");
    TOmbrelChatFontSetting settings;
    settings.LoadFromFile(StylesFile());
    // Red sits in the lowest byte: 33023 is 0x0080FF, which means red 0xFF, green 0x80 and blue 0.
    EXPECT_EQ(settings.Colors(csPrivateSender), (TFontColStyle{RGBColor(0xFF, 0x80, 0), fsItalic}));
    EXPECT_EQ(settings.Colors(csNick), (TFontColStyle{16711680, 0}));
    EXPECT_EQ(settings.EventStyles(esPart).Style, fsAllStyles);
    EXPECT_TRUE(settings.SaveHTMLLog());
    EXPECT_FALSE(settings.SaveTextLog());
    EXPECT_EQ(settings.Font(), (TChatFont{u"IPAGothic", 12}));
}

struct TKeywordCase {
    // The ini text itself, not a path; it is also printed when the case fails.
    const char* File;
    std::vector<std::u16string> Expected;
};

TEST_F(FontSettingTest, KeywordListsLoadSortedWithoutDuplicates)
{
    // CallWord is a count and the words sit under CallWord_0 up to count - 1. A missing key reads
    // as an empty word and repeats collapse, so a count of 3 with one key gives an empty word and
    // hello. Comparison ignores case and the first spelling stays: alice wins over Alice, and
    // alpha sorts before Zeta. Keys past the count, such as stale, are ignored. With the largest
    // count, a loader reading one key per number would crawl.
    const std::vector<TKeywordCase> cases = {
        {"[Call]\r\nCallWord=3\r\nCallWord_0=hello\r\n", {u"", u"hello"}},
        {"[Call]\r\nCallWord=3\r\nCallWord_0=b\r\nCallWord_1=a\r\nCallWord_2=b\r\n", {u"a", u"b"}},
        {"[Call]\r\nCallWord=2\r\nCallWord_0=alice\r\nCallWord_1=Alice\r\n", {u"alice"}},
        {"[Call]\r\nCallWord=2\r\nCallWord_0=Zeta\r\nCallWord_1=alpha\r\nCallWord_2=stale\r\n", {u"alpha", u"Zeta"}},
        {"[Call]\r\nCallWord=2147483647\r\nCallWord_0=x\r\n", {u"", u"x"}},
    };
    for (const TKeywordCase& c : cases) {
        WriteStyles(c.File);
        TOmbrelChatFontSetting settings;
        settings.LoadFromFile(StylesFile());
        EXPECT_EQ(settings.CallKeyWord().Items(), c.Expected) << c.File;
    }
}

TEST_F(FontSettingTest, SavedKeywordsReloadInListOrder)
{
    TOmbrelChatFontSetting settings;
    TKeywordList words;
    // Added out of order on purpose; BEER repeats Beer in another case and is dropped, and the
    // Japanese word sorts after the Latin ones.
    for (std::u16string_view word : {u"びーる", u"Beer", u"ale", u"BEER"})
        words.Add(word);
    settings.SetUnCallKeyWord(words);
    ASSERT_TRUE(settings.SaveToFile(StylesFile()));

    TOmbrelChatFontSetting reloaded;
    reloaded.LoadFromFile(StylesFile());
    EXPECT_EQ(reloaded.UnCallKeyWord().Items(), (std::vector<std::u16string>{u"ale", u"Beer", u"びーる"}));
}

TEST_F(FontSettingTest, SetDefaultRestoresDisplayButKeepsLogAndCallSettings)
{
    // Commands_0 and prefix 3 belong to the display and must be undone by SetDefault; the System
    // and Call values must survive it.
    WriteStyles("[Commands_0]\r\nText=joined\r\n[Prefixes]\r\n3=(\r\n"
                "[System]\r\nTextLogFileName=/x/%r.txt\r\nSaveTextLog=0\r\nSaveHTMLLog=1\r\n"
                "[Call]\r\nDialog=1\r\nSoundFile=/s.wav\r\nCallWord=1\r\nCallWord_0=me\r\n");
    TOmbrelChatFontSetting settings;
    settings.LoadFromFile(StylesFile());
    settings.SetDefault();
    EXPECT_EQ(settings.EventStyles(esJoin).Text, u"%b%n%b has joined to %b%c%b");
    EXPECT_EQ(settings.Prefixes(fiPrivMsg), u"<");
    EXPECT_EQ(settings.TextLogFileName(), u"/x/%r.txt");
    EXPECT_FALSE(settings.SaveTextLog());
    EXPECT_TRUE(settings.SaveHTMLLog());
    EXPECT_TRUE(settings.IsCallDialog());
    EXPECT_EQ(settings.CallSound(), u"/s.wav");
    EXPECT_EQ(settings.CallKeyWord().Items(), std::vector<std::u16string>{u"me"});
}

TEST_F(FontSettingTest, DesktopNotificationIsOnUntilTurnedOff)
{
    TOmbrelChatFontSetting settings;
    // Nothing has been written yet, so this load finds no file and the flag keeps its constructed
    // value. The later reload shows that a stored 0 overrides that default.
    settings.LoadFromFile(StylesFile());
    EXPECT_TRUE(settings.IsCallDesktop());
    settings.SetIsCallDesktop(false);
    ASSERT_TRUE(settings.SaveToFile(StylesFile()));
    TOmbrelChatFontSetting reloaded;
    reloaded.LoadFromFile(StylesFile());
    EXPECT_FALSE(reloaded.IsCallDesktop());
}

TEST_F(FontSettingTest, AssignCopiesEveryField)
{
    // The setters move source away from a freshly constructed object, so a field set here that
    // Assign skipped would make the final comparison fail.
    TOmbrelChatFontSetting source;
    source.SetColors(csReserved, {123, fsBold});
    source.SetEventStyles(esCTCP, {1, fsUnderline, u"ctcp %m"});
    source.SetSuffixes(fiAction, u"}");
    source.SetTimeInput(u"hh:nn:ss");
    source.SetMaxLogCount(9);
    source.SetFont({u"Sans", 14});
    source.SetTextLogFileName(u"t");
    source.SetHTMLLogFileName(u"h");
    source.SetSaveTextLog(true);
    source.SetSaveHTMLLog(true);
    source.SetIsCallSound(true);
    source.SetIsCallFlush(true);
    source.SetIsCallDialog(true);
    source.SetCallSound(u"bell.wav");
    TKeywordList words;
    words.Add(u"me");
    source.SetCallKeyWord(words);
    source.SetUnCallKeyWord(words);

    TOmbrelChatFontSetting copy;
    copy.Assign(source);
    EXPECT_EQ(copy, source);
}

} // namespace
} // namespace ombrel
