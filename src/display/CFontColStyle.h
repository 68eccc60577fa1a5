#pragma once
// IRC control codes (bold 2, colour 3, plain 15, reverse 22, underline 31) rendered at once into styled view
// runs and into the matching HTML fragment of the HTML log.
#include "display/Colors.h"
#include "display/IRichView.h"
#include "text/Strings.h"

namespace ombrel {

// The colour and style set a run starts from.
struct TFontColStyle {
    TColor Color = clWindowText;
    TFontStyles Style = 0;

    bool operator==(const TFontColStyle&) const = default;
};

constexpr char16_t ctBold = 2;
constexpr char16_t ctColor = 3;
constexpr char16_t ctPlain = 15;
constexpr char16_t ctReverse = 22;
constexpr char16_t ctUnderline = 31;

// IRC colour numbers 0 to 15.
TColor IRCColor(int number);

// Whether RenderText writes the HTML fragment: only the HTML log needs it.
enum class THTMLOutput { Fragment, None };

// Appends Text to the end of View as styled runs and returns the run's HTML fragment (empty for
// THTMLOutput::None). Tags are written where the codes occur (not re-nested); '&', '<' and '>' are
// escaped, the double quote is not. An empty Text or no view yields nothing.
WideString RenderText(IRichView* view, std::u16string_view text, const TFontColStyle& base,
                      THTMLOutput output = THTMLOutput::Fragment);

// "#RRGGBB", or one of the sixteen HTML 4.01 colour keywords; a system colour is written as its present
// RGB value.
WideString ColorToHTML(TColor color);

// Escapes '"', '&', '<' and '>'.
WideString EscapeHTML(std::u16string_view text);

} // namespace ombrel
