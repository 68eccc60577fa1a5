#pragma once
// The views follow the desktop's palette while the program runs: a theme switched from light to dark
// gives the default colours their readable variants again and recolours the lines on screen.
class QWidget;

namespace ombrel {

class TOmbrelChatFontSetting;

// Follows the application palette now and on every change after, for Settings and the conversation
// views inside Window; stops with Window.
void FollowPaletteChanges(QWidget& window, TOmbrelChatFontSetting& settings);

} // namespace ombrel
