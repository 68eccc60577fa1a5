// Rule-based detection of a received line's code page. JIS escapes decide first; then three readers
// (UTF-8, EUC-JP, Shift_JIS) walk the line from its first 8-bit byte, skipping ASCII a word at a time.
// Each checks that the bytes are well formed in its code page and adds up what its characters cost under
// a simple model of Japanese chat text (bits, from how often each kind of character occurs and how many
// there are of it). The cheapest well-formed reading wins, and a reader stops as soon as it can no longer
// win; a Japanese reading must also beat taking the bytes for non-Japanese 8-bit text.
#include "text/CodePageDetect.h"

#include "text/CodePages.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace ombrel {
namespace {

using Byte = unsigned char;

constexpr Byte kEsc = 0x1B;

// Costs in tenths of a bit: log2(characters of the kind / share of chat text they make up).
constexpr int kHiragana = 77;       // 83 characters, 40 %
constexpr int kKatakana = 95;       // 86, 12 %
constexpr int kPunctuation = 102;   // 94, 8 %
constexpr int kAlphanumeric = 116;  // 62, 2 %
constexpr int kSymbol = 132;        // 94, 1 %
constexpr int kCommonKanji = 132;   // JIS level 1: 2965, 32 %
constexpr int kBoxDrawing = 140;    // 32, 0.2 %
constexpr int kNECSymbol = 153;     // 83, 0.2 %
constexpr int kRareKanji = 168;     // JIS level 2: 3390, 3 %
constexpr int kForeign = 168;       // Greek and Cyrillic: 114, 0.1 %
constexpr int kVendorKanji = 186;   // NEC and IBM extensions: 400, 0.1 %
constexpr int kSupplementary = 235; // JIS X 0212 in EUC-JP: 6067, 0.05 %
constexpr int kUnassigned = 300;
constexpr int kHalfPunctuation = 103; // 5, 0.4 %
constexpr int kHalfKana = 115;        // 58, 2 %
constexpr int kHalfKanaInRun = 70;    // half-width katakana come in runs
constexpr int kAscii = 83;            // 95, 30 %
// UTF-8 has all of Unicode to choose from.
constexpr int kUnicodeKanji = 150;
constexpr int kUnicodeSymbol = 161;
constexpr int kUnicodeOther = 250;
constexpr int kLatinLetter = 90;    // an accented letter next to an ASCII letter: a Latin word
constexpr int kTwoByteLetter = 140; // Latin, Greek, Cyrillic
constexpr int kFourByte = 140;      // emoji
// Non-Japanese 8-bit text (Latin-1 and the like), and how much a Japanese reading must beat it by.
constexpr int kEightBit = 103;
constexpr int kEightBitLetter = kLatinLetter;
constexpr int kJapaneseMargin = 40;

constexpr bool InRange(int b, int low, int high)
{
    return b >= low && b <= high;
}
bool IsAsciiLetter(Byte b)
{
    return InRange(b | 0x20, 'a', 'z');
}

// Whether the bytes first..last have an ASCII letter right before or after them.
bool NextToAsciiLetter(const Byte* p, std::size_t length, std::size_t first, std::size_t last)
{
    return (first > 0 && IsAsciiLetter(p[first - 1])) || (last + 1 < length && IsAsciiLetter(p[last + 1]));
}

// Rows 1-8 of JIS X 0208 are symbols and kana, 16-47 level-1 kanji, 48-84 level-2 kanji; CP932 adds
// NEC symbols in row 13 and vendor kanji beyond row 88. Cells past a row's last assigned one cost as
// unassigned.
struct TRowCost {
    int Cost = kUnassigned;
    int LastCell = 94;
};

constexpr int kRows = 128;

constexpr std::array<TRowCost, kRows> MakeRowCosts()
{
    std::array<TRowCost, kRows> rows{};
    rows[1] = {kPunctuation, 94};
    rows[2] = {kSymbol, 94};
    rows[3] = {kAlphanumeric, 94};
    rows[4] = {kHiragana, 83};
    rows[5] = {kKatakana, 86};
    rows[6] = rows[7] = {kForeign, 94};
    rows[8] = {kBoxDrawing, 94};
    rows[13] = {kNECSymbol, 94};
    for (int row = 16; row <= 47; ++row)
        rows[row] = {kCommonKanji, row == 47 ? 51 : 94};
    for (int row = 48; row <= 84; ++row)
        rows[row] = {kRareKanji, row == 84 ? 6 : 94};
    for (int row : {89, 90, 91, 92, 115, 116, 117, 118, 119})
        rows[row] = {kVendorKanji, 94};
    return rows;
}

constexpr std::array<TRowCost, kRows> kRowCosts = MakeRowCosts();

constexpr int JISCharCost(int row, int cell)
{
    const TRowCost& entry = kRowCosts[row & (kRows - 1)];
    return cell <= entry.LastCell ? entry.Cost : kUnassigned;
}

// Costs of every two-byte character, looked up in one step: the character kinds of Japanese text change
// too often for branches on rows and cells to guess well. kInvalidPair marks impossible pairs.
using TPairCosts = std::array<std::int16_t, 128 * 256>;
constexpr std::int16_t kInvalidPair = -1;

// Shift_JIS by lead byte (0x80..0xFF) and trail byte; a trail byte is 0x40..0xFC without 0x7F.
constexpr TPairCosts MakeShiftJISCosts()
{
    TPairCosts costs{};
    for (int lead = 0x80; lead <= 0xFF; ++lead) {
        for (int trail = 0; trail <= 0xFF; ++trail) {
            std::int16_t& cost = costs[(lead - 0x80) << 8 | trail];
            if (!InRange(trail, 0x40, 0xFC) || trail == 0x7F) {
                cost = kInvalidPair;
                continue;
            }
            const int rowPair = lead <= 0x9F ? lead - 0x81 : lead - 0xC1;
            const bool evenRow = trail >= 0x9F;
            const int row = rowPair * 2 + (evenRow ? 2 : 1);
            const int cell = evenRow ? trail - 0x9E : trail - (trail >= 0x80 ? 0x40 : 0x3F);
            cost = static_cast<std::int16_t>(JISCharCost(row, cell));
        }
    }
    return costs;
}

// EUC-JP by both bytes less 0x80 (rows and cells 0x21..0x7E).
constexpr TPairCosts MakeEUCCosts()
{
    TPairCosts costs{};
    for (int first = 0; first < 0x80; ++first)
        for (int second = 0; second <= 0xFF; ++second)
            costs[first << 8 | second] = InRange(first, 0x21, 0x7E) && InRange(second, 0xA1, 0xFE)
                                             ? static_cast<std::int16_t>(JISCharCost(first - 0x20, second - 0xA0))
                                             : kInvalidPair;
    return costs;
}

constexpr TPairCosts kShiftJISCosts = MakeShiftJISCosts();
constexpr TPairCosts kEUCCosts = MakeEUCCosts();

struct TUnicodeRange {
    char32_t First;
    char32_t Last;
    int Cost;
};

// The kinds of BMP characters in UTF-8 lines; the first range that holds a character decides.
constexpr TUnicodeRange kUnicodeRanges[] = {
    {0x3041, 0x3096, kHiragana},     {0x30A1, 0x30FA, kKatakana},    {0x3000, 0x303F, kPunctuation},
    {0x30FB, 0x30FC, kPunctuation},  {0x2010, 0x203F, kPunctuation}, {0x4E00, 0x9FFF, kUnicodeKanji},
    {0xFF01, 0xFF5E, kAlphanumeric}, {0xFF61, 0xFF9F, kHalfKana},    {0x2000, 0x2BFF, kUnicodeSymbol},
};

constexpr int UnicodeCharCost(char32_t c)
{
    for (const auto& range : kUnicodeRanges)
        if (c >= range.First && c <= range.Last)
            return range.Cost;
    return kUnicodeOther;
}

// UnicodeCharCost for the whole BMP in two lookups (page, then character), without branches: kana and
// kanji alternate too often for them. A page that no range starts or ends in holds one cost and shares
// a page of that cost.
class TUnicodeCosts {
public:
    constexpr TUnicodeCosts()
    {
        int pages = 0;
        for (int page = 0; page < 256; ++page) {
            const char32_t first = static_cast<char32_t>(page << 8);
            const bool uniform = !HasBoundary(first);
            int index = uniform ? FindUniform(UnicodeCharCost(first), pages) : -1;
            if (index < 0) {
                index = pages++;
                FUniform[index] = uniform;
                for (int c = 0; c < 256; ++c)
                    FPages[index][c] = static_cast<std::int16_t>(UnicodeCharCost(first | c));
            }
            FPageIndex[page] = static_cast<Byte>(index);
        }
    }

