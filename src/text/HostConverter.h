#pragma once
// Conversion between byte strings in a Windows code page and UTF-16 through glibc iconv. Descriptors are
// opened once per thread and code page, so receive threads can decode while the main thread encodes.
#include "text/Strings.h"

#include <string_view>

namespace ombrel::host {

// True when iconv converts this code page to and from UTF-16.
bool CanConvert(int codePage);

// Bytes -> UTF-16; an invalid or incomplete sequence becomes U+FFFD and decoding goes on after its first
// byte. A code page iconv does not know gives empty text.
WideString ToWide(std::string_view bytes, int codePage);
// The same through iconv itself, never through the tables ToWide keeps for Shift_JIS and EUC-JP.
WideString IconvToWide(std::string_view bytes, int codePage);

// UTF-16 -> bytes; a character the code page cannot hold becomes '?'. An unknown code page gives empty bytes.
AnsiString FromWide(std::u16string_view text, int codePage);

} // namespace ombrel::host
