/*
 * Exercises the macro engine at three levels: wildcard patterns alone, a list of macros answering
 * one chat line, and a module that reads such lists from .tmf files. The fixtures build macros in
 * memory or write them to disk, feed one incoming line through the engine and compare the IRC
 * lines it returns, joined by CRLF. Each fixture works in its own temporary folder with a fixed
 * clock, so dates and file changes are repeatable. SetMacroDir has to come before a run, because
 * data files and macro files are looked up below that folder.
 */
#include "macros/MTarvoMacro.h"

#include "MacroTestSupport.h"
#include "settings/DataFolders.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <set>
#include <unistd.h>

namespace ombrel {
namespace {

using namespace std::chrono;
using testing::Backdate;
using testing::ReadFile;
using testing::TTempMacroFolder;
using testing::WriteFile;

// 24 December 2026, noon in Tokyo.
system_clock::time_point ChristmasEve()
{
    // The system clock counts in UTC, so 03:00 here is 12:00 in Tokyo. The date is the same in
    // both zones, and the tests that expand %d expect 20261224.
    return sys_days{2026y / 12 / 24} + 3h;
}

struct PatternCase {
    std::u16string_view Pattern;
    std::u16string_view Subject;
    bool Matches;
};

// An alternative has to cover the whole subject, which is why "a*b" rejects "aXbY". An empty
// pattern accepts any subject, but an empty alternative beside others accepts only an empty one.
TEST(MatchesPattern, Table)
{
    // Several rows need a star that can widen after a first try. For "a*c" against "abcbc",
    // stopping at the first c leaves "bc" over, so the star has to grow from "b" to "bcb" before
    // the last c ends the subject.
    const PatternCase cases[] = {
        {u"", u"anything", true},     {u"a*|b?", u"abc", true},
        {u"a*|b?", u"bx", true},      {u"a*|b?", u"b", false},
        {u"A*", u"abc", true},        {u"*hello*", u"say HELLO there", true},
        {u"a*c", u"abcbc", true},     {u"a*b", u"aXbY", false},
        {u"a|", u"", false}, // a trailing "|" adds no alternative
        {u"|a", u"", true},  // an empty alternative matches the empty subject
        {u"|a", u"b", false},         {u"a||b", u"", true},
        {u"?", u"あ", true},          {u"?", u"\U0001F600", true}, // one character, two code units
        {u"?", u"ab", false},         {u"Ａ*", u"ａb", false},     // only A-Z fold
        {u"テ?ト", u"テスト", true},  {u"%me", u"%ME", true},
        {u"**a**", u"a", true},       {u"*ab", u"aab", true},
        {u"*AB*c", u"xaxabxc", true}, {u"*ab", u"abb", false},
    };
    for (const PatternCase& c : cases)
        EXPECT_EQ(MatchesPattern(c.Pattern, c.Subject), c.Matches)
            << WideToUtf8(c.Pattern) << " against " << WideToUtf8(c.Subject);
}

TEST(MatchesPattern, HalvesOfASurrogatePairMatchNothing)
{
    // A pair counts as one character, so neither a star nor a literal may cut it in two. In the
    // last check "?" takes the whole leading pair, and the stray low half after it matches itself.
    const WideString pair = u"\U0001F600";
    const WideString highHalf(1, pair[0]);
    const WideString lowHalf(1, pair[1]);
    EXPECT_TRUE(MatchesPattern(u"a*" + pair, u"ab" + pair));
    EXPECT_FALSE(MatchesPattern(u"*" + lowHalf, u"a" + pair));
    EXPECT_FALSE(MatchesPattern(highHalf + u"?", pair));
    EXPECT_TRUE(MatchesPattern(u"?" + lowHalf, highHalf + lowHalf + lowHalf));
}

// Runs an in-memory macro list against single lines. Tests add macros with AddMacro and then call
// Run or Execute; SendText does both and empties the list first, so it drops macros added earlier.
class MacroExecuteTest : public ::testing::Test {
protected:
    TTempMacroFolder FFolder;
    TTarvoMacros FMacros;

    void SetUp() override
    {
        FMacros.SetMacroDir(FFolder.Dir());
        FMacros.UserNickName = u"me";
        FMacros.Now = ChristmasEve;
    }

