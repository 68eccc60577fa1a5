/*
 * Checks how a macro turns into a tab-separated line and back, and how a list of macros is saved
 * and loaded. Most tests fill a macro through FillMacro and compare through ExpectSameFields,
 * which rests on Params(), so the literal line in the first test is what anchors the others. The
 * file tests write raw bytes to a temporary folder and load them, or save a list and then inspect
 * both the bytes and a second list loaded from them. The file extension picks the form: .tmf in
 * any case is text, other extensions give a binary record stream that does not bring StopAction
 * back.
 */
#include "macros/CTarvoMacro.h"

#include "MacroTestSupport.h"
#include "text/CodePages.h"

#include <gtest/gtest.h>
#include <sstream>

namespace ombrel {
namespace {

using testing::ReadFile;
using testing::TTempMacroFolder;
using testing::WriteFile;

// テスト in Shift_JIS and in UTF-8.
const std::string TestSJIS = "\x83\x65\x83\x58\x83\x67";
const std::string TestUTF8 = "\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88";

void FillMacro(TTarvoMacro& macro)
{
    macro.Active = false;
    macro.User = u"bob|al*";
    macro.Command = u"Privmsg";
    macro.Channel = u"#a";
    macro.MSG = u"*テスト*";
    macro.MyStt = 5;
    macro.DestStt = -6;
    macro.Action = u"Send";
    macro.Dest = u"%n";
    macro.ActVal = u"Hello, %n";
    macro.StopAction = true;
}

void ExpectSameFields(const TTarvoMacro& a, const TTarvoMacro& b)
{
    // Comparing the lines covers whatever Params() writes, including both flags. The owner is not
    // part of the line and is checked separately where it matters.
    EXPECT_EQ(a.Params(), b.Params());
}

TEST(TTarvoMacroParams, BuildsThirteenTabSeparatedFields)
{
    TTarvoMacro macro;
    FillMacro(macro);
    // The first field is inverted: "1" stands for an inactive macro and "0" for an active one,
    // while StopAction at the end is a plain 1 for true. Fields two and three are written empty.
    EXPECT_EQ(macro.Params(), u"1\t\t\tbob|al*\tPrivmsg\t#a\t*テスト*\t5\t-6\tSend\t%n\tHello, %n\t1");
    macro.Active = true;
    macro.StopAction = false;
    EXPECT_TRUE(macro.Params().starts_with(u"0\t"));
    EXPECT_TRUE(macro.Params().ends_with(u"\t0"));
}

TEST(TTarvoMacroParams, ParsesEveryField)
{
    TTarvoMacro macro;
    // The "x" and "y" sit in fields two and three, which are read past: User still comes from the
    // fourth field.
    macro.SetParams(u"0\tx\ty\t*\tPrivmsg\t*\t*hello*\t7\t-8\tSend\t%n\tHello, %n\t1");
    EXPECT_TRUE(macro.Active);
    EXPECT_EQ(macro.User, u"*");
    EXPECT_EQ(macro.Command, u"Privmsg");
    EXPECT_EQ(macro.Channel, u"*");
    EXPECT_EQ(macro.MSG, u"*hello*");
    EXPECT_EQ(macro.MyStt, 7);
    EXPECT_EQ(macro.DestStt, -8);
    EXPECT_EQ(macro.Action, u"Send");
    EXPECT_EQ(macro.Dest, u"%n");
    EXPECT_EQ(macro.ActVal, u"Hello, %n");
    EXPECT_TRUE(macro.StopAction);
}

TEST(TTarvoMacroParams, ReadsOddLinesLeniently)
{
    struct Case {
        std::u16string_view Line;
        bool Active;
        std::u16string_view Channel;
        int MyStt;
        int DestStt;
        bool StopAction;
    };
    // Reading does not fail on bad input. Missing or empty fields give empty text, 0 or false;
    // "x1" is not a number and gives 0; 99999999999 is too large for an int and gives 0 as well; a
    // fourteenth field such as "more" is ignored.
    const Case cases[] = {
        {u"1\t\t\tbob\tPrivmsg", false, u"", 0, 0, false},                           // five fields
        {u" 0\t\t\t*\tPrivmsg\t#a\t*\t1\t2\tSend\t\t\t1", false, u"#a", 1, 2, true}, // only "0" is active
        {u"0\t\t\t*\tPrivmsg\t#a\t*\tx1\t2\tSend\t\t\t1\tmore", true, u"#a", 0, 2, false},
        {u"0\t\t\t*\tPrivmsg\t#a\t*\t99999999999\t\tSend\t\t\t0", true, u"#a", 0, 0, false},
        {u"", false, u"", 0, 0, false},
    };
    for (const Case& c : cases) {
        TTarvoMacro macro;
        // These values are set beforehand to show that a short line resets fields it does not
        // mention. After "1\t\t\tbob\tPrivmsg" MyStt must be 0 and StopAction false, not 3 and
        // true.
        macro.MyStt = 3;
        macro.StopAction = true;
        macro.SetParams(c.Line);
        SCOPED_TRACE(WideToUtf8(c.Line));
        EXPECT_EQ(macro.Active, c.Active);
        EXPECT_EQ(macro.Channel, c.Channel);
        EXPECT_EQ(macro.MyStt, c.MyStt);
        EXPECT_EQ(macro.DestStt, c.DestStt);
        EXPECT_EQ(macro.StopAction, c.StopAction);
    }
}

TEST(TTarvoMacro, AssignCopiesFieldsButNotOwner)
{
    TTarvoMacro source;
    FillMacro(source);
    TTarvoMacros list;
    TTarvoMacro* item = list.Add();
    item->Assign(&source);
    ExpectSameFields(*item, source);
    // Assign copies the content but the item still belongs to the list that created it, and a
    // macro made on its own has no owner.
    EXPECT_EQ(item->Owner(), &list);
    EXPECT_EQ(source.Owner(), nullptr);

    TTarvoMacros copy;
    copy.Assign(&list);
    ASSERT_EQ(copy.Count(), 1);
    // Assigning a list creates new items that belong to the copy, so the two lists do not share
    // macros.
    EXPECT_EQ(copy.Items(0)->Owner(), &copy);
    ExpectSameFields(*copy.Items(0), source);
    // A macro cannot take its content from a list; the mismatch of types is raised as an exception
    // and not ignored.
    EXPECT_THROW(item->Assign(&list), EConvertError);
}

TEST(TTarvoMacros, MacroDirAlwaysEndsWithDelimiter)
{
    TTarvoMacros list;
    list.SetMacroDir("/tmp/m");
    EXPECT_EQ(list.MacroDir(), "/tmp/m/");
    list.SetMacroDir("/tmp/m/");
    EXPECT_EQ(list.MacroDir(), "/tmp/m/");
}

class TTarvoMacrosFileTest : public ::testing::Test {
protected:
    TTempMacroFolder FFolder;
    TTarvoMacros FList;

