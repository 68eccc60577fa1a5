#pragma once
// The two string kinds of the system: everything shown, modelled and sent is UTF-16; nicknames, user names
// and settings travel as bytes in the host code page (Shift_JIS).
#include <string>
#include <string_view>

namespace ombrel {

using WideString = std::u16string;
using AnsiString = std::string;

// UTF-8 <-> UTF-16 for our own messages and the Qt boundary; invalid input becomes U+FFFD.
WideString Utf8ToWide(std::string_view utf8);
std::string WideToUtf8(std::u16string_view wide);

} // namespace ombrel
