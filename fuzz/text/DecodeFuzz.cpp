// The decoders and encoders on arbitrary bytes in the code pages lines arrive in. The first byte picks the
// code page; the Shift_JIS and EUC-JP tables must agree with iconv itself.
#include "text/CodePages.h"
#include "text/HostConverter.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

using namespace ombrel;

namespace {

constexpr int kCodePages[] = {cpShiftJIS, cpJIS, cpEUCJP, cpUTF8, cpUTF7, cpASCII, cpWestern, cpUTF16LE, 0, 12345};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const int codePage = kCodePages[data[0] % std::size(kCodePages)];
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    const WideString text = DecodeText(codePage, bytes);
    const WideString platform = DecodePlatform(bytes, codePage);
    EncodeText(codePage, text);
    EncodePlatform(platform, codePage);
    FromUTF8(ToUTF8(bytes, codePage), codePage);
    for (int doubleByte : {cpShiftJIS, cpEUCJP})
        if (host::ToWide(bytes, doubleByte) != host::IconvToWide(bytes, doubleByte))
            std::abort();
    return 0;
}
