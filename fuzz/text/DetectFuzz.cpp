// Code-page detection and the received-line decoder on arbitrary lines.
#include "text/CodePageDetect.h"
#include "text/CodePages.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

using namespace ombrel;

namespace {

// The code pages DetectCodePage may answer; any other value counts as a failure.
bool IsDetectionResult(int codePage)
{
    switch (codePage) {
    case cpASCII:
    case cpJIS:
    case cpUTF8:
    case cpShiftJIS:
    case cpEUCJP:
    case cpWestern:
    case cpUTF16LE:
    case cpUTF16BE:
        return true;
    default:
        return false;
    }
}

// The cast matters where char is signed: there a byte such as 0xE0 is negative and would never
// reach 0x80.
bool HasEightBit(std::string_view bytes)
{
    for (char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80)
            return true;
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    const int codePage = DetectCodePage(line);
    if (!IsDetectionResult(codePage))
        std::abort();
    // 7-bit text without ESC bytes is always 20127; 8-bit text never is.
    const bool plain = !HasEightBit(line) && line.find('\x1B') == std::string_view::npos;
    // Two separate rules, not an equivalence: a 7-bit line with an ESC may come out as cpASCII or
    // as something else, such as cpJIS.
    if ((plain && codePage != cpASCII) || (HasEightBit(line) && codePage == cpASCII))
        std::abort();
    // Called on every line, whatever DetectCodePage answered, so it has to cope with plain and
    // empty lines too.
    const int fallback = DetectFallbackCodePage(line.data(), line.size());
    if (fallback != cpWestern && fallback != cpUTF16LE && fallback != cpUTF16BE)
        std::abort();
    const TReceivedText received = DecodeReceivedLine(line, cpUTF8);
    // The code page passed in replaces only a cpWestern verdict; a line detected as cpShiftJIS
    // must still be reported as that.
    if (received.CodePage != (codePage == cpWestern ? cpUTF8 : codePage))
        std::abort();
    // Decoding may not yield more UTF-16 units than there were bytes: a four-byte UTF-8 character,
    // for one, gives two.
    if (received.Text.size() > line.size())
        std::abort();
    return 0;
}
