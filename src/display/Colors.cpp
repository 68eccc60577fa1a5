/*
 * Resolves system colours through a table that can be changed at run time, and picks text colours
 * that stand out on a background. Contrast is worked out from relative luminance, for which each
 * channel is first made linear. ReadableOn uses that ratio to move a colour step by step toward
 * white or black.
 */
#include "display/Colors.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace ombrel {

namespace {

constexpr int SystemColorCount = 31;

// A light desktop scheme, by system colour index (scroll bar, desktop, captions, menu, window, ...).
std::array<TColor, SystemColorCount> SystemColors = {
    RGBColor(0xC8, 0xC8, 0xC8), RGBColor(0x00, 0x00, 0x00), RGBColor(0x99, 0xB4, 0xD1), RGBColor(0xBF, 0xCD, 0xDB),
    RGBColor(0xF0, 0xF0, 0xF0), RGBColor(0xFF, 0xFF, 0xFF), RGBColor(0x64, 0x64, 0x64), RGBColor(0x00, 0x00, 0x00),
    RGBColor(0x00, 0x00, 0x00), RGBColor(0x00, 0x00, 0x00), RGBColor(0xB4, 0xB4, 0xB4), RGBColor(0xF4, 0xF7, 0xFC),
    RGBColor(0xAB, 0xAB, 0xAB), RGBColor(0x33, 0x99, 0xFF), RGBColor(0xFF, 0xFF, 0xFF), RGBColor(0xF0, 0xF0, 0xF0),
    RGBColor(0xA0, 0xA0, 0xA0), RGBColor(0x6D, 0x6D, 0x6D), RGBColor(0x00, 0x00, 0x00), RGBColor(0x00, 0x00, 0x00),
    RGBColor(0xFF, 0xFF, 0xFF), RGBColor(0x69, 0x69, 0x69), RGBColor(0xE3, 0xE3, 0xE3), RGBColor(0x00, 0x00, 0x00),
    RGBColor(0xFF, 0xFF, 0xE1), RGBColor(0x00, 0x00, 0x00), RGBColor(0x00, 0x66, 0xCC), RGBColor(0xB9, 0xD1, 0xEA),
    RGBColor(0xD7, 0xE4, 0xF2), RGBColor(0x33, 0x99, 0xFF), RGBColor(0xF0, 0xF0, 0xF0),
};

int Channel(TColor rgb, int shift)
{
    return static_cast<int>((static_cast<std::uint32_t>(rgb) >> shift) & 0xFFu);
}

double Linear(int channel)
{
    const double value = channel / 255.0;
    // The sRGB curve: a channel of 128 gives about 0.216, not one half.
    return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
}

double Luminance(TColor color)
{
    const TColor rgb = ColorToRGB(color);
    // The weights add up to 1, so black gives 0 and white gives 1.
    return 0.2126 * Linear(Channel(rgb, 0)) + 0.7152 * Linear(Channel(rgb, 8)) + 0.0722 * Linear(Channel(rgb, 16));
}

int Mix(int from, int to, int step, int steps)
{
    // Multiplies before dividing to keep precision: 0 to 255 at step 8 of 32 gives 63.
    return from + (to - from) * step / steps;
}

constexpr TColor White = RGBColor(0xFF, 0xFF, 0xFF);
constexpr TColor Black = RGBColor(0x00, 0x00, 0x00);

} // namespace

TColor ColorToRGB(TColor color)
{
    if (!IsSystemColor(color))
        return color;
    const int index = color & 0xFF;
    // An index past the table reads as black.
    return index < SystemColorCount ? SystemColors[index] : RGBColor(0, 0, 0);
}

void SetSystemColor(int index, TColor rgb)
{
    // The value should be a direct colour, because ColorToRGB returns the entry without resolving
    // it again.
    if (index >= 0 && index < SystemColorCount)
        SystemColors[index] = rgb;
}

} // namespace ombrel

namespace ombrel {

double ContrastRatio(TColor first, TColor second)
{
    const double a = Luminance(first);
    const double b = Luminance(second);
    // Adding 0.05 avoids a division by zero for black and makes black on white 1.05 / 0.05 = 21.
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

TColor ReadableOn(TColor color, TColor background)
{
    const TColor rgb = ColorToRGB(color);
    // Returns the colour as given, so a system colour that reads well stays a system colour.
    if (ContrastRatio(rgb, background) >= ReadableContrast)
        return color;
    const TColor target = ContrastRatio(White, background) >= ContrastRatio(Black, background) ? White : Black;
    constexpr int Steps = 32;
    // Yellow on white heads for black: step 16 gives (128, 128, 0) with a ratio near 4.2, and step
    // 17 gives (120, 120, 0) near 4.7, which is returned.
    for (int step = 1; step < Steps; ++step) {
        const TColor mixed = RGBColor(Mix(Channel(rgb, 0), Channel(target, 0), step, Steps),
                                      Mix(Channel(rgb, 8), Channel(target, 8), step, Steps),
                                      Mix(Channel(rgb, 16), Channel(target, 16), step, Steps));
        if (ContrastRatio(mixed, background) >= ReadableContrast)
            return mixed;
    }
    // The target needs no test: the better of white and black reaches at least the square root of
    // 21, about 4.58, on any background.
    return target;
}

} // namespace ombrel
