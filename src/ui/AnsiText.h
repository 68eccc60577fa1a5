#pragma once
// Settings hold byte strings in the host code page; widgets hold QStrings.
#include "text/CodePages.h"
#include "ui/UiHelpers.h"

namespace ombrel {

inline AnsiString ToAnsi(const QString& text)
{
    return EncodePlatform(ToWide(text), cpHostDefault);
}

inline QString FromAnsi(const AnsiString& text)
{
    return ToQString(DecodePlatform(text, cpHostDefault));
}

} // namespace ombrel
