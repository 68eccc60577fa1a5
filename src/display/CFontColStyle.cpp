/*
 * Turns text with IRC control codes into styled runs for a view and, if wanted, into HTML.
 * RenderText makes a new TRenderer for each call, so no code carries over from one text to the
 * next. The renderer walks the text once: plain stretches gather in FPending, and a control code
 * first emits them with the attributes in force and then changes the state. HTML is written
 * directly during the same walk. ColorToHTML and EscapeHTML also serve callers outside the
 * renderer.
 */
#include "display/CFontColStyle.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace ombrel {

namespace {

// The index is the number written after the colour code, so the order is fixed: 4 is FF0000 and 5
// is 800000.
constexpr std::array<TColor, 16> IRCColors = {
    RGBColor(0xFF, 0xFF, 0xFF), RGBColor(0x00, 0x00, 0x00), RGBColor(0x00, 0x00, 0xFF), RGBColor(0x00, 0x80, 0x00),
    RGBColor(0xFF, 0x00, 0x00), RGBColor(0x80, 0x00, 0x00), RGBColor(0x80, 0x00, 0x80), RGBColor(0x80, 0x80, 0x00),
    RGBColor(0xFF, 0xFF, 0x00), RGBColor(0x00, 0xFF, 0x00), RGBColor(0x00, 0x80, 0x80), RGBColor(0x00, 0xFF, 0xFF),
    RGBColor(0x00, 0x00, 0xFF), RGBColor(0xFF, 0x00, 0xFF), RGBColor(0x80, 0x80, 0x80), RGBColor(0xC0, 0xC0, 0xC0),
};

struct THTMLKeyword {
    TColor Color;
    const char16_t* Name;
};

constexpr std::array<THTMLKeyword, 16> HTMLKeywords = {{
    {RGBColor(0x00, 0x00, 0x00), u"Black"},
    {RGBColor(0xFF, 0xFF, 0xFF), u"White"},
    {RGBColor(0x80, 0x80, 0x80), u"Gray"},
    {RGBColor(0xC0, 0xC0, 0xC0), u"Silver"},
    {RGBColor(0xFF, 0x00, 0x00), u"Red"},
    {RGBColor(0xFF, 0xFF, 0x00), u"Yellow"},
    {RGBColor(0x00, 0xFF, 0xFF), u"Aqua"},
    {RGBColor(0x00, 0x00, 0xFF), u"Blue"},
    {RGBColor(0xFF, 0x00, 0xFF), u"Fuchsia"},
    {RGBColor(0x80, 0x00, 0x00), u"Maroon"},
    {RGBColor(0x80, 0x80, 0x00), u"Olive"},
    {RGBColor(0x00, 0x80, 0x00), u"Green"},
    {RGBColor(0x00, 0x80, 0x80), u"Teal"},
    {RGBColor(0x00, 0x00, 0x80), u"Navy"},
    {RGBColor(0x80, 0x00, 0x80), u"Purple"},
    {RGBColor(0x00, 0xFF, 0x00), u"Lime"},
}};

// Zero is a real colour number, so absence needs a value outside 0 to 15.
constexpr int NoColor = -1;

bool IsDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

// A colour number at Pos: "0" plus any digit or "1" plus "0" to "5" read as two digits, any other digit
// alone; NoColor (and nothing consumed) when there is no digit.
int ReadColorNumber(std::u16string_view text, std::size_t& pos)
{
    if (pos >= text.size() || !IsDigit(text[pos]))
        return NoColor;
    const int first = text[pos] - u'0';
    if (pos + 1 < text.size() && IsDigit(text[pos + 1])) {
        const int second = text[pos + 1] - u'0';
        // Keeps the result within 0 to 15, the range IRCColor accepts. "12" gives 12 and "07"
        // gives 7, while "16" gives 1 and leaves the "6" as text.
        if (first == 0 || (first == 1 && second <= 5)) {
            pos += 2;
            return first * 10 + second;
        }
    }
    pos += 1;
    return first;
}

enum class QuoteMode { Keep, Escape };

// The renderer leaves the double quote alone; EscapeHTML escapes it too.
void AppendHTMLChar(WideString& html, char16_t c, QuoteMode quote)
{
    switch (c) {
    case u'&':
        html += u"&amp;";
        break;
    case u'<':
        html += u"&lt;";
        break;
    case u'>':
        html += u"&gt;";
        break;
    case u'"':
        html += quote == QuoteMode::Escape ? std::u16string_view(u"&quot;") : std::u16string_view(u"\"");
        break;
    default:
        html += c;
        break;
    }
}

WideString ColorTag(TColor foreground)
{
    return u"<span style=\"color:" + ColorToHTML(foreground) + u";\">";
}

WideString ColorTag(TColor foreground, TColor background)
{
    return u"<span style=\"color:" + ColorToHTML(foreground) + u";background-color:" + ColorToHTML(background) +
           u";\">";
}

enum class TagSide { Open, Close };

struct TStyleTag {
    TFontStyles Flag;
    std::u16string_view Open;
    std::u16string_view Close;
};

// Italic has no control code here, so its tag can come only from the base style.
constexpr std::array<TStyleTag, 4> BaseStyleTags = {{
    {fsBold, u"<b>", u"</b>"},
    {fsItalic, u"<i>", u"</i>"},
    {fsStrikeOut, u"<s>", u"</s>"},
    {fsUnderline, u"<u>", u"</u>"},
}};

// The state of one run. Text for the view waits in FPending until the attributes change; the HTML is
// written in order as the text is scanned.
class TRenderer {
public:
    TRenderer(IRichView& view, const TFontColStyle& base, THTMLOutput output)
        : FView(view), FBase(base), FWantsHTML(output == THTMLOutput::Fragment)
    {
    }

