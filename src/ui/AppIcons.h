#pragma once
// The program's icons: the desktop's icon theme where it has a name, else the program's own SVG set.
#include <QIcon>

namespace ombrel {

// The theme's icon called ThemeName, or the bundled one called BundledName when the theme lacks it; the
// theme is asked when the icon is first drawn.
QIcon ThemedIcon(const char* themeName, const char* bundledName);
// One of the program's own icons, by file name without ".svg"; drawn from vectors at any scale.
QIcon BundledIcon(const char* name);

} // namespace ombrel