    // The defaults accept any sender and any channel, so a test only narrows the field it is
    // about, through the returned reference. Such changes apply to the next Execute.
    TTarvoMacro& AddMacro(std::u16string_view action, std::u16string_view dest, std::u16string_view actVal)
    {
        TTarvoMacro& macro = *FMacros.Add();
        macro.Active = true;
        macro.User = u"*";
        // Spelled differently from the PRIVMSG that Run passes, so these tests also depend on
        // commands comparing without regard to case.
        macro.Command = u"Privmsg";
        macro.Channel = u"*";
        macro.Action = action;
        macro.Dest = dest;
        macro.ActVal = actVal;
        return macro;
    }

    WideString Run(std::u16string_view text, std::u16string_view nick = u"bob")
    {
        return FMacros.Execute(u"PRIVMSG", u"#a", nick, u"me", text);
    }

    // The text of one Send macro's answer, after "Notice bob :".
    WideString SendText(std::u16string_view actVal, std::u16string_view text = u"hi")
    {
        // Leaves the new macro as the only one, so repeated calls in a test cannot add to each
        // other's answers.
        FMacros.Clear();
        AddMacro(u"Send", u"%n", actVal);
        const WideString line = Run(text);
        const std::u16string_view prefix = u"Notice bob :";
        EXPECT_TRUE(line.starts_with(prefix)) << WideToUtf8(line);
        // A wrong prefix is reported but does not end the helper. The start is therefore held to
        // the line's length, since substr throws when it lies beyond the end, as it would for an
        // empty answer.
        return line.substr(std::min(line.size(), prefix.size()));
    }

