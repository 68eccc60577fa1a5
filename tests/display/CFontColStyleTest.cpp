/*
 * Checks how a line with formatting codes becomes two things in one pass: runs of text with
 * attributes, handed to a view, and the HTML that RenderText returns. A table of cases drives most
 * of it, with a recording view in place of a real one; single tests add empty input, a missing
 * view and base styles. ColorToHTML and EscapeHTML are also tested on their own. System colours
 * sit in a table the tests share, so a test that changes one has to put it back.
 */
#include "display/CFontColStyle.h"

#include "support/RecordingView.h"

#include <gtest/gtest.h>

namespace ombrel {
namespace {

// What text gets on a WindowText base with no code in force; no background is different from a
// background of some colour.
const TRunAttributes Plain{clWindowText, 0, std::nullopt};

TRunAttributes Attr(TColor color, TFontStyles style = 0, std::optional<TColor> background = std::nullopt)
{
    return {color, style, background};
}

const TColor White = RGBColor(0xFF, 0xFF, 0xFF);
const TColor Blue = RGBColor(0, 0, 0xFF);
const TColor Green = RGBColor(0, 0x80, 0);
const TColor Red = RGBColor(0xFF, 0, 0);
const TColor Maroon = RGBColor(0x80, 0, 0);
const TColor Black = RGBColor(0, 0, 0);

// One input with both expected results. Name becomes part of the test's name, so it has to be
// unique and made of letters, digits or underscores.
struct TRenderCase {
    const char* Name;
    std::u16string Text;
    TFontColStyle Base;
    std::u16string HTML;
    std::vector<TRecordedRun> Runs;
};

// GoogleTest finds this by argument type and prints the case's name; without it a failure would
// show the raw bytes of the struct.
void PrintTo(const TRenderCase& c, std::ostream* os)
{
    *os << c.Name;
}

class RenderTextTest : public ::testing::TestWithParam<TRenderCase> {};

TEST_P(RenderTextTest, YieldsRunsAndHTML)
{
    const TRenderCase& c = GetParam();
    TRecordingView view;
    EXPECT_EQ(RenderText(&view, c.Text, c.Base), c.HTML);
    EXPECT_EQ(view.Runs(), c.Runs);

    // Without the HTML log the view gets the same runs.
    TRecordingView plain;
    // Runs and HTML come from the same pass, so leaving out the HTML must not change what the view
    // gets.
    EXPECT_EQ(RenderText(&plain, c.Text, c.Base, THTMLOutput::None), u"");
    EXPECT_EQ(plain.Runs(), c.Runs);
}

// As a base this colour opens no span, unlike the colours a code or another base sets.
const TFontColStyle WindowText{clWindowText, 0};

// Literals are split after a code because a hex escape takes in following hex digits: "\x02b"
// would be the one character 0x2B. Colour numbers go up to 15, so "12" is one colour but "16" is
// colour 1 and the text "6". In "3,x" no digit follows the comma, so the comma is text and comes
// before the span. Open tags are closed in the order they were opened, not in reverse, hence
// "</b></span>". Codes without text yield tags but no run.
INSTANTIATE_TEST_SUITE_P(
    Cases, RenderTextTest,
    ::testing::Values(
        TRenderCase{
            "Example",
            u"a\x02"
            u"b<\x03"
            u"4,2c\x0F"
            u"d",
            WindowText,
            u"a<b>b&lt;<span style=\"color:Red;background-color:Blue;\">c</b></span>d",
            {{u"a", Plain}, {u"b<", Attr(clWindowText, fsBold)}, {u"c", Attr(Red, fsBold, Blue)}, {u"d", Plain}}},
        TRenderCase{"TwoDigitForegroundAndBackground",
                    u"\x03"
                    u"12,5x",
                    WindowText,
                    u"<span style=\"color:Blue;background-color:Maroon;\">x</span>",
                    {{u"x", Attr(Blue, 0, Maroon)}}},
        TRenderCase{"CommaWithoutBackgroundIsText",
                    u"\x03"
                    u"3,x",
                    WindowText,
                    u",<span style=\"color:Green;\">x</span>",
                    {{u",", Plain}, {u"x", Attr(Green)}}},
        TRenderCase{"ZeroIsWhite",
                    u"\x03"
                    u"0x",
                    WindowText,
                    u"<span style=\"color:White;\">x</span>",
                    {{u"x", Attr(White)}}},
        TRenderCase{"SixteenIsOneThenText",
                    u"\x03"
                    u"16",
                    WindowText,
                    u"<span style=\"color:Black;\">6</span>",
                    {{u"6", Attr(Black)}}},
        TRenderCase{"LeadingZeroPair",
                    u"\x03"
                    u"04x",
                    WindowText,
                    u"<span style=\"color:Red;\">x</span>",
                    {{u"x", Attr(Red)}}},
        TRenderCase{"DigitAtEnd",
                    u"a\x03"
                    u"7",
                    WindowText,
                    u"a<span style=\"color:Olive;\"></span>",
                    {{u"a", Plain}}},
        TRenderCase{"BareColourClosesSpan",
                    u"\x03"
                    u"4r\x03"
                    u"n",
                    WindowText,
                    u"<span style=\"color:Red;\">r</span>n",
                    {{u"r", Attr(Red)}, {u"n", Plain}}},
        TRenderCase{"PlainClosesInOrder",
                    u"\x02\x1F\x03"
                    u"4x\x0Fy",
                    WindowText,
                    u"<b><u><span style=\"color:Red;\">x</b></u></span>y",
                    {{u"x", Attr(Red, fsBold | fsUnderline)}, {u"y", Plain}}},
        TRenderCase{"TagsAreNotReNested",
                    u"\x02x\x1Fy\x02z",
                    WindowText,
                    u"<b>x<u>y</b>z</u>",
                    {{u"x", Attr(clWindowText, fsBold)},
                     {u"y", Attr(clWindowText, fsBold | fsUnderline)},
                     {u"z", Attr(clWindowText, fsUnderline)}}},
        TRenderCase{"ReverseIsStrikeOut", u"\x16r", WindowText, u"<s>r</s>", {{u"r", Attr(clWindowText, fsStrikeOut)}}},
        TRenderCase{"OnlyCodes", u"\x02\x1F\x16\x0F", WindowText, u"<b><u><s></b></u></s>", {}},
        TRenderCase{"BaseBoldWindowText",
                    u"x",
                    TFontColStyle{clWindowText, fsBold},
                    u"<b>x</b>",
                    {{u"x", Attr(clWindowText, fsBold)}}},
        TRenderCase{"BaseColourAndAllStyles",
                    u"x",
                    TFontColStyle{Green, fsAllStyles},
                    u"<span style=\"color:Green;\"><b><i><s><u>x</span></b></i></s></u>",
                    {{u"x", Attr(Green, fsAllStyles)}}},
        TRenderCase{"EscapesButNotTheQuote", u"\"&<>", WindowText, u"\"&amp;&lt;&gt;", {{u"\"&<>", Plain}}},
        TRenderCase{"EscapesAtEitherEndOfARunAndSideBySide",
                    u"&日本<>語&\x02>x<",
                    WindowText,
                    u"&amp;日本&lt;&gt;語&amp;<b>&gt;x&lt;</b>",
                    {{u"&日本<>語&", Plain}, {u">x<", Attr(clWindowText, fsBold)}}},
        TRenderCase{"OtherControlsAreText", u"\x01\x04\x1D", WindowText, u"\x01\x04\x1D", {{u"\x01\x04\x1D", Plain}}}),
    [](const ::testing::TestParamInfo<TRenderCase>& testCase) { return std::string(testCase.param.Name); });

TEST(RenderText, EmptyTextOrNoViewYieldsNothing)
{
    TRecordingView view;
    // Even a base with colour and bold writes no tags for empty text.
    EXPECT_EQ(RenderText(&view, u"", TFontColStyle{Green, fsBold}), u"");
    EXPECT_TRUE(view.IsEmpty());
    // Without a view there is no HTML either, although it is asked for by default.
    EXPECT_EQ(RenderText(nullptr, u"x", WindowText), u"");
}

TEST(RenderText, ToggledBoldOnBoldBaseStaysBold)
{
    TRecordingView view;
    // The code switches bold on over a base that has it already. The base's styles are added to
    // the result and not flipped, so the text stays bold.
    RenderText(&view, u"\x02x", TFontColStyle{clWindowText, fsBold});
    // at() throws if no run was recorded, which fails the test instead of reading past the end.
    EXPECT_EQ(view.Runs().at(0).Attributes.Style, fsBold);
}

TEST(ColorToHTML, NamesTheSixteenKeywordsAndWritesOthersAsRGB)
{
    // An exact match with one of sixteen values gives a name; the last two rows match none and are
    // written red first, with two capital hex digits per part.
    const std::vector<std::pair<TColor, std::u16string>> cases = {
        {RGBColor(0, 0, 0), u"Black"},
        {RGBColor(0xFF, 0xFF, 0xFF), u"White"},
        {RGBColor(0x80, 0x80, 0x80), u"Gray"},
        {RGBColor(0xC0, 0xC0, 0xC0), u"Silver"},
        {RGBColor(0xFF, 0, 0), u"Red"},
        {RGBColor(0xFF, 0xFF, 0), u"Yellow"},
        {RGBColor(0, 0xFF, 0xFF), u"Aqua"},
        {RGBColor(0, 0, 0xFF), u"Blue"},
        {RGBColor(0xFF, 0, 0xFF), u"Fuchsia"},
        {RGBColor(0x80, 0, 0), u"Maroon"},
        {RGBColor(0x80, 0x80, 0), u"Olive"},
        {RGBColor(0, 0x80, 0), u"Green"},
        {RGBColor(0, 0x80, 0x80), u"Teal"},
        {RGBColor(0, 0, 0x80), u"Navy"},
        {RGBColor(0x80, 0, 0x80), u"Purple"},
        {RGBColor(0, 0xFF, 0), u"Lime"},
        {RGBColor(0x12, 0x34, 0xAB), u"#1234AB"},
        {RGBColor(0xFF, 0x80, 0), u"#FF8000"},
    };
    for (const auto& [color, html] : cases)
        EXPECT_EQ(ColorToHTML(color), html) << color;
}

TEST(ColorToHTML, WritesASystemColourAsItsPresentValue)
{
    // The top byte 0xFF marks a system colour and the low byte is its index, here 5, the one
    // SetSystemColor changes below. The second result shows that the value is looked up at the
    // time of the call.
    constexpr TColor windowColor = static_cast<TColor>(0xFF000005u);
    EXPECT_EQ(ColorToHTML(windowColor), u"White");
    SetSystemColor(5, RGBColor(0x20, 0x21, 0x22));
    EXPECT_EQ(ColorToHTML(windowColor), u"#202122");
    // Puts White back, which this test itself expects at its start and others may rely on, in
    // whatever order they run.
    SetSystemColor(5, RGBColor(0xFF, 0xFF, 0xFF));
}

TEST(RenderText, SystemBaseColourOtherThanWindowTextGetsItsValue)
{
    TRecordingView view;
    // Index 13 of the same table. Its colour is written as a value because no keyword matches it.
    constexpr TColor highlight = static_cast<TColor>(0xFF00000Du);
    EXPECT_EQ(RenderText(&view, u"x", TFontColStyle{highlight, 0}), u"<span style=\"color:#3399FF;\">x</span>");
}

TEST(EscapeHTML, EscapesTheFourCharacters)
{
    // Here the quote is escaped too, while RenderText leaves it alone. An "&amp;" already in the
    // text counts as plain characters and becomes "&amp;amp;", so escaping twice changes the text.
    EXPECT_EQ(EscapeHTML(u"a\"b&c<d>e&amp;"), u"a&quot;b&amp;c&lt;d&gt;e&amp;amp;");
    EXPECT_EQ(EscapeHTML(u"日本語"), u"日本語");
}

} // namespace
} // namespace ombrel
