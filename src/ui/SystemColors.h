#pragma once
// The desktop's palette as the system colours the settings name, and the default colour slots made
// readable on it.
#include <QColor>
#include <QPalette>
#include <vector>

namespace ombrel {

class TOmbrelChatFontSetting;

// Sets the system colours (window, window text, highlight, ...) from Palette.
void SetSystemColorsFrom(const QPalette& palette);
// A colour the views showed and the colour it shows as now.
struct TColorChange {
    QColor From;
    QColor To;
};

// The system colours from Palette, then every default colour of Settings readable on the views' background.
// Returns the shown colours that changed, so that lines already on screen can follow; when two colours
// that looked the same before differ now, the system colour's change is listed first.
std::vector<TColorChange> FollowPalette(const QPalette& palette, TOmbrelChatFontSetting& settings);

} // namespace ombrel