    std::string DataFile(const std::string& name, const std::string& bytes)
    {
        WriteFile(FFolder.Path("Files/" + name), bytes);
        return FFolder.Path("Files/" + name);
    }
};

TEST_F(MacroExecuteTest, FiringConditions)
{
    struct Case {
        std::u16string_view User;
        std::u16string_view Nick;
        std::u16string_view MyNick;
        bool Fires;
    };
    // A plain name does not fire on the user's own nick, while "*" does and "%me" fires on nothing
    // else. In the last row the pattern "bob" still accepts "Bob" because patterns fold case, but
    // "Bob" is not the own nick "bob", so the macro fires.
    const Case cases[] = {
        {u"%me", u"me", u"me", true},   {u"%me", u"bob", u"me", false},  {u"*", u"me", u"me", true},
        {u"*", u"bob", u"me", true},    {u"bob", u"bob", u"bob", false}, {u"bob", u"bob", u"me", true},
        {u"bob", u"Bob", u"bob", true}, // nicks compare case-sensitively
    };
    for (const Case& c : cases) {
        FMacros.Clear();
        // The Raw text is never blank, so an empty result can only mean that the macro did not
        // fire.
        AddMacro(u"Raw", u"", u"PRIVMSG #a :x").User = c.User;
        EXPECT_EQ(!FMacros.Execute(u"PRIVMSG", u"#a", c.Nick, c.MyNick, u"hi").empty(), c.Fires)
            << WideToUtf8(c.User) << " " << WideToUtf8(c.Nick) << "/" << WideToUtf8(c.MyNick);
    }

    FMacros.Clear();
    TTarvoMacro& macro = AddMacro(u"Raw", u"", u"PRIVMSG #a :x");
    // Channel and MSG are both patterns and both must hold: "hello" in #c fails on the channel
    // alone, "goodbye" in #a on the text alone.
    macro.Channel = u"#a|#b";
    macro.MSG = u"*hello*";
    EXPECT_FALSE(Run(u"oh HELLO").empty());
    EXPECT_TRUE(Run(u"goodbye").empty());
    EXPECT_TRUE(FMacros.Execute(u"PRIVMSG", u"#c", u"bob", u"me", u"hello").empty());
    EXPECT_TRUE(FMacros.Execute(u"ACTION", u"#a", u"bob", u"me", u"hello").empty());
    macro.Command = u"Action";
    EXPECT_FALSE(FMacros.Execute(u"ACTION", u"#a", u"bob", u"me", u"hello").empty());
    macro.Active = false;
    EXPECT_TRUE(FMacros.Execute(u"ACTION", u"#a", u"bob", u"me", u"hello").empty());
}

TEST_F(MacroExecuteTest, EveryFiringMacroContributesUntilStopAction)
{
    // Answers follow list order with CRLF only between them. The blank Raw adds no empty line,
    // "two" fails its text condition, and "three" still gives its own answer before it stops
    // "four".
    AddMacro(u"Raw", u"", u"one");
    AddMacro(u"Raw", u"", u"   ");
    AddMacro(u"Raw", u"", u"two").MSG = u"nothing";
    AddMacro(u"Raw", u"", u"three").StopAction = true;
    AddMacro(u"Raw", u"", u"four");
    EXPECT_EQ(Run(u"hi"), u"one\r\nthree");
}

TEST_F(MacroExecuteTest, VariablesAndDummyFunctions)
{
    // In "100%% %a%" the doubled sign gives one "%", the unknown "%a" keeps just its letter and
    // the lone sign at the end disappears, which leaves "100% a". Function names ignore case, but
    // the <bold> tag does not.
    const std::pair<std::u16string_view, std::u16string_view> cases[] = {
        {u"Hi %n (%d)", u"Hi bob (20261224)"},
        {u"%c %F %u %M", u"#a #a me hi"},
        {u"100%% %a%", u"100% a"},
        {u"x$Dic(y)z", u"xz"},
        {u"$dic(y)$Replace(a)$DicOnce(b)$ReplaceOT(c)k", u"k"},
        {u"a$Dic(b", u"a$Dic(b"}, // no ")": stays as text
        {u"<bold>x<BOLD>", u"\x02x<BOLD>"},
        {u"%%m", u"%m"}, // inserted text is not scanned again
    };
    for (const auto& [actVal, expected] : cases)
        EXPECT_EQ(SendText(actVal), expected) << WideToUtf8(actVal);
}

TEST_F(MacroExecuteTest, CallsInsideInsertedTextStayText)
{
    // The file exists, so a call that did run would show "line" instead of its own text. The
    // second check covers a call pieced together from the macro's "$Fi" and the line's remainder.
    DataFile("one.txt", "line\r\n");
    EXPECT_EQ(SendText(u"%m", u"$File(one.txt) $Dic(x)"), u"$File(one.txt) $Dic(x)");
    EXPECT_EQ(SendText(u"$Fi%m", u"le(one.txt)"), u"$File(one.txt)");
    EXPECT_EQ(SendText(u"$File(one.txt)"), u"line");
}

TEST_F(MacroExecuteTest, ActionKinds)
{
    struct Case {
        std::u16string_view Action;
        std::u16string_view Dest;
        std::u16string_view ActVal;
        std::u16string_view Text;
        std::u16string_view Line;
    };
    // Raw and Print ignore Dest and return the expanded text as the complete command. A Raw text
    // that starts with the sender's words or with ":%n" gives nothing, whereas the own nick from
    // %u may stand first.
    const Case cases[] = {
        {u"Send", u"%c", u"ok", u"hi", u"Notice #a :ok"},
        {u"send", u"%n", u"ok", u"hi", u"Notice bob :ok"},
        {u"Mode", u"%c", u"+o %n", u"hi", u"Mode #a :+o bob"},
        {u"kick", u"%c", u"%n", u"hi", u"Kick #a :bob"},
        {u"Invite", u"%n", u"%c", u"hi", u"Invite bob :#a"},
        {u"Raw", u"ignored", u"PRIVMSG %c :re: %m", u"hi", u"PRIVMSG #a :re: hi"},
        {u"Print", u"", u"JOIN #b", u"hi", u"JOIN #b"},
        {u"Raw", u"", u"%m", u"QUIT :bye", u""}, // the line may not choose the command
        {u"Raw", u"", u":%n QUIT", u"hi", u""},
        {u"Raw", u"", u"%u", u"hi", u"me"},
        {u"Send", u"%m", u"x", u"a\r\nQUIT", u"Notice aQUIT :x"}, // a line break never splits a command
    };
    for (const Case& c : cases) {
        FMacros.Clear();
        AddMacro(c.Action, c.Dest, c.ActVal);
        EXPECT_EQ(Run(c.Text), c.Line) << WideToUtf8(c.Action) << " " << WideToUtf8(c.ActVal);
    }
}

TEST_F(MacroExecuteTest, EncodeUrlConvertsThenEscapes)
{
    EXPECT_EQ(SendText(u"$EncodeUrl(utf8,a<b&\"c)"), u"a&lt;b&amp;&quot;c");
    // The argument becomes bytes in the named encoding, and each byte returns as the character
    // with the same number: EUC-JP stores あ as A4 A2. The next check shows an unknown name falling
    // back to UTF-8.
    EXPECT_EQ(SendText(u"$EncodeUrl(EUC-JP,あ)"), u"\u00A4\u00A2");
    EXPECT_EQ(SendText(u"$EncodeUrl(anything,あ)"), u"\u00E3\u0081\u0082");
    EXPECT_EQ(SendText(u"$EncodeUrl(utf-7,あ)"), u"+MEI-");
}

TEST_F(MacroExecuteTest, FileDrawsALine)
{
    DataFile("lines.txt", "one\r\ntwo\r\nthree\r\n");
    const std::set<WideString> lines{u"one", u"two", u"three"};
    // Which line comes back is left open, so each draw is checked only for being one of the three.
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(lines.count(SendText(u"$File(lines.txt)")));
    // $File leaves its source as it was, unlike $FileOnce.
    EXPECT_EQ(ReadFile(FFolder.Path("Files/lines.txt")), "one\r\ntwo\r\nthree\r\n");

    // This file and the next hold the same word in UTF-8 and in Shift_JIS, with no mark to tell
    // them apart, so the reader has to work out the encoding from the bytes.
    DataFile("jp.txt", "\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88\n");
    EXPECT_EQ(SendText(u"$file(jp.txt)"), u"テスト");
    DataFile("sjis.txt", "\x83\x65\x83\x58\x83\x67\r\n");
    EXPECT_EQ(SendText(u"$File(sjis.txt)"), u"テスト");
    // The file lies only in File/, so the lookup has to go on when Files/ lacks the name.
    WriteFile(FFolder.Path("File/old.txt"), "older folder\r\n");
    EXPECT_EQ(SendText(u"$File(old.txt)"), u"older folder");
    EXPECT_EQ(SendText(u"[$File(missing.txt)]"), u"[]");
}

TEST_F(MacroExecuteTest, DataFileInMacroFolderMovesIntoFiles)
{
    WriteFile(FFolder.Path("placed.txt"), "placed\r\n");
    EXPECT_EQ(SendText(u"$File(placed.txt)"), u"placed");
    EXPECT_FALSE(std::filesystem::exists(FFolder.Path("placed.txt")));
    EXPECT_EQ(ReadFile(FFolder.Path("Files/placed.txt")), "placed\r\n");

    // With the name already taken in Files/, that copy is used and the placed file stays where it
    // is, so the move never overwrites data.
    WriteFile(FFolder.Path("twice.txt"), "new\r\n");
    DataFile("twice.txt", "kept\r\n");
    EXPECT_EQ(SendText(u"$File(twice.txt)"), u"kept");
    EXPECT_EQ(ReadFile(FFolder.Path("twice.txt")), "new\r\n");
    EXPECT_EQ(ReadFile(FFolder.Path("Files/twice.txt")), "kept\r\n");
}

TEST_F(MacroExecuteTest, FileOnceTakesEachLineOnce)
{
    for (std::u16string_view function : {u"FileOnce", u"FileOT"}) {
        // Written anew for each function name, because the round before leaves the file empty.
        const std::string path = DataFile("once.txt", "a\nb\n");
        const WideString call = u"$" + WideString(function) + u"(once.txt)";
        // Braced values are evaluated left to right, and each call removes the line it took. A
        // line drawn twice would leave a single entry in the set.
        std::set<WideString> taken{SendText(call), SendText(call)};
        EXPECT_EQ(taken, (std::set<WideString>{u"a", u"b"}));
        EXPECT_EQ(ReadFile(path), "");
        EXPECT_EQ(SendText(u"[" + call + u"]"), u"[]");
        EXPECT_TRUE(std::filesystem::exists(path));
    }
    // A taken line goes together with its break, and an empty line counts as one that can be
    // drawn. The three accepted remainders are the file without "x", without the blank line and
    // without "y".
    const std::string path = DataFile("keep.txt", "x\r\n\r\ny\r\n");
    SendText(u"$FileOnce(keep.txt)");
    const std::string left = ReadFile(path);
    EXPECT_TRUE(left == "\r\ny\r\n" || left == "x\r\ny\r\n" || left == "x\r\n\r\n") << left;
}

TEST_F(MacroExecuteTest, NamesOutsideTheDataFoldersAreRefused)
{
    WriteFile((FFolder.Base() / "secret.txt").string(), "secret\r\n");
    DataFile("sub/x.txt", "secret\r\n");
    // Backslash and colon are ordinary characters in Linux file names, so these files really exist
    // and the empty result comes from the refusal, not from a failed lookup.
    DataFile("sub\\x.txt", "secret\r\n");
    DataFile("C:x.txt", "secret\r\n");
    DataFile("fromline.txt", "secret\r\n");
    // fromline.txt is a plain name inside Files/, yet it is refused because %m took it from the
    // chat line.
    for (std::u16string_view actVal : {u"[$File(../secret.txt)]", u"[$File(sub/x.txt)]", u"[$File(sub\\x.txt)]",
                                       u"[$File(C:x.txt)]", u"[$File(%m)]", u"[$FileOnce(%m)]"})
        EXPECT_EQ(SendText(actVal, u"fromline.txt"), u"[]") << WideToUtf8(actVal);
}

TEST_F(MacroExecuteTest, SelfCallingValuesExpandABoundedNumberOfTimes)
{
    // Text read from a file is scanned for calls, unlike text inserted by %m, so a file can call
    // itself. When the limit is reached, the remaining call stays as text.
    DataFile("self.txt", "$File(self.txt)\r\n");
    EXPECT_EQ(SendText(u"$File(self.txt)"), u"$File(self.txt)");
    DataFile("twice.txt", "$File(twice.txt)$File(twice.txt)\r\n");
    const WideString text = SendText(u"$File(twice.txt)");
    // Each expansion replaces one 16-character call with two. Staying under 4000 characters means
    // fewer than 250 calls are left, so the limit has to hold the total and not merely let the
    // doubling run deep.
    EXPECT_LT(text.size(), 4000u);
    EXPECT_TRUE(text.starts_with(u"$File(twice.txt)"));

    // Every level escapes again what the levels inside it produced.
    WideString nested;
    for (int level = 0; level < 40; ++level)
        nested += u"$EncodeUrl(utf8,";
    nested += u"&&&&" + WideString(40, u')');
    // The innermost level turns "&" into "&amp;", and every further level escapes only that
    // leading sign, adding one more "amp;". Forty levels give 1 + 40 * 4 = 161 characters for each
    // of the four signs. The nesting is written in the macro itself and is worked out in full.
    WideString escaped = u"&";
    for (int level = 0; level < 40; ++level)
        escaped += u"amp;";
    EXPECT_EQ(SendText(nested), escaped + escaped + escaped + escaped);
}

class PlugInTest : public MacroExecuteTest {
protected:
    void SetUp() override
    {
        // This override replaces the base version, so the macro folder and the clock are set only
        // if it is called here.
        MacroExecuteTest::SetUp();
        // copy_file does not create missing folders, so Files/ has to exist first.
        std::filesystem::create_directories(FFolder.Path("Files"));
        std::filesystem::copy_file(OMBREL_TEST_PLUGIN, FFolder.Path("Files/plug.so"));
    }
};

TEST_F(PlugInTest, DllFuncOutputReplacesTheWholeText)
{
    EXPECT_EQ(SendText(u"before $DllFunc(plug.so,Bracket,%n) after"), u"[bob]");
    EXPECT_EQ(SendText(u"$DllString(plug.so,Bracket,テスト)"), u"[テスト]");
    // FillAll writes 4098 bytes and no zero. The expected 4097 show that the last byte is kept for
    // the terminator.
    EXPECT_EQ(SendText(u"$DllFunc(plug.so,FillAll,x)"), WideString(4097, u'x'));
    // A call that fails empties the text, but the Send line still goes out: SendText goes on
    // checking for "Notice bob :".
    const std::pair<std::u16string_view, std::u16string_view> empty[] = {
        {u"$DllFunc(none.so,Bracket,x)", u"hi"}, {u"$DllFunc(plug.so,NoSuchFunction,x)", u"hi"},
        {u"$DllFunc(%m,Bracket,x)", u"plug.so"}, // the line never names the library or function
        {u"$DllFunc(plug.so,%m,x)", u"Bracket"}, {u"$DllFunc(../Files/plug.so,Bracket,x)", u"hi"},
    };
    for (const auto& [actVal, text] : empty)
        EXPECT_EQ(SendText(actVal, text), u"") << WideToUtf8(actVal);
}

TEST_F(PlugInTest, OlderDllNamesFallBackToSharedObjects)
{
    EXPECT_EQ(SendText(u"$DllFunc(plug.dll,Bracket,a)"), u"[a]");
    // Until now plug.dll was absent. Now it exists but cannot be loaded, and plug.so has to be
    // used all the same.
    WriteFile(FFolder.Path("Files/plug.dll"), "MZ not a shared object");
    EXPECT_EQ(SendText(u"$DllFunc(plug.dll,Bracket,b)"), u"[b]");
}

TEST_F(PlugInTest, RunsInTheLibraryFolderAndReturns)
{
    // The working folder belongs to the whole process, so a call has to put it back even when the
    // function is not found.
    const std::filesystem::path before = std::filesystem::current_path();
    // getcwd reports a path with symbolic links resolved, so the expected path is resolved too.
    EXPECT_EQ(SendText(u"$DllFunc(plug.so,WorkingFolder,)"),
              Utf8ToWide(std::filesystem::canonical(FFolder.Path("Files")).string()));
    EXPECT_EQ(std::filesystem::current_path(), before);
    SendText(u"$DllFunc(plug.so,NoSuchFunction,)");
    EXPECT_EQ(std::filesystem::current_path(), before);
}

TEST_F(PlugInTest, DllHookPassesTheLine)
{
    // Dest names the library and ActVal the function. What the function writes is returned as it
    // stands, so one hook can answer with two lines.
    AddMacro(u"DllHook", u"plug.so", u"Answer");
    EXPECT_EQ(Run(u"hello"), u"PRIVMSG #a :PRIVMSG bob bob bob\r\nNOTICE bob :hello");
    FMacros.Clear();
    // A hook also accepts the library's own path, where $DllFunc refuses a name with folders in
    // it.
    AddMacro(u"dllhook", Utf8ToWide(OMBREL_TEST_PLUGIN), u"Answer");
    EXPECT_EQ(Run(u"x"), u"PRIVMSG #a :PRIVMSG bob bob bob\r\nNOTICE bob :x");
    FMacros.Clear();
    AddMacro(u"DllHook", u"none.so", u"Answer");
    AddMacro(u"DllHook", u"plug.so", u"Missing");
    AddMacro(u"DllHook", u"", u"Answer");
    EXPECT_EQ(Run(u"x"), u"");
}

// Runs the module on .tmf files that each test writes. FUseMacros lists them without the
// extension, and a listed file that does not exist is skipped, so a test may write only one.
class MacroModuleTest : public ::testing::Test {
protected:
    TTempMacroFolder FFolder;
    TTarvoMacroModule FModule;
    std::vector<AnsiString> FUseMacros{"a", "b"};

