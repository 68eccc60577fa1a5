/*
 * Fills the display settings with built-in defaults and shifts default colours to suit the view's
 * background. A colour counts as a default by its value alone: the tables here both supply the
 * first values and serve as the reference for later comparisons. FBackground links the steps,
 * since Adapted reads it both to make a variant and to recognise one made before.
 */
#include "display/ZIVOFontSetting.h"

#include "settings/DataFolders.h"

namespace ombrel {

namespace {

constexpr TColor clBlack = RGBColor(0x00, 0x00, 0x00);
constexpr TColor clBlue = RGBColor(0x00, 0x00, 0xFF);
constexpr TColor clGray = RGBColor(0x80, 0x80, 0x80);
constexpr TColor clGreen = RGBColor(0x00, 0x80, 0x00);
constexpr TColor clOrange = RGBColor(0xFF, 0x80, 0x00);
constexpr TColor clPurple = RGBColor(0x80, 0x00, 0x80);

// Indexed by TColorSlot, so the order must match it. An entry is compared only with its own slot:
// blue in slot 0 is a default, blue in slot 1 a user's choice.
constexpr std::array<TFontColStyle, ColorSlotCount> DefaultColors = {{
    {clBlue, 0},
    {clWindowText, 0},
    {clGray, 0},
    {clWindowText, fsItalic},
    {clBlue, 0},
    {clWindowText, 0},
    {clGray, 0},
    {clWindowText, fsItalic},
    {clGreen, 0},
    {clOrange, fsItalic},
    {clPurple, fsItalic},
    {clBlack, 0},
}};

// Indexed by TEventStyleIndex: entry 3 is the esKick line, where %n kicked %t.
constexpr std::array<const char16_t*, EventStyleCount> DefaultTemplates = {
    u"%b%n%b has joined to %b%c%b",
    u"You are inviting %b%n%b to %b%c%b",
    u"%b%n%b has left %b%c%b (%m)",
    u"%b%n%b has Kicked %b%t%b out from %b%c%b (%m)",
    u"%b%n%b has quit IRC (%m)",
    u"%b%n%b is now known as %b%t%b",
    u"New mode for %b%c%b set by %b%n%b : %m",
    u"New topic on %b%c%b set by %b%n%b: %m",
    u"CTCP-%t [%n] : %m",
    u"You have been invited by %b%n%b(%u@%h) to %b%c%b",
    u"New mode for %b%n%b set : %m",
};

// Read in pairs by TFrameIndex: index 0 frames an own nick as >nick<, index 3 another's as <nick>.
constexpr std::array<const char16_t*, FrameCount> DefaultPrefixes = {u">", u"]", u">", u"<", u"[", u"<"};
constexpr std::array<const char16_t*, FrameCount> DefaultSuffixes = {u"<", u"[", u"<", u">", u"]", u">"};

// A face every Japanese desktop of ours has (fonts-noto-cjk), at the usual reading size.
constexpr const char16_t* DefaultFontName = u"Noto Sans CJK JP";
constexpr std::int32_t DefaultFontSize = 10;

} // namespace

TOmbrelChatFontSetting::TOmbrelChatFontSetting()
{
    SetDefault();
}

void TOmbrelChatFontSetting::SetDefault()
{
    FColors = DefaultColors;
    for (std::size_t i = 0; i < FEventStyles.size(); ++i)
        FEventStyles[i] = {clGreen, 0, DefaultTemplates[i]};
    // FBackground survives a reset, so the restored colours are adapted again at once; in the
    // constructor it is still empty and this changes nothing.
    AdaptPlainDefaults();
    for (std::size_t i = 0; i < FPrefixes.size(); ++i) {
        FPrefixes[i] = DefaultPrefixes[i];
        FSuffixes[i] = DefaultSuffixes[i];
    }
    // NN is minutes, because MM would mean the month.
    FTimeInput = u"HH:NN";
    FMaxLogCount = 50;
    FFont = DefaultFont();
}

TColor TOmbrelChatFontSetting::Adapted(TColor plainDefault) const
{
    // The window text colour follows the desktop already.
    if (!FBackground || IsSystemColor(plainDefault))
        return plainDefault;
    return ReadableOn(plainDefault, *FBackground);
}

TColor TOmbrelChatFontSetting::PlainColor(std::size_t slot) const
{
    const TColor plain = DefaultColors[slot].Color;
    // Must run while FBackground is still the background the colour was adapted to; otherwise the
    // variant is not recognised and passes for a user's colour.
    return FColors[slot].Color == Adapted(plain) ? plain : FColors[slot].Color;
}

TColor TOmbrelChatFontSetting::PlainEventColor(std::size_t index) const
{
    return FEventStyles[index].Color == Adapted(clGreen) ? clGreen : FEventStyles[index].Color;
}

void TOmbrelChatFontSetting::AdaptPlainDefaults()
{
    for (std::size_t i = 0; i < FColors.size(); ++i) {
        if (FColors[i].Color == DefaultColors[i].Color)
            FColors[i].Color = Adapted(DefaultColors[i].Color);
    }
    for (TTextColStyle& style : FEventStyles) {
        if (style.Color == clGreen)
            style.Color = Adapted(clGreen);
    }
}

void TOmbrelChatFontSetting::AdaptDefaultsTo(TColor background)
{
    // Back to plain before FBackground changes, so that a second call starts from the defaults and
    // not from the previous variant.
    for (std::size_t i = 0; i < FColors.size(); ++i)
        FColors[i].Color = PlainColor(i);
    for (std::size_t i = 0; i < FEventStyles.size(); ++i)
        FEventStyles[i].Color = PlainEventColor(i);
    FBackground = background;
    AdaptPlainDefaults();
}

WideString TOmbrelChatFontSetting::DefaultTextLogFileName()
{
    // On 5 March 2024, server irc and room #a/b give text/irc/#a_b/240305.txt.
    return Utf8ToWide(GetLogFolder()) + u"text/%v/%r/%yy%mm%dd.txt";
}

WideString TOmbrelChatFontSetting::DefaultHTMLLogFileName()
{
    return Utf8ToWide(GetLogFolder()) + u"html/%v/%r/%yy%mm%dd.html";
}

TChatFont TOmbrelChatFontSetting::DefaultFont()
{
    return {DefaultFontName, DefaultFontSize};
}

} // namespace ombrel
