// The JIS, Shift_JIS and EUC-JP converters on arbitrary bytes: they must never read past the input, and
// well-formed Shift_JIS must come back unchanged through JIS.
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

// Printable ASCII, half-width katakana and two-byte characters only.
bool IsCleanShiftJIS(const std::string& bytes)
{
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (IsLead(b)) {
            if (i + 1 >= bytes.size() || !IsTrail(static_cast<unsigned char>(bytes[i + 1])))
                return false;
            ++i;
        } else if (!((b >= 0x20 && b <= 0x7E) || (b >= 0xA1 && b <= 0xDF))) {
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
    if (IsCleanShiftJIS(input) && JISToShiftJIS(jis) != input)
        std::abort();
    return 0;
}