    int operator()(char32_t c) const { return FPages[FPageIndex[(c >> 8) & 0xFF]][c & 0xFF]; }

private:
    static constexpr int kMaxPages = 8; // one per cost of whole pages, and the pages 0x20, 0x30 and 0xFF

    static constexpr bool HasBoundary(char32_t first)
    {
        for (const auto& range : kUnicodeRanges)
            if ((range.First > first && range.First <= first + 0xFF) ||
                (range.Last >= first && range.Last < first + 0xFF))
                return true;
        return false;
    }

    // A page already filled with this one cost, or -1.
    constexpr int FindUniform(int cost, int pages) const
    {
        for (int index = 0; index < pages; ++index)
            if (FUniform[index] && FPages[index][0] == cost)
                return index;
        return -1;
    }

    std::array<Byte, 256> FPageIndex{};
    std::array<std::array<std::int16_t, 256>, kMaxPages> FPages{};
    std::array<bool, kMaxPages> FUniform{};
};

constexpr TUnicodeCosts kUnicodeCosts;

// Index of the first 8-bit byte at or after i, eight bytes at a time.
std::size_t SkipAscii(const Byte* p, std::size_t i, std::size_t length)
{
    constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
    for (; i + 8 <= length; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, p + i, sizeof word);
        if (word & kHighBits)
            break;
    }
    while (i < length && p[i] < 0x80)
        ++i;
    return i;
}