    // Overwrites one file and loads it into FList. Loading replaces the earlier items, so the
    // count stays 1 over repeated calls, but the returned reference is good just until the next
    // load.
    const TTarvoMacro& LoadOnly(const std::string& bytes)
    {
        WriteFile(FFolder.Path("a.tmf"), bytes);
        FList.LoadFromFile(FFolder.Path("a.tmf"));
        EXPECT_EQ(FList.Count(), 1);
        return *FList.Items(0);
    }
};

TEST_F(TTarvoMacrosFileTest, HeaderChoosesUtf8OtherwiseHostCodePage)
{
    // Begins right after the first field, so "0" + fields + text + "\t0" makes one full line of
    // thirteen fields with the text as ActVal.
    const std::string fields = "\t\t\t*\tPrivmsg\t*\t*\t0\t0\tSend\t%n\t";
    EXPECT_EQ(LoadOnly("Encoding=UTF-8\r\n0" + fields + TestUTF8 + "\t0\r\n").ActVal, u"テスト");
    // The encoding mark also counts in a later tab field of the header and in lower case.
    EXPECT_EQ(LoadOnly("x\tencoding=utf-8\r\n0" + fields + TestUTF8 + "\t0\r\n").ActVal, u"テスト");
    EXPECT_EQ(LoadOnly("0" + fields + TestSJIS + "\t0\r\n").ActVal, u"テスト");
    // UTF-8 bytes without the header are not detected: they are decoded as Shift_JIS, and the
    // garbled result is the expected one.
    EXPECT_EQ(LoadOnly("0" + fields + TestUTF8 + "\t0\r\n").ActVal, DecodePlatform(TestUTF8, cpShiftJIS));
    // A first line that is no macro and names no encoding is dropped, and the rest is read in the
    // host code page.
    EXPECT_EQ(LoadOnly("any header\r\n0" + fields + TestSJIS + "\t0\r\n").ActVal, u"テスト");
}

TEST_F(TTarvoMacrosFileTest, ShortFirstLineIsDroppedAndEmptyLinesAreMacros)
{
    WriteFile(FFolder.Path("a.tmf"), "abc\r\n");
    FList.LoadFromFile(FFolder.Path("a.tmf"));
    EXPECT_EQ(FList.Count(), 0);

    WriteFile(FFolder.Path("a.tmf"), "0\t\t\t*\tPrivmsg\t*\t*\t0\t0\tRaw\t\tx\t0\r\n\r\n1\t\t\t*\r\n");
    FList.LoadFromFile(FFolder.Path("a.tmf"));
    // The empty line in the middle counts as a macro of its own. Its first field is not "0", so it
    // is inactive, and its other fields are empty.
    ASSERT_EQ(FList.Count(), 3);
    EXPECT_TRUE(FList.Items(0)->Active);
    EXPECT_FALSE(FList.Items(1)->Active);
    EXPECT_EQ(FList.Items(1)->Command, u"");
}

TEST_F(TTarvoMacrosFileTest, TextFormRoundTripKeepsEveryField)
{
    FillMacro(*FList.Add());
    TTarvoMacro* second = FList.Add();
    second->Active = true;
    second->Command = u"Action";
    // The upper-case name must choose the text form too.
    for (const char* name : {"a.tmf", "B.TMF"}) {
        FList.SaveToFile(FFolder.Path(name));
        const std::string bytes = ReadFile(FFolder.Path(name));
        EXPECT_TRUE(bytes.starts_with("1\t\t\tbob|al*\t")) << "written as text without a header";
        EXPECT_NE(bytes.find(TestSJIS), std::string::npos) << "in the host code page";
        TTarvoMacros loaded;
        // This item has to disappear in the load, otherwise the count below would be 3 instead of
        // 2.
        loaded.Add();
        loaded.LoadFromFile(FFolder.Path(name));
        ASSERT_EQ(loaded.Count(), 2);
        ExpectSameFields(*loaded.Items(0), *FList.Items(0));
        ExpectSameFields(*loaded.Items(1), *FList.Items(1));
    }
}

TEST_F(TTarvoMacrosFileTest, TextTheHostCodePageCannotHoldIsSavedAsUtf8)
{
    TTarvoMacro* macro = FList.Add();
    FillMacro(*macro);
    // This character has no Shift_JIS code. One such field is enough to switch the whole file to
    // UTF-8 and to write the header that tells the loader so.
    macro->ActVal = u"smile \U0001F600";
    FList.SaveToFile(FFolder.Path("a.tmf"));
    EXPECT_TRUE(ReadFile(FFolder.Path("a.tmf")).starts_with("Encoding=UTF-8\r\n"));
    TTarvoMacros loaded;
    loaded.LoadFromFile(FFolder.Path("a.tmf"));
    ASSERT_EQ(loaded.Count(), 1);
    ExpectSameFields(*loaded.Items(0), *macro);
}

TEST_F(TTarvoMacrosFileTest, OtherExtensionsUseTheRecordStream)
{
    FillMacro(*FList.Add());
    FList.SaveToFile(FFolder.Path("a.dat"));
    const std::string bytes = ReadFile(FFolder.Path("a.dat"));
    // The first four bytes are the count 1, lowest byte first, and 7 is the length of "bob|al*".
    // The explicit length 5 is needed because the literal holds zero bytes, at which a plain
    // conversion would stop after one.
    EXPECT_EQ(bytes.substr(0, 5), std::string("\x01\x00\x00\x00\x07", 5)) << "count, then User as a short string";
    TTarvoMacros loaded;
    loaded.LoadFromFile(FFolder.Path("a.dat"));
    ASSERT_EQ(loaded.Count(), 1);
    const TTarvoMacro& macro = *loaded.Items(0);
    EXPECT_EQ(macro.MSG, u"*テスト*");
    EXPECT_EQ(macro.ActVal, u"Hello, %n");
    EXPECT_EQ(macro.DestStt, -6);
    EXPECT_FALSE(macro.Active);
    // FillMacro set this to true; the record form does not carry it, so it comes back as false.
    EXPECT_FALSE(macro.StopAction);
}

TEST_F(TTarvoMacrosFileTest, MissingFileRaisesFileError)
{
    // Both forms are tried, since the extension leads to different readers and each has to report
    // a missing file in the same way.
    EXPECT_THROW(FList.LoadFromFile(FFolder.Path("none.tmf")), EFileError);
    EXPECT_THROW(FList.LoadFromFile(FFolder.Path("none.dat")), EFileError);
}

TEST(IsMacroFileName, IgnoresCase)
{
    EXPECT_TRUE(IsMacroFileName("a.tmf"));
    EXPECT_TRUE(IsMacroFileName("a.TmF"));
    // The name has to end in .tmf: a further extension after it rules the file out, and so does
    // "tmf" without a dot.
    EXPECT_FALSE(IsMacroFileName("a.tmf.bak"));
    EXPECT_FALSE(IsMacroFileName("tmf"));
}

} // namespace
} // namespace ombrel
