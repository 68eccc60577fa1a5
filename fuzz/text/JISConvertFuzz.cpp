// The JIS, Shift_JIS and EUC-JP converters on arbitrary bytes: they must never read past the input, JIS
// output is 7-bit whatever comes in, and well-formed Shift_JIS of the 94 JIS rows (no half-width katakana,
// which go out full-width, nor the vendor and user-defined rows from 0xF0 on) comes back unchanged.
#include "text/CodePages.h"

#include <cstdint>
#include <cstdlib>
#include <string>

using namespace ombrel;

namespace {

bool IsLead(unsigned char b)
{
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}
bool IsTrail(unsigned char b)
{
    return b >= 0x40 && b <= 0xFC && b != 0x7F;
}

// Printable ASCII and two-byte characters below the vendor rows only.
bool IsJISRowsShiftJIS(const std::string& bytes)
{
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (IsLead(b)) {
            if (b >= 0xF0 || i + 1 >= bytes.size() || !IsTrail(static_cast<unsigned char>(bytes[i + 1])))
                return false;
            ++i;
        } else if (b < 0x20 || b > 0x7E) {
            return false;
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::string sjis = JISToShiftJIS(input);
    if (sjis.size() > input.size())
        std::abort();
    const std::string jis = ShiftJISToJIS(input);
    ShiftJISToEUC(input);
    ShiftJISToEUC(sjis);
    for (const char byte : jis)
        if (static_cast<unsigned char>(byte) >= 0x80)
            std::abort();
    if (IsJISRowsShiftJIS(input) && JISToShiftJIS(jis) != input)
        std::abort();
    return 0;
}