// ESC $ B, ESC $ @, ESC ( B, ESC ( J, ESC ( I, letters in either case.
bool IsJISEscape(const Byte* p, std::size_t left)
{
    if (left < 3)
        return false;
    const Byte final = InRange(p[2], 'a', 'z') ? p[2] - 0x20 : p[2];
    return (p[1] == '$' && (final == 'B' || final == '@')) ||
           (p[1] == '(' && (final == 'B' || final == 'J' || final == 'I'));
}

bool HasJISEscape(const Byte* p, std::size_t length)
{
    const Byte* end = p + length;
    for (const Byte* esc = p; (esc = static_cast<const Byte*>(std::memchr(esc, kEsc, end - esc))); ++esc)
        if (IsJISEscape(esc, end - esc))
            return true;
    return false;
}

// A line from its first 8-bit byte on; the readers below walk it once each. A reader gives up as soon as
// the bytes are impossible in its code page or its cost reaches the bound (a reading already found that
// is at least as cheap), and then returns false.
struct TLine {
    const Byte* P;
    std::size_t Length;
    std::size_t First;
};

struct TReading {
    int Cost = 0;
    bool AfterHalfKana = false;
};

int HalfWidthCost(Byte b, bool afterHalfKana)
{
    return b <= 0xA5 ? kHalfPunctuation : afterHalfKana ? kHalfKanaInRun : kHalfKana;
}

// What a byte starts, per code page, looked up rather than compared: Japanese text switches between
// kinds of bytes too often for branches on ranges to guess well.
enum TByteKind : Byte {
    bkAscii,
    bkInvalid,
    bkLead,
    bkHalfWidth,
    bkHalfWidthLead, // EUC-JP 0x8E
    bkTripleLead,    // EUC-JP 0x8F
    bkLead2,         // UTF-8 leads by sequence length
    bkLead3,
    bkLead4,
};

using TByteKinds = std::array<Byte, 256>;

constexpr TByteKinds MakeKinds(Byte (*kindOf)(int))
{
    TByteKinds kinds{};
    for (int b = 0; b < 256; ++b)
        kinds[b] = kindOf(b);
    return kinds;
}

constexpr Byte ShiftJISKind(int b)
{
    if (b < 0x80)
        return bkAscii;
    if (InRange(b, 0x81, 0x9F) || InRange(b, 0xE0, 0xFC))
        return bkLead;
    return InRange(b, 0xA1, 0xDF) ? bkHalfWidth : bkInvalid;
}

constexpr Byte EUCKind(int b)
{
    if (b < 0x80)
        return bkAscii;
    if (InRange(b, 0xA1, 0xFE))
        return bkLead;
    return b == 0x8E ? bkHalfWidthLead : b == 0x8F ? bkTripleLead : bkInvalid;
}

