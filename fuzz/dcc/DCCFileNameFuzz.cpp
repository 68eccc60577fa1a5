// Arbitrary bytes as an offered file name (UTF-8): the save name must be one plain name inside the download
// folder: not empty, no folder delimiter, no control character, no leading dot, at most 255 UTF-8 bytes.
#include "dcc/CDCC.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const ombrel::WideString name = ombrel::DCCSafeFileName(ombrel::Utf8ToWide(bytes));
    const bool plain = !name.empty() && name.front() != u'.' &&
                       name.find_first_of(u"/\\") == ombrel::WideString::npos && ombrel::WideToUtf8(name).size() <= 255;
    for (char16_t c : name) {
        if (c < 0x20 || c == 0x7F) {
            std::abort();
        }
    }
    if (!plain) {
        std::abort();
    }
    return 0;
}
