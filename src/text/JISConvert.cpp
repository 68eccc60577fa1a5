// Our own converters between ISO-2022-JP (JIS), Shift_JIS and EUC-JP. Each one walks its input twice with
// the same rules: once to count the output bytes, once to fill them, so the result is allocated once.
#include "text/CodePages.h"

#include <cstdint>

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

// Full-width Shift_JIS codes of the half-width katakana 0xA1..0xDF, in byte order.
constexpr std::uint16_t kFullWidthKana[] = {
    0x8142, 0x8175, 0x8176, 0x8141, 0x8145, 0x8392, 0x8340, 0x8342, 0x8344, 0x8346, 0x8348, 0x8383, 0x8385,
    0x8387, 0x8362, 0x815B, 0x8341, 0x8343, 0x8345, 0x8347, 0x8349, 0x834A, 0x834C, 0x834E, 0x8350, 0x8352,
    0x8354, 0x8356, 0x8358, 0x835A, 0x835C, 0x835E, 0x8360, 0x8363, 0x8365, 0x8367, 0x8369, 0x836A, 0x836B,
    0x836C, 0x836D, 0x836E, 0x8371, 0x8374, 0x8377, 0x837A, 0x837D, 0x837E, 0x8380, 0x8381, 0x8382, 0x8384,
    0x8386, 0x8388, 0x8389, 0x838A, 0x838B, 0x838C, 0x838D, 0x838F, 0x8393, 0x814A, 0x814B};

constexpr unsigned char kHalfWidthVoiced = 0xDE;
constexpr unsigned char kHalfWidthSemiVoiced = 0xDF;
constexpr std::uint16_t kFullWidthVu = 0x8394;

bool IsHalfWidthKana(unsigned char b)
{
    return b >= 0xA1 && b <= 0xDF;
}

// The full-width code of a half-width kana, combined with a following (semi-)voiced mark where JIS X 0208
// has the combined letter; taken tells how many bytes of the input it took.
std::uint16_t FullWidthKana(unsigned char kana, int mark, int& taken)
{
    const std::uint16_t base = kFullWidthKana[kana - 0xA1];
    const bool kToHo = kana >= 0xB6 && kana <= 0xC4; // ka, sa and ta rows
    const bool haRow = kana >= 0xCA && kana <= 0xCE;
    taken = 2;
    if (mark == kHalfWidthVoiced && kana == 0xB3)
        return kFullWidthVu;
    if (mark == kHalfWidthVoiced && (kToHo || haRow))
        return static_cast<std::uint16_t>(base + 1);
    if (mark == kHalfWidthSemiVoiced && haRow)
        return static_cast<std::uint16_t>(base + 2);
    taken = 1;
    return base;
}

// Position of a Shift_JIS pair in the run of pairs that starts at lead 0x81 (188 trail bytes per lead).
int PairOrdinal(int code)
{
    const int trail = code & 0xFF;
    return (code >> 8) * 188 + trail - (trail < 0x80 ? 0x40 : 0x41);
}
int PairAt(int ordinal)
{
    const int trail = ordinal % 188;
    return (ordinal / 188) << 8 | (trail + (trail < 0x3F ? 0x40 : 0x41));
}

// The symbols at the head of CP932's IBM extension rows (FA40..FA5B) and their NEC or JIS X 0208 twins.
constexpr std::uint16_t kIbmSymbolTwins[] = {
    0xEEEF, 0xEEF0, 0xEEF1, 0xEEF2, 0xEEF3, 0xEEF4, 0xEEF5, 0xEEF6, 0xEEF7, 0xEEF8, // small roman numerals
    0x8754, 0x8755, 0x8756, 0x8757, 0x8758, 0x8759, 0x875A, 0x875B, 0x875C, 0x875D, // roman numerals
    0x81CA, 0xEEFA, 0xEEFB, 0xEEFC, 0x878A, 0x8782, 0x8784, 0x81E6};
constexpr int kIbmFirst = 0xFA40;
constexpr int kIbmFirstKanji = 0xFA5C;
constexpr int kIbmLastKanji = 0xFC4B;
constexpr int kNecSelectedFirstKanji = 0xED40; // the same kanji, in the same order, in rows 89..92

// The code a CP932 pair has within the 94 JIS rows, or 0 when it has none (user-defined, or past the
// IBM kanji).
int JISReadyPair(int code)
{
    if (code < 0xF000)
        return code;
    if (code >= kIbmFirst && code < kIbmFirstKanji)
        return kIbmSymbolTwins[PairOrdinal(code) - PairOrdinal(kIbmFirst)];
    if (code >= kIbmFirstKanji && code <= kIbmLastKanji)
        return PairAt(PairOrdinal(kNecSelectedFirstKanji) + PairOrdinal(code) - PairOrdinal(kIbmFirstKanji));
    return 0;
}

void PutPair(std::string& out, int code)
{
    out.push_back(static_cast<char>(code >> 8));
    out.push_back(static_cast<char>(code & 0xFF));
}

// CP932 text reduced to what the 94x94 JIS rows carry: half-width katakana become full-width (marks
// combined), IBM extensions their NEC twins, and what has no JIS code at all (user-defined characters, stray
// 8-bit bytes) a "?". So the JIS output never holds an 8-bit byte.
std::string JISReady(std::string_view sjis)
{
    std::string out;
    out.reserve(sjis.size() + sjis.size() / 2);
    std::size_t i = 0;
    while (i < sjis.size()) {
        const unsigned char b = ByteAt(sjis, i);
        const int next = i + 1 < sjis.size() ? ByteAt(sjis, i + 1) : 0;
        if (IsShiftJISLead(b) && IsShiftJISTrail(static_cast<unsigned char>(next))) {
            const int code = JISReadyPair(b << 8 | next);
            if (code)
                PutPair(out, code);
            else
                out.push_back('?');
            i += 2;
        } else if (IsHalfWidthKana(b)) {
            int taken = 1;
            PutPair(out, FullWidthKana(b, next, taken));
            i += static_cast<std::size_t>(taken);
        } else {
            out.push_back(b < 0x80 ? static_cast<char>(b) : '?');
            ++i;
        }
    }
    return out;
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
    return RunTwoPasses(JISReady(sjis), WalkShiftJISToJIS);
}
std::string ShiftJISToEUC(std::string_view sjis)
{
    return RunTwoPasses(sjis, WalkShiftJISToEUC);
}

} // namespace ombrel