constexpr Byte UTF8Kind(int b)
{
    if (b < 0x80)
        return bkAscii;
    if (InRange(b, 0xC2, 0xDF))
        return bkLead2;
    if (InRange(b, 0xE0, 0xEF))
        return bkLead3;
    return InRange(b, 0xF0, 0xF4) ? bkLead4 : bkInvalid;
}

constexpr TByteKinds kShiftJISKinds = MakeKinds(ShiftJISKind);
constexpr TByteKinds kEUCKinds = MakeKinds(EUCKind);
constexpr TByteKinds kUTF8Kinds = MakeKinds(UTF8Kind);

bool IsContinuation(Byte b)
{
    return (b & 0xC0) == 0x80;
}

// The least a byte can add in each reading (hiragana in UTF-8 and Shift_JIS, half-width katakana runs in
// EUC-JP), so that a reading stops as soon as even the cheapest rest of the line cannot save it.
constexpr int kUTF8ByteCost = kHiragana / 3;
constexpr int kShiftJISByteCost = kHiragana / 2;
constexpr int kEUCByteCost = kHalfKanaInRun / 2;

bool CannotWin(const TReading& reading, int byteCost, std::size_t bytesLeft, int bound)
{
    return reading.Cost + byteCost * static_cast<int>(bytesLeft) >= bound;
}

// Adds the cost of the ASCII run at i and returns the index after it.
std::size_t ReadAsciiRun(const TLine& line, std::size_t i, TReading& reading)
{
    const std::size_t next = SkipAscii(line.P, i + 1, line.Length);
    reading.Cost += static_cast<int>(next - i) * kAscii;
    return next;
}

// One UTF-8 sequence at i; 0 when it is malformed or cut off.
std::size_t ReadUTF8Char(const TLine& line, std::size_t i, TReading& reading)
{
    const Byte* p = line.P;
    const std::size_t left = line.Length - i;
    const Byte b = p[i];
    switch (kUTF8Kinds[b]) {
    case bkLead2: {
        if (left < 2 || !IsContinuation(p[i + 1]))
            return 0;
        const char32_t c = (b & 0x1F) << 6 | (p[i + 1] & 0x3F);
        const bool latin = InRange(c, 0xC0, 0x24F) && NextToAsciiLetter(p, line.Length, i, i + 1);
        reading.Cost += latin                                                 ? kLatinLetter
                        : InRange(c, 0x80, 0x24F) || InRange(c, 0x370, 0x4FF) ? kTwoByteLetter
                                                                              : kUnicodeOther;
        return 2;
    }
    case bkLead3: {
        if (left < 3 || !IsContinuation(p[i + 1]) || !IsContinuation(p[i + 2]))
            return 0;
        const char32_t c = (b & 0x0F) << 12 | (p[i + 1] & 0x3F) << 6 | (p[i + 2] & 0x3F);
        if (c < 0x800 || InRange(c, 0xD800, 0xDFFF)) // overlong forms and surrogates
            return 0;
        reading.Cost += kUnicodeCosts(c);
        return 3;
    }
    case bkLead4: {
        if (left < 4 || !IsContinuation(p[i + 1]) || !IsContinuation(p[i + 2]) || !IsContinuation(p[i + 3]))
            return 0;
        const char32_t c = (b & 0x07) << 18 | (p[i + 1] & 0x3F) << 12 | (p[i + 2] & 0x3F) << 6 | (p[i + 3] & 0x3F);
        if (!InRange(c, 0x10000, 0x10FFFF))
            return 0;
        reading.Cost += kFourByte;
        return 4;
    }
    default:
        return 0;
    }
}

std::size_t ReadShiftJISChar(const TLine& line, std::size_t i, TReading& reading)
{
    const Byte b = line.P[i];
    switch (kShiftJISKinds[b]) {
    case bkHalfWidth:
        reading.Cost += HalfWidthCost(b, reading.AfterHalfKana);
        reading.AfterHalfKana = b > 0xA5;
        return 1;
    case bkLead: {
        const int cost = i + 1 < line.Length ? kShiftJISCosts[(b - 0x80) << 8 | line.P[i + 1]] : kInvalidPair;
        if (cost == kInvalidPair)
            return 0;
        reading.Cost += cost;
        reading.AfterHalfKana = false;
        return 2;
    }
    default:
        return 0;
    }
}

