#pragma once
// Settings hold byte strings in the host code page; widgets hold QStrings.
#include "irc/ZavAVEText.h"
#include "ui/UiHelpers.h"

namespace ombrel {

inline AnsiString ToAnsi(const QString& text)
{
    return ToHostBytes(ToWide(text));
}

inline QString FromAnsi(const AnsiString& text)
{
    return ToQString(FromHostBytes(text));
}

} // namespace ombrel
