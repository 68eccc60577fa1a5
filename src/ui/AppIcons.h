#pragma once
// The program's icons: the desktop's icon theme where it has a name, else the program's own SVG set.
#include <QIcon>

namespace ombrel {

// The theme's icon called ThemeName, or the bundled one called BundledName when the theme lacks it; the
// theme is asked when the icon is first drawn.
QIcon ThemedIcon(const char* themeName, const char* bundledName);
// One of the program's own icons, by file name without ".svg"; drawn from vectors at any scale.
QIcon BundledIcon(const char* name);
// Wraps the application's style so that message boxes show the theme's or the bundled vector images for
// information, question, warning and error: a style without an icon theme has only small pixmaps for them,
// which blur on a scaled screen. Once, after the style is chosen.
void UseProgramStyle();

} // namespace ombrel