std::size_t ReadEUCChar(const TLine& line, std::size_t i, TReading& reading)
{
    const Byte* p = line.P;
    if (i + 1 >= line.Length)
        return 0;
    const Byte b = p[i];
    const Byte t = p[i + 1];
    const int pairCost = kEUCCosts[(b & 0x7F) << 8 | t];
    switch (kEUCKinds[b]) {
    case bkLead:
        if (pairCost == kInvalidPair)
            return 0;
        reading.Cost += pairCost;
        reading.AfterHalfKana = false;
        return 2;
    case bkHalfWidthLead:
        if (!InRange(t, 0xA1, 0xDF))
            return 0;
        reading.Cost += HalfWidthCost(t, reading.AfterHalfKana);
        reading.AfterHalfKana = t > 0xA5;
        return 2;
    case bkTripleLead:
        if (!InRange(t, 0xA1, 0xFE) || i + 2 >= line.Length || !InRange(p[i + 2], 0xA1, 0xFE))
            return 0;
        reading.Cost += kSupplementary; // JIS X 0212
        reading.AfterHalfKana = false;
        return 3;
    default:
        return 0;
    }
}

// Walks the line with readChar, which adds the cost of the 8-bit character at i and returns its length,
// or 0 when the bytes there are impossible in the code page.
template <std::size_t (*readChar)(const TLine&, std::size_t, TReading&)>
bool ReadLine(const TLine& line, int bound, int byteCost, TReading& reading)
{
    std::size_t i = line.First;
    while (i < line.Length) {
        if (line.P[i] < 0x80) {
            i = ReadAsciiRun(line, i, reading);
            reading.AfterHalfKana = false;
            continue;
        }
        const std::size_t length = readChar(line, i, reading);
        if (length == 0)
            return false;
        i += length;
        if (CannotWin(reading, byteCost, line.Length - i, bound))
            return false;
    }
    return reading.Cost < bound;
}

// The bytes read as non-Japanese 8-bit text, whose letters (0xC0 and up in Latin-1) mostly sit inside
// ASCII words.
int OtherTextCost(const TLine& line)
{
    int cost = 0;
    for (std::size_t i = line.First; i < line.Length; ++i) {
        const Byte b = line.P[i];
        if (b < 0x80)
            cost += kAscii;
        else
            cost += b >= 0xC0 && NextToAsciiLetter(line.P, line.Length, i, i) ? kEightBitLetter : kEightBit;
    }
    return cost;
}

int DetectRuleBased(const Byte* p, std::size_t length)
{
    if (HasJISEscape(p, length))
        return cpJIS;
    const TLine line{p, length, SkipAscii(p, 0, length)};
    if (line.First == length)
        return cpASCII;
    // Offered in the order that wins ties: UTF-8, so strictly formed that it needs no Japanese look, then
    // EUC-JP, because Shift_JIS text is almost never well-formed EUC-JP while EUC-JP often is Shift_JIS.
    constexpr int kNone = 1 << 30;
    int codePage = cpWestern;
    int best = kNone;
    TReading utf8;
    if (ReadLine<ReadUTF8Char>(line, best, kUTF8ByteCost, utf8)) {
        codePage = cpUTF8;
        best = utf8.Cost;
    }
    TReading euc;
    const bool eucWins = ReadLine<ReadEUCChar>(line, best, kEUCByteCost, euc);
    if (eucWins)
        best = euc.Cost;
    TReading sjis;
    const bool sjisWins = ReadLine<ReadShiftJISChar>(line, best, kShiftJISByteCost, sjis);
    if (!eucWins && !sjisWins)
        return codePage;
    // Other text costs at least kAscii a byte, which Japanese text mostly beats by far.
    const int japanese = (sjisWins ? sjis.Cost : euc.Cost) + kJapaneseMargin;
    const int otherAtLeast = static_cast<int>(length - line.First) * kAscii;
    if (japanese < otherAtLeast || japanese < OtherTextCost(line))
        return sjisWins ? cpShiftJIS : cpEUCJP;
    // The Japanese reading looks like other 8-bit text; UTF-8, when it read the line, still stands.
    return codePage;
}

} // namespace

int DetectCodePage(const char* bytes, std::size_t length)
{
    const int codePage = DetectRuleBased(reinterpret_cast<const Byte*>(bytes), length);
    return codePage == cpWestern ? DetectFallbackCodePage(bytes, length) : codePage;
}

} // namespace ombrel
