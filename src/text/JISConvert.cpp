// Our own converters between ISO-2022-JP (JIS), Shift_JIS and EUC-JP. Each one walks its input twice with
// the same rules: once to count the output bytes, once to fill them, so the result is allocated once.
#include "text/CodePages.h"

namespace ombrel {
namespace {

constexpr unsigned char kEsc = 0x1B;
constexpr int kLastJISRow = 0x20 + 84; // row byte of the last row of JIS X 0208

// Counts in the first pass, writes in the second.
class TByteSink {
public:
    explicit TByteSink(char* target = nullptr) : FTarget(target) {}
    void Put(int byte)
    {
        if (FTarget)
            FTarget[FCount] = static_cast<char>(byte);
        ++FCount;
    }
    std::size_t Count() const { return FCount; }

private:
    char* FTarget;
    std::size_t FCount = 0;
};

template <class Walk> std::string RunTwoPasses(std::string_view input, Walk walk)
{
    TByteSink counter;
    walk(input, counter);
    std::string out(counter.Count(), '\0');
    TByteSink writer(out.data());
    walk(input, writer);
    return out;
}

unsigned char ByteAt(std::string_view text, std::size_t index)
{
    return static_cast<unsigned char>(text[index]);
}

bool IsShiftJISLead(unsigned char b)
{
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}
bool IsShiftJISTrail(unsigned char b)
{
    return b >= 0x40 && b <= 0xFC && b != 0x7F;
}
bool IsLineEnd(unsigned char b)
{
    return b == '\r' || b == '\n';
}

// The standard arithmetic mapping between a JIS X 0208 row/cell pair and a Shift_JIS pair.
void PutShiftJISPair(TByteSink& out, int j1, int j2)
{
    out.Put((j1 + 1) / 2 + (j1 < 0x5F ? 0x70 : 0xB0));
    if (j1 & 1)
        out.Put(j2 + (j2 < 0x60 ? 0x1F : 0x20));
    else
        out.Put(j2 + 0x7E);
}

struct TJISPair {
    int J1;
    int J2;
};

TJISPair JISPairOf(int lead, int trail)
{
    const int j1 = (lead - (lead <= 0x9F ? 0x70 : 0xB0)) * 2 - (trail < 0x9F ? 1 : 0);
    const int j2 = trail < 0x7F ? trail - 0x1F : (trail < 0x9F ? trail - 0x20 : trail - 0x7E);
    return {j1, j2};
}

enum class TJISMode { Ascii, TwoByte, Kana };

// Reads a three-byte escape sequence at index into mode; false when there is none there.
bool ReadEscape(std::string_view jis, std::size_t index, TJISMode& mode)
{
    if (ByteAt(jis, index) != kEsc || index + 2 >= jis.size())
        return false;
    const char intermediate = jis[index + 1];
    const char final = static_cast<char>(ByteAt(jis, index + 2) & ~0x20); // either case
    if (intermediate == '$' && final == 'B')
        mode = TJISMode::TwoByte;
    else if (intermediate == '(' && (final == 'B' || final == 'J'))
        mode = TJISMode::Ascii;
    else if (intermediate == '(' && final == 'I')
        mode = TJISMode::Kana;
    else
        return false;
    return true;
}

void WalkJIS(std::string_view jis, TByteSink& out)
{
    TJISMode mode = TJISMode::Ascii;
    std::size_t i = 0;
    while (i < jis.size()) {
        if (ReadEscape(jis, i, mode)) {
            i += 3;
            continue;
        }
        const unsigned char b = ByteAt(jis, i);
        if (mode != TJISMode::Ascii && IsLineEnd(b))
            mode = TJISMode::Ascii;
        // Control bytes inside two-byte mode, and a pair cut short by a control byte or the end of the
        // input, are copied singly so that nothing is read past the input.
        if (mode == TJISMode::TwoByte && b > 0x20 && i + 1 < jis.size() && ByteAt(jis, i + 1) > 0x20) {
            PutShiftJISPair(out, b, ByteAt(jis, i + 1));
            i += 2;
            continue;
        }
        out.Put(mode == TJISMode::Kana && b >= 0x21 && b <= 0x5F ? b | 0x80 : b);
        ++i;
    }
}

// Calls pair(lead, trail) for every two-byte character and single(byte) for every other byte.
template <class OnPair, class OnSingle> void WalkShiftJIS(std::string_view sjis, OnPair pair, OnSingle single)
{
    std::size_t i = 0;
    while (i < sjis.size()) {
        const unsigned char b = ByteAt(sjis, i);
        if (IsShiftJISLead(b) && i + 1 < sjis.size() && IsShiftJISTrail(ByteAt(sjis, i + 1))) {
            pair(b, ByteAt(sjis, i + 1));
            i += 2;
        } else {
            single(b);
            ++i;
        }
    }
}

void PutEscape(TByteSink& out, char intermediate, char final)
{
    out.Put(kEsc);
    out.Put(intermediate);
    out.Put(final);
}

void WalkShiftJISToJIS(std::string_view sjis, TByteSink& out)
{
    bool twoByte = false;
    WalkShiftJIS(
        sjis,
        [&](int lead, int trail) {
            if (!twoByte)
                PutEscape(out, '$', 'B');
            twoByte = true;
            const TJISPair pair = JISPairOf(lead, trail);
            out.Put(pair.J1);
            out.Put(pair.J2);
        },
        [&](int b) {
            if (twoByte)
                PutEscape(out, '(', 'B');
            twoByte = false;
            out.Put(b);
        });
    if (twoByte)
        PutEscape(out, '(', 'B');
}

void WalkShiftJISToEUC(std::string_view sjis, TByteSink& out)
{
    WalkShiftJIS(
        sjis,
        [&](int lead, int trail) {
            const TJISPair pair = JISPairOf(lead, trail);
            // CP932's vendor and user-defined rows lie beyond JIS X 0208, where the arithmetic would name a
            // different EUC-JP character or no byte of EUC-JP at all: such a character cannot be sent.
            if (pair.J1 > kLastJISRow) {
                out.Put('?');
                return;
            }
            out.Put(pair.J1 | 0x80);
            out.Put(pair.J2 | 0x80);
        },
        [&](int b) {
            if (b >= 0xA1 && b <= 0xDF)
                out.Put(0x8E);
            out.Put(b);
        });
}

} // namespace

std::string JISToShiftJIS(std::string_view jis)
{
    return RunTwoPasses(jis, WalkJIS);
}
std::string ShiftJISToJIS(std::string_view sjis)
{
    return RunTwoPasses(sjis, WalkShiftJISToJIS);
}
std::string ShiftJISToEUC(std::string_view sjis)
{
    return RunTwoPasses(sjis, WalkShiftJISToEUC);
}

} // namespace ombrel