    WideString Render(std::u16string_view text)
    {
        if (FWantsHTML)
            FHTML.reserve(text.size() + 32);
        // The order matters: base tags enclose everything, Emit must run before CloseCodes resets
        // the attributes of the last run, and open code tags close before the base tags.
        WriteBaseTags(TagSide::Open);
        for (std::size_t pos = 0; pos < text.size();)
            pos = Step(text, pos);
        Emit();
        CloseCodes();
        WriteBaseTags(TagSide::Close);
        // Moves the member out, so a renderer serves for one text only.
        return std::move(FHTML);
    }

private:
    // The base tags close in the order they open rather than mirrored, as the logs have always had them.
    void WriteBaseTags(TagSide side)
    {
        if (!FWantsHTML)
            return;
        // Compares the stored value, not the RGB: a direct colour that looks like the window text
        // still gets its span. FBase is const, so opening and closing make the same choice.
        if (FBase.Color != clWindowText)
            FHTML += side == TagSide::Open ? ColorTag(FBase.Color) : WideString(u"</span>");
        for (const TStyleTag& tag : BaseStyleTags)
            if (FBase.Style & tag.Flag)
                FHTML += side == TagSide::Open ? tag.Open : tag.Close;
    }

    void Html(std::u16string_view fragment)
    {
        if (FWantsHTML)
            FHTML += fragment;
    }

    std::size_t Step(std::u16string_view text, std::size_t pos)
    {
        // pos now stands after the character, which is where a control code ends; plain text hands
        // pos - 1 to AddText to include it.
        const char16_t c = text[pos++];
        switch (c) {
        case ctBold:
            Toggle(FBold, u"<b>", u"</b>");
            break;
        case ctUnderline:
            Toggle(FUnderline, u"<u>", u"</u>");
            break;
        case ctReverse:
            Toggle(FReverse, u"<s>", u"</s>");
            break;
        case ctPlain:
            // The pending text belongs to the old attributes, so it goes out before they are
            // reset. Plain returns to the base style, not to unstyled text.
            Emit();
            CloseCodes();
            break;
        case ctColor:
            Emit();
            ReadColorCode(text, pos);
            break;
        default:
            return AddText(text, pos - 1);
        }
        return pos;
    }

    // The text up to the next control code, taken in one piece; returns where it ends.
    std::size_t AddText(std::u16string_view text, std::size_t pos)
    {
        static constexpr char16_t CodeChars[] = {ctBold, ctColor, ctPlain, ctReverse, ctUnderline};
        // The length is given because the array has no terminating NUL.
        static constexpr std::u16string_view Codes(CodeChars, std::size(CodeChars));
        // With no further code, find_first_of returns npos and the minimum becomes the end of the
        // text. The character at pos is not a code, so the result is always past pos and Render's
        // loop advances.
        const std::size_t end = std::min(text.find_first_of(Codes, pos), text.size());
        const std::u16string_view piece = text.substr(pos, end - pos);
        FPending += piece;
        AppendHTMLText(piece);
        return end;
    }

    void AddText(char16_t c)
    {
        FPending += c;
        if (FWantsHTML)
            AppendHTMLChar(FHTML, c, QuoteMode::Keep);
    }

    void AppendHTMLText(std::u16string_view piece)
    {
        // These must be the characters AppendHTMLChar changes in Keep mode; the double quote is
        // absent because it stays as it is there.
        static constexpr std::u16string_view Escaped = u"&<>";
        if (!FWantsHTML)
            return;
        for (std::size_t at = 0; at < piece.size();) {
            const std::size_t special = std::min(piece.find_first_of(Escaped, at), piece.size());
            FHTML += piece.substr(at, special - at);
            if (special < piece.size())
                AppendHTMLChar(FHTML, piece[special], QuoteMode::Keep);
            // Steps over the character just escaped; when none was found this passes the end and
            // stops the loop.
            at = special + 1;
        }
    }

