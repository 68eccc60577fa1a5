// The fallback detector: a single walk that tells single-byte text from text that could be UTF-16.
#include "text/CodePageDetect.h"
#include "text/CodePages.h"

namespace ombrel {
namespace {

struct TFallbackState {
    bool PendingLead = false;
    bool SingleByte = true;
    bool ZeroOdd = false;
    bool ZeroEven = false;
};

// False when zero bytes at both odd and even places rule out UTF-16.
bool ReadZero(TFallbackState& state, std::size_t index)
{
    bool& mine = index % 2 ? state.ZeroOdd : state.ZeroEven;
    const bool other = index % 2 ? state.ZeroEven : state.ZeroOdd;
    if (other)
        return false;
    mine = true;
    state.SingleByte = false;
    state.PendingLead = false;
    return true;
}

void ReadNonZero(TFallbackState& state, unsigned char b)
{
    if (b <= 0x3F) {
        if (state.PendingLead)
            state.SingleByte = false;
        state.PendingLead = false;
    } else if (b <= 0x7E || (b >= 0xA1 && b <= 0xDF)) {
        state.PendingLead = false;
    } else if (b == 0x7F || b >= 0xFD) {
        state.PendingLead = false;
        state.SingleByte = false;
    } else if ((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xEF)) {
        state.PendingLead = !state.PendingLead;
    } else {
        if (!state.PendingLead)
            state.SingleByte = false;
        state.PendingLead = false;
    }
}

bool IsKana(unsigned unit)
{
    return (unit >= 0x3041 && unit <= 0x3093) || (unit >= 0x30A1 && unit <= 0x30F6);
}

// At least 1 % kana among the little-endian UTF-16 units (an odd last byte ignored).
bool LooksLikeKanaLittleEndian(const unsigned char* p, std::size_t length)
{
    const std::size_t units = length / 2;
    std::size_t kana = 0;
    for (std::size_t i = 0; i < units; ++i)
        if (IsKana(p[2 * i] | (p[2 * i + 1] << 8)))
            ++kana;
    return units > 0 && kana * 100 >= units;
}

} // namespace

int DetectFallbackCodePage(const char* bytes, std::size_t length)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes);
    TFallbackState state;
    for (std::size_t i = 0; i < length; ++i) {
        if (p[i] == 0) {
            if (!ReadZero(state, i))
                return cpWestern;
        } else {
            ReadNonZero(state, p[i]);
        }
    }
    if (state.SingleByte)
        return cpWestern;
    if (state.ZeroOdd)
        return cpUTF16LE;
    if (state.ZeroEven)
        return cpUTF16BE;
    return LooksLikeKanaLittleEndian(p, length) ? cpUTF16LE : cpUTF16BE;
}

} // namespace ombrel