    void SetUp() override
    {
        FModule.SetMacroDir(FFolder.Dir());
        FModule.Now = ChristmasEve;
    }

    // Builds one macro as a tab-separated line. The fourth field is the sender pattern, and the
    // last four are action, destination, text and the stop flag.
    static std::string SendLine(std::string_view actVal, bool stop = false)
    {
        return "0\t\t\t*\tPrivmsg\t*\t*\t0\t0\tSend\t%c\t" + std::string(actVal) + (stop ? "\t1\r\n" : "\t0\r\n");
    }

    WideString Run(std::u16string_view nick = u"bob")
    {
        return FModule.ExecuteMacros(FUseMacros, u"PRIVMSG", u"#a", nick, u"me", u"hi");
    }
};

TEST_F(MacroModuleTest, RunsEachListedFileInOrder)
{
    // The stop flag on a1 ends only its own file: a2 is dropped, but b.tmf still answers.
    WriteFile(FFolder.Path("a.tmf"), SendLine("a1", true) + SendLine("a2"));
    WriteFile(FFolder.Path("b.tmf"), SendLine("b1 %d"));
    EXPECT_EQ(Run(), u"Notice #a :a1\r\nNotice #a :b1 20261224");
    FUseMacros = {"b", "missing", "a"};
    EXPECT_EQ(Run(), u"Notice #a :b1 20261224\r\nNotice #a :a1");

    // Names in the server entry are in the host code page; the file names on disk are UTF-8.
    WriteFile(FFolder.Path("\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88.tmf"), SendLine("jp"));
    FUseMacros = {"\x83\x65\x83\x58\x83\x67"};
    EXPECT_EQ(Run(), u"Notice #a :jp");
}

TEST_F(MacroModuleTest, NothingRunsWhenPausedUnlistedOrWithoutFolder)
{
    WriteFile(FFolder.Path("a.tmf"), SendLine("a1"));
    FModule.EffectMacro = false;
    EXPECT_EQ(Run(), u"");
    FModule.EffectMacro = true;
    // a.tmf is still in the folder, but a file takes part only when it is listed.
    EXPECT_EQ(FModule.ExecuteMacros({}, u"PRIVMSG", u"#a", u"bob", u"me", u"hi"), u"");
    FModule.SetMacroDir((FFolder.Base() / "none").string());
    EXPECT_EQ(FModule.MacroDir(), (FFolder.Base() / "none/").string());
    EXPECT_EQ(Run(), u"");
}

TEST(TTarvoMacroModule, DefaultFolderIsCreated)
{
    TTempMacroFolder base;
    // Set before the module is constructed, because no SetMacroDir call follows and the module
    // settles on its folder by itself.
    SetDataFolderBase(base.Base().string());
    const TTarvoMacroModule module;
    const std::string folder = module.MacroDir();
    SetDataFolderBase("");
    EXPECT_TRUE(folder.starts_with(base.Base().string()));
    EXPECT_TRUE(folder.ends_with("Macros/"));
    EXPECT_TRUE(std::filesystem::is_directory(folder));
}

TEST_F(MacroModuleTest, FileResultsAreTrimmed)
{
    // Bytes 81 40 are the wide space in Shift_JIS, and E3 80 80 are the same space in UTF-8, which
    // the Encoding line selects. Both are trimmed like ordinary spaces, so the second macro is
    // left blank and adds no line.
    WriteFile(FFolder.Path("a.tmf"), "0\t\t\t*\tPrivmsg\t*\t*\t0\t0\tRaw\t\t \x81\x40 JOIN #x \t0\r\n");
    WriteFile(FFolder.Path("b.tmf"), "Encoding=UTF-8\r\n0\t\t\t*\tPrivmsg\t*\t*\t0\t0\tRaw\t\t\xE3\x80\x80 \t0\r\n");
    EXPECT_EQ(Run(), u"JOIN #x");
}

TEST_F(MacroModuleTest, AnEditedOrNewFileAppliesToTheNextLine)
{
    WriteFile(FFolder.Path("a.tmf"), SendLine("one"));
    EXPECT_EQ(Run(), u"Notice #a :one");
    // "one", "two" and "six" are equally long, so the file size never gives an edit away.
    WriteFile(FFolder.Path("a.tmf"), SendLine("two"));
    EXPECT_EQ(Run(), u"Notice #a :two");

    // Two runs on an old, unchanged file have to agree before the next edit has to be noticed.
    Backdate(FFolder.Path("a.tmf"));
    EXPECT_EQ(Run(), u"Notice #a :two");
    EXPECT_EQ(Run(), u"Notice #a :two");
    WriteFile(FFolder.Path("a.tmf"), SendLine("six"));
    EXPECT_EQ(Run(), u"Notice #a :six");

    WriteFile(FFolder.Path("b.tmf"), SendLine("new"));
    EXPECT_EQ(Run(), u"Notice #a :six\r\nNotice #a :new");
    // Macros read earlier from a file have to go when the file does.
    std::filesystem::remove(FFolder.Path("a.tmf"));
    EXPECT_EQ(Run(), u"Notice #a :new");
}

TEST_F(MacroModuleTest, ARawPrivmsgCanAnswerTheOwnEcho)
{
    WriteFile(FFolder.Path("a.tmf"), "0\t\t\t%me\tPrivmsg\t*\t*\t0\t0\tSend\t%c\tself\t0\r\n"
                                     "0\t\t\t*\tPrivmsg\t*\t*\t0\t0\tRaw\t\tPRIVMSG %c :echo\t0\r\n");
    // The first macro accepts only the own nick and the second accepts anyone, so bob's line gets
    // one answer and the own line gets both.
    EXPECT_EQ(Run(u"bob"), u"PRIVMSG #a :echo");
    EXPECT_EQ(Run(u"me"), u"Notice #a :self\r\nPRIVMSG #a :echo");
}

} // namespace
} // namespace ombrel