    void Toggle(bool& flag, std::u16string_view onTag, std::u16string_view offTag)
    {
        // Runs before the flag flips, so the text before the code keeps its old look.
        Emit();
        flag = !flag;
        Html(flag ? onTag : offTag);
    }

    void CloseColor()
    {
        // One span carries both colours, and a background is never set without a foreground, so
        // the foreground alone tells whether a span is open.
        if (FForeground != NoColor)
            Html(u"</span>");
        FForeground = NoColor;
        FBackground = NoColor;
    }

    // The plain code, and the end of the text.
    void CloseCodes()
    {
        if (FBold)
            Html(u"</b>");
        if (FUnderline)
            Html(u"</u>");
        if (FReverse)
            Html(u"</s>");
        FBold = FUnderline = FReverse = false;
        CloseColor();
    }

    void ReadColorCode(std::u16string_view text, std::size_t& pos)
    {
        // A new colour code replaces the old colours rather than nesting in them. Step has already
        // emitted the pending text, which would otherwise lose its colour here.
        CloseColor();
        const int foreground = ReadColorNumber(text, pos);
        // A colour code without a number only ends the present colour; a comma after it is left as
        // text.
        if (foreground == NoColor)
            return;
        int background = NoColor;
        // After the code, "4,2hi" gives foreground 4, background 2 and the text "hi".
        if (pos < text.size() && text[pos] == u',') {
            ++pos;
            background = ReadColorNumber(text, pos);
            if (background == NoColor) {
                // The comma in "4,x" was no separator, so it goes back as text. It is emitted
                // before the new foreground is stored and thus shows in the base colour, ahead of
                // the new span in the HTML.
                AddText(u',');
                Emit();
            }
        }
        if (FWantsHTML)
            FHTML += background == NoColor ? ColorTag(IRCColor(foreground))
                                           : ColorTag(IRCColor(foreground), IRCColor(background));
        FForeground = foreground;
        FBackground = background;
    }

    TRunAttributes Attributes() const
    {
        TRunAttributes attributes;
        attributes.Color = FForeground != NoColor ? IRCColor(FForeground) : FBase.Color;
        // Codes only add to the base style: with a bold base, switching the bold code off leaves
        // the text bold.
        attributes.Style = FBase.Style;
        if (FBold)
            attributes.Style |= fsBold;
        if (FUnderline)
            attributes.Style |= fsUnderline;
        // The reverse code is shown as strike-out, matching the <s> tag that Step writes for it.
        if (FReverse)
            attributes.Style |= fsStrikeOut;
        if (FBackground != NoColor)
            attributes.Background = IRCColor(FBackground);
        return attributes;
    }

    void Emit()
    {
        // Codes that follow one another directly leave nothing pending, and the view gets no empty
        // run.
        if (FPending.empty())
            return;
        FView.AppendRun(FPending, Attributes());
        FPending.clear();
    }

    IRichView& FView;
    const TFontColStyle FBase;
    const bool FWantsHTML;
    // These flags and the two colour numbers record only what codes switched on; the base stays
    // apart in FBase.
    bool FBold = false;
    bool FUnderline = false;
    bool FReverse = false;
    int FForeground = NoColor;
    int FBackground = NoColor;
    WideString FPending;
    WideString FHTML;
};

// Takes 0 to 15; 11 gives "B".
char16_t HexDigit(int value)
{
    return static_cast<char16_t>(value < 10 ? u'0' + value : u'A' + value - 10);
}

} // namespace

TColor IRCColor(int number)
{
    // at() throws std::out_of_range for a number outside 0 to 15; a negative one becomes a huge
    // index and throws too.
    return IRCColors.at(static_cast<std::size_t>(number));
}

WideString RenderText(IRichView* view, std::u16string_view text, const TFontColStyle& base, THTMLOutput output)
{
    if (view == nullptr || text.empty())
        return {};
    return TRenderer(*view, base, output).Render(text);
}

WideString ColorToHTML(TColor color)
{
    // Resolves a system colour first, then drops the high byte so the keyword comparison sees only
    // red, green and blue.
    const TColor rgb = ColorToRGB(color) & 0xFFFFFF;
    for (const THTMLKeyword& keyword : HTMLKeywords)
        if (keyword.Color == rgb)
            return keyword.Name;
    const auto value = static_cast<std::uint32_t>(rgb);
    WideString html = u"#";
    // Red sits in the low byte, so the nibbles are taken from there upward, high nibble first:
    // 0x563412 becomes "#123456".
    for (int shift : {4, 0, 12, 8, 20, 16})
        html += HexDigit(static_cast<int>((value >> shift) & 0xF));
    return html;
}

WideString EscapeHTML(std::u16string_view text)
{
    WideString escaped;
    escaped.reserve(text.size());
    for (char16_t c : text)
        AppendHTMLChar(escaped, c, QuoteMode::Escape);
    return escaped;
}

} // namespace ombrel
