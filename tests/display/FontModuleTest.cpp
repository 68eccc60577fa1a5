/*
 * Drives the formatter with chat messages, system lines and IRC events, and checks the runs, lines
 * and colours it writes into recording views. The helpers Say and Event pass fixed arguments to
 * the module, which writes to FView and, for a line whose view is off screen, also to FPane. The
 * moment comes from the fixture's FNow, which is why the expected stamps read 12:34 unless a test
 * changes the moment or the format. The parameterised suites run one body over a table of kinds,
 * nicks and expected texts. The last tests cover how settings are taken over, adapted to a
 * background and kept in Styles.ini.
 */
#include "DisplayTestSupport.h"
#include "display/ZIVOFontSetting.h"

namespace ombrel {
namespace {

// The look of the time stamp: window text colour, no style bits and no background colour of its
// own.
const TRunAttributes Plain{clWindowText, 0, std::nullopt};

// Every colour slot gets a colour of its own number, so a run's colour names the slot it came from.
TColor SlotColor(int slot)
{
    // The + 1 keeps slot 0 from being black, so it cannot be mistaken for a colour that was never
    // set: slot 0 gives red 1, slot 7 gives red 8.
    return RGBColor(slot + 1, 0, 0);
}

class FontModuleTest : public FormatterTest {
protected:
    // The pane is attached for all tests of this fixture, so a test that expects no echo proves it
    // by an empty FPane, not by a missing one.
    FontModuleTest() { FModule->SetDeactivedRich(&FPane); }

    void NumberTheSlots()
    {
        for (int slot = 0; slot < ColorSlotCount; ++slot)
            FModule->FontData().SetColors(slot, {SlotColor(slot), 0});
    }

    // The own nick is "me", so a line from bob takes the slots and frame of other people. The
    // false before isActive keeps the line out of the logs.
    void Say(std::u16string_view nick, std::u16string_view text, bool isActive = true)
    {
        FModule->AddMessage(&FView, u"Net", u"#a", u"PRIVMSG", u"me", nick, text, false, isActive);
    }

    // The sender is bob on host "host" and the own nick is "me"; only the parts that the templates
    // vary are parameters. As in Say, the false keeps the line out of the logs.
    void Event(std::u16string_view kind, std::u16string_view userName, std::u16string_view target,
               std::u16string_view text, bool isActive = true)
    {
        FModule->AddEvent(&FView, u"Net", u"#a", kind, u"me", u"bob", userName, u"host", u"#a", target, text, false,
                          isActive);
    }

