#pragma once
// The version text of the title and the CTCP VERSION answer: a, ".", b, then c with at least two digits
// (1.1.8.14 gives "1.108").
#include "text/Strings.h"

namespace ombrel {

WideString VersionText(int major, int minor, int release);
// "OmbrelIRC ver." followed by the version text.
WideString ApplicationTitle(int major, int minor, int release);

} // namespace ombrel
