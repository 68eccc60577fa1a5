#pragma once
// The desktop's palette as the system colours the settings name, and the default colour slots made
// readable on it.
#include <QPalette>

namespace ombrel {

class TOmbrelChatFontSetting;

// Sets the system colours (window, window text, highlight, ...) from Palette.
void SetSystemColorsFrom(const QPalette& palette);
// The system colours from Palette, then every default colour of Settings readable on the views' background.
void FollowPalette(const QPalette& palette, TOmbrelChatFontSetting& settings);

} // namespace ombrel