    TRecordingView FPane;
};

// Runs are compared instead of plain text because the nick and the channel are bold while the
// words around them are not. The space after the stamp belongs to the template's green run, not to
// the stamp.
TEST_F(FontModuleTest, JoinLineIsTimeStampThenTheGreenTemplate)
{
    Event(u"JOIN", u"~b@host", u"", u"");
    const TColor green = RGBColor(0, 0x80, 0);
    const std::vector<TRecordedRun> expected = {
        {u"12:34", Plain},
        {u" ", {green, 0, std::nullopt}},
        {u"bob", {green, fsBold, std::nullopt}},
        {u" has joined to ", {green, 0, std::nullopt}},
        {u"#a", {green, fsBold, std::nullopt}},
    };
    EXPECT_EQ(FView.Runs(), expected);
    EXPECT_EQ(FView.ScrollCount(), 1);
}

// The break is written before a line, not after it, so the view never ends in an empty line.
TEST_F(FontModuleTest, OnlyLinesAfterTheFirstBeginWithABreak)
{
    Say(u"bob", u"one");
    Say(u"bob", u"two");
    EXPECT_EQ(FView.Text(), u"12:34<bob> one\r\n12:34<bob> two");
}

// One message kind with the nick that sends it. The slots are the numbers that SlotColor turns
// into colours, so a wrong slot shows up as a wrong red value.
struct TStyleCase {
    const char* Name;
    std::u16string Kind;
    std::u16string Nick;
    std::u16string Framed;
    int NickSlot;
    int TextSlot;
};

// GoogleTest finds this by argument lookup and prints the name on failure, instead of the bytes of
// the struct.
void PrintTo(const TStyleCase& c, std::ostream* os)
{
    *os << c.Name;
}

class MessageStyleTest : public FontModuleTest, public ::testing::WithParamInterface<TStyleCase> {};

TEST_P(MessageStyleTest, PicksOwnOrOtherSlotsAndFrames)
{
    const TStyleCase& c = GetParam();
    NumberTheSlots();
    // Here the own nick is bob, unlike in Say. Nicks are compared exactly, so "Bob" counts as
    // somebody else and gets <Bob> with slots 4 and 5, while the kind is matched without regard to
    // case.
    FModule->AddMessage(&FView, u"Net", u"#a", c.Kind, u"bob", c.Nick, u"hi", false, true);
    const std::vector<TRecordedRun> expected = {
        {u"12:34", Plain},
        {c.Framed, {SlotColor(c.NickSlot), 0, std::nullopt}},
        {u" hi", {SlotColor(c.TextSlot), 0, std::nullopt}},
    };
    EXPECT_EQ(FView.Runs(), expected);
    // One line is one update of the view, and the depth back at 0 shows that the update was closed
    // again.
    EXPECT_EQ(FView.BeginUpdateCount(), 1);
    EXPECT_EQ(FView.UpdateDepth(), 0);
}

INSTANTIATE_TEST_SUITE_P(Kinds, MessageStyleTest,
                         ::testing::Values(TStyleCase{"OwnPrivMsg", u"PRIVMSG", u"bob", u">bob<", 0, 1},
                                           TStyleCase{"OtherPrivMsg", u"PRIVMSG", u"ann", u"<ann>", 4, 5},
                                           TStyleCase{"NickDiffersInCase", u"PRIVMSG", u"Bob", u"<Bob>", 4, 5},
                                           TStyleCase{"KindIgnoresCase", u"privMsg", u"ann", u"<ann>", 4, 5},
                                           TStyleCase{"OwnNotice", u"NOTICE", u"bob", u"]bob[", 0, 2},
                                           TStyleCase{"OtherNotice", u"NOTICE", u"ann", u"[ann]", 4, 6},
                                           TStyleCase{"OwnAction", u"ACTION", u"bob", u">bob<", 0, 3},
                                           TStyleCase{"OtherAction", u"action", u"ann", u"<ann>", 4, 7}),
                         [](const ::testing::TestParamInfo<TStyleCase>& testCase) {
                             // The names become part of the test names, so they must be unique and
                             // hold only letters, digits and underscores.
                             return std::string(testCase.param.Name);
                         });

// Without a nick the frame characters go too, but the space before the text stays.
TEST_F(FontModuleTest, EmptyNickWritesNoFrame)
{
    Say(u"", u"hello");
    EXPECT_EQ(FView.Text(), u"12:34 hello");
}

TEST_F(FontModuleTest, UnknownKindsWriteNothing)
{
    // In lower case "welcome" is no known kind, while "WELCOME" writes a system line: system kinds
    // are matched by case, chat kinds are not.
    FModule->AddMessage(&FView, u"Net", u"#a", u"welcome", u"me", u"", u"x", false, true);
    FModule->AddMessage(&FView, u"Net", u"#a", u"PING", u"me", u"bob", u"x", false, true);
    Event(u"CTCP", u"u", u"", u"x");
    Event(u"USERMODE", u"u", u"", u"x");
    // Without a view nothing reaches the pane either, even though the line is marked as off
    // screen.
    FModule->AddMessage(nullptr, u"Net", u"#a", u"PRIVMSG", u"me", u"bob", u"x", false, false);
    EXPECT_TRUE(FView.IsEmpty());
    EXPECT_TRUE(FPane.IsEmpty());
}

TEST_F(FontModuleTest, SystemLinesHaveNoStampAndAreNeitherTrimmedNorEchoed)
{
    NumberTheSlots();
    // With a limit of 1, a trimmed view would hold only SYSINFO; all five lines stay because
    // system lines do not trim.
    FModule->FontData().SetMaxLogCount(1);
    for (std::u16string_view kind : {u"CONNECTED", u"WELCOME", u"MOTD", u"ERROR", u"SYSINFO"})
        FModule->AddMessage(&FView, u"Net", u"#a", kind, u"me", u"", kind, true, false);
    EXPECT_EQ(FView.Lines(), (std::vector<std::u16string>{u"CONNECTED", u"WELCOME", u"MOTD", u"ERROR", u"SYSINFO"}));
    EXPECT_EQ(FView.Runs().at(0).Attributes.Color, SlotColor(csSystem));
    EXPECT_TRUE(FPane.IsEmpty());
}

// One event and the text its template gives. An empty Shown means that the event writes nothing at
// all, not even a stamp.
struct TEventCase {
    const char* Name;
    std::u16string Kind;
    std::u16string UserName;
    std::u16string Target;
    std::u16string Text;
    std::u16string Shown; // after the time stamp
};

void PrintTo(const TEventCase& c, std::ostream* os)
{
    *os << c.Name;
}

class EventLineTest : public FontModuleTest, public ::testing::WithParamInterface<TEventCase> {};

// The kind is matched without regard to case, as "kick" shows, and a MODE event without a user
// name is dropped whole.
TEST_P(EventLineTest, ExpandsTheTemplateOfTheKind)
{
    const TEventCase& c = GetParam();
    Event(c.Kind, c.UserName, c.Target, c.Text);
    EXPECT_EQ(FView.Text(), c.Shown.empty() ? u"" : u"12:34 " + c.Shown);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, EventLineTest,
    ::testing::Values(TEventCase{"Part", u"PART", u"u", u"", u"bye", u"bob has left #a (bye)"},
                      TEventCase{"Kick", u"kick", u"u", u"ann", u"out", u"bob has Kicked ann out from #a (out)"},
                      TEventCase{"Quit", u"QUIT", u"u", u"", u"gone", u"bob has quit IRC (gone)"},
                      TEventCase{"Nick", u"NICK", u"u", u"bobby", u"", u"bob is now known as bobby"},
                      TEventCase{"Topic", u"TOPIC", u"", u"", u"news", u"New topic on #a set by bob: news"},
                      TEventCase{"Mode", u"MODE", u"u", u"", u"+o ann", u"New mode for #a set by bob : +o ann"},
                      TEventCase{"ModeWithoutUserName", u"MODE", u"", u"", u"+o ann", u""},
                      TEventCase{"InviteByUs", u"INVITE", u"u", u"me", u"", u"You are inviting bob to #a"},
                      TEventCase{"InvitedUs", u"INVITE", u"u", u"ann", u"",
                                 u"You have been invited by bob(u@host) to #a"},
                      TEventCase{"InviteTargetDiffersInCase", u"INVITE", u"u", u"Me", u"",
                                 u"You have been invited by bob(u@host) to #a"}),
    [](const ::testing::TestParamInfo<TEventCase>& testCase) { return std::string(testCase.param.Name); });

TEST_F(FontModuleTest, TemplatePercentRules)
{
    // "%%" gives one percent sign, and a percent before an unknown letter or at the end stays as
    // it is. Letters are matched by case, so "%N" is unknown. "%l" and "%o" write no text but
    // switch on a style.
    const std::vector<std::pair<std::u16string, std::u16string>> cases = {
        {u"%%n", u" %n"},    {u"100%", u" 100%"}, {u"%N %x %", u" %N %x %"}, {u"%l%o%u%h%m", u" ~uhost%m"},
        {u"%n%n", u" %n%n"},
    };
    for (const auto& [text, shown] : cases) {
        TRecordingView view;
        FModule->FontData().SetEventStyles(esJoin, {0, 0, text});
        // The nick is "%n" and the text is "%m" on purpose: values put into the template must not
        // be expanded a second time.
        FModule->AddEvent(&view, u"Net", u"#a", u"JOIN", u"me", u"%n", u"~u", u"host", u"#a", u"", u"%m", false, true);
        EXPECT_EQ(view.Text(), u"12:34" + shown) << WideToUtf8(text);
        if (text == u"%l%o%u%h%m") {
            // Both styles are still on in the last run, so they add up and last across the
            // inserted values.
            EXPECT_EQ(view.Runs().back().Attributes.Style, fsUnderline | fsStrikeOut);
        }
    }
}

TEST_F(FontModuleTest, EmptyTemplateWritesNothing)
{
    FModule->FontData().SetEventStyles(esQuit, {0, 0, u""});
    Event(u"QUIT", u"u", u"", u"bye", false);
    EXPECT_TRUE(FView.IsEmpty());
    EXPECT_TRUE(FPane.IsEmpty());
}

TEST_F(FontModuleTest, ViewKeepsItsLineLimit)
{
    FModule->FontData().SetMaxLogCount(3);
    for (std::u16string_view text : {u"1", u"2", u"3", u"4"})
        Say(u"bob", text);
    EXPECT_EQ(FView.Lines(), (std::vector<std::u16string>{u"12:34<bob> 2", u"12:34<bob> 3", u"12:34<bob> 4"}));
}

TEST_F(FontModuleTest, ViewOverItsLimitShrinksOneLinePerLine)
{
    for (std::u16string_view text : {u"1", u"2", u"3", u"4"})
        Say(u"bob", text);
    FModule->FontData().SetMaxLogCount(2);
    Say(u"bob", u"5");
    EXPECT_EQ(FView.LineCount(), 4);
    Say(u"bob", u"6");
    EXPECT_EQ(FView.LineCount(), 4);
    EXPECT_EQ(FView.Lines().front(), u"12:34<bob> 3");
}

// The pane collects lines from many rooms, so the echo names the source: a message gets the
// channel inside the frame, an event gets the server after the stamp.
TEST_F(FontModuleTest, LinesOffScreenAreEchoedToThePane)
{
    Say(u"bob", u"hi", false);
    Event(u"JOIN", u"u", u"", u"", false);
    EXPECT_EQ(FView.Lines(), (std::vector<std::u16string>{u"12:34<bob> hi", u"12:34 bob has joined to #a"}));
    EXPECT_EQ(FPane.Lines(), (std::vector<std::u16string>{u"12:34<bob@#a> hi", u"12:34[Net] bob has joined to #a"}));
    EXPECT_EQ(FPane.ScrollCount(), 2);
}

TEST_F(FontModuleTest, LinesOnScreenOrWithoutPaneStayInTheirView)
{
    Say(u"bob", u"hi", true);
    Event(u"JOIN", u"u", u"", u"", true);
    EXPECT_TRUE(FPane.IsEmpty());

    FModule->SetDeactivedRich(nullptr);
    Say(u"bob", u"off screen", false);
    // The view still gets its third line: without a pane only the echo is left out.
    EXPECT_EQ(FView.LineCount(), 3);
    EXPECT_TRUE(FPane.IsEmpty());
}

// The format is read anew for each line and sets its own spacing. After hours "mm" means minutes,
// between year and day it means the month, and single letters drop the leading zero, so 03:04
// becomes 3:4.
TEST_F(FontModuleTest, TimeStampFollowsTheFormat)
{
    FModule->FontData().SetTimeInput(u"[hh:mm:ss] ");
    FNow = LocalMoment(2026, 1, 2, 3, 4, 5);
    Say(u"bob", u"a");
    FModule->FontData().SetTimeInput(u"yyyy/mm/dd h:n ");
    Say(u"bob", u"b");
    EXPECT_EQ(FView.Lines(), (std::vector<std::u16string>{u"[03:04:05] <bob> a", u"2026/01/02 3:4 <bob> b"}));
}

TEST_F(FontModuleTest, FontDataTakesACopyOrTheDefaults)
{
    TOmbrelChatFontSetting other;
    other.SetMaxLogCount(7);
    other.SetSaveHTMLLog(true);
    FModule->SetFontData(&other);
    EXPECT_EQ(FModule->FontData(), other);

    FModule->FontData().SetTimeInput(u"hh");
    FModule->SetFontData(nullptr);
    // A null pointer brings back the default limit and stamp format, so the "hh" set just before
    // is gone.
    EXPECT_EQ(FModule->FontData().MaxLogCount(), 50);
    EXPECT_EQ(FModule->FontData().TimeInput(), u"HH:NN");
    EXPECT_TRUE(FModule->FontData().SaveHTMLLog());
}

// The settings dialog edits a copy; when the palette changed meanwhile, the copy taken back shows its
// defaults for the views' background of now, and a colour the user chose stays.
TEST_F(FontModuleTest, FontDataTakenBackFollowsTheBackgroundOfNow)
{
    const TColor dark = RGBColor(0x1e, 0x1e, 0x1e);
    const TColor white = RGBColor(0xff, 0xff, 0xff);
    const TColor userColor = RGBColor(0x12, 0x34, 0x56);
    FModule->FontData().SetDefault();
    FModule->FontData().AdaptDefaultsTo(dark);
    // The copy must be made between the two adaptations: it then carries defaults suited to dark,
    // which SetFontData has to recompute for white.
    TOmbrelChatFontSetting edited = FModule->FontData();
    edited.SetColors(4, {userColor, 0});
    FModule->FontData().AdaptDefaultsTo(white);
    FModule->SetFontData(&edited);
    EXPECT_EQ(FModule->FontData().Background(), white);
    EXPECT_EQ(FModule->FontData().Colors(4).Color, userColor);
    // Only readability is checked, not exact colours, so the defaults may be retuned as long as
    // they keep the contrast.
    for (const int slot : {0, 2, 9})
        EXPECT_GE(ContrastRatio(ColorToRGB(FModule->FontData().Colors(slot).Color), white), ReadableContrast) << slot;
    EXPECT_GE(ContrastRatio(ColorToRGB(FModule->FontData().EventStyles(0).Color), white), ReadableContrast);
}

TEST_F(FontModuleTest, StylesIniIsSavedOnDestructionAndLoadedOnCreation)
{
    FModule->FontData().SetMaxLogCount(123);
    // Destroying the module is what writes the file. The fixture's destructor resets the pointer
    // again, which does nothing on an empty one.
    FModule.reset();
    TIRCFontModule reloaded(FData.Path() + "Styles.ini");
    EXPECT_EQ(reloaded.FontData().MaxLogCount(), 123);
}

} // namespace
} // namespace ombrel
