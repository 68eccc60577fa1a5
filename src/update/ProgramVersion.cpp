/*
 * Formats three numbers into one version text, which the title puts behind the program's name.
 */
#include "update/ProgramVersion.h"

#include <cstdio>

namespace ombrel {

WideString VersionText(int major, int minor, int release)
{
    // Three ints of at most eleven characters, the dot and the terminator fit.
    char text[48];
    std::snprintf(text, sizeof text, "%d.%d%.2d", major, minor, release);
    return Utf8ToWide(text);
}

WideString ApplicationTitle(int major, int minor, int release)
{
    return u"OmbrelIRC ver." + VersionText(major, minor, release);
}

} // namespace ombrel
