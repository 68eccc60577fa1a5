#pragma once
// Colours and font styles as the settings files store them. A colour is a signed 32-bit value: red in the
// low byte, then green, then blue; a high byte of 0xFF instead marks a system colour whose index is in the
// low byte. Font styles are the low four bits of a byte.
#include <cstdint>

namespace ombrel {

using TColor = std::int32_t;
using TFontStyles = std::uint8_t;

constexpr TFontStyles fsBold = 1;
constexpr TFontStyles fsItalic = 2;
constexpr TFontStyles fsUnderline = 4;
constexpr TFontStyles fsStrikeOut = 8;
constexpr TFontStyles fsAllStyles = 15;

constexpr int clSystemWindowIndex = 5;
constexpr int clSystemWindowTextIndex = 8;
// The default text colour: text in it gets no colour markup in HTML logs.
constexpr TColor clWindowText = static_cast<TColor>(0xFF000000u | clSystemWindowTextIndex);

constexpr TColor RGBColor(int red, int green, int blue)
{
    return static_cast<TColor>(static_cast<std::uint32_t>(red) | (static_cast<std::uint32_t>(green) << 8) |
                               (static_cast<std::uint32_t>(blue) << 16));
}

constexpr bool IsSystemColor(TColor color)
{
    return (static_cast<std::uint32_t>(color) >> 24) == 0xFF;
}

// The present RGB value of a colour: system colours are looked up, direct colours pass unchanged.
TColor ColorToRGB(TColor color);
// The desktop front end keeps the system colours in step with its palette; until then a light scheme
// applies. Indexes outside the table are ignored.
void SetSystemColor(int index, TColor rgb);

// The contrast ratio of two colours by their relative luminance, from 1 (same) to 21 (black on white).
double ContrastRatio(TColor first, TColor second);
// The ratio body text needs to read well.
constexpr double ReadableContrast = 4.5;
// Color itself when it reads well on Background, else the least mix of it toward white or black (whichever
// stands out more on Background) that does.
TColor ReadableOn(TColor color, TColor background);

} // namespace ombrel
