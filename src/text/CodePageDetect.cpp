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
constexpr int kLatinLetter = 90; // an accented letter next to an ASCII letter: a Latin word
constexpr int kTwoByteLetter = 140; // Latin, Greek, Cyrillic

constexpr int kFourByte = 140; // emoji
// Non-Japanese 8-bit text (Latin-1 and the like), and how much a Japanese reading must beat it by.
constexpr int kEightBit = 103;
constexpr int kEightBitLetter = kLatinLetter;
constexpr int kJapaneseMargin = 40;

bool InRange(int b, int low, int high) { return b >= low && b <= high; }
bool IsAsciiLetter(Byte b) { return InRange(b | 0x20, 'a', 'z'); }

// Whether the bytes first..last have an ASCII letter right before or after them.
bool NextToAsciiLetter(const Byte* p, std::size_t length, std::size_t first, std::size_t last) {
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

constexpr std::array<TRowCost, kRows> MakeRowCosts() {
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

int JISCharCost(int row, int cell) {
    const TRowCost& entry = kRowCosts[row & (kRows - 1)];
    return cell <= entry.LastCell ? entry.Cost : kUnassigned;
}

// JIS row and cell of a Shift_JIS pair.
int ShiftJISCharCost(Byte lead, Byte trail) {
    const int rowPair = lead <= 0x9F ? lead - 0x81 : lead - 0xC1;
    const bool evenRow = trail >= 0x9F;
    const int row = rowPair * 2 + (evenRow ? 2 : 1);
    const int cell = evenRow ? trail - 0x9E : trail - (trail >= 0x80 ? 0x40 : 0x3F);
    return JISCharCost(row, cell);
}

int UnicodeCharCost(char32_t c) {
    if (InRange(c, 0x3041, 0x3096))
        return kHiragana;
    if (InRange(c, 0x30A1, 0x30FA))
        return kKatakana;
    if (InRange(c, 0x3000, 0x303F) || InRange(c, 0x30FB, 0x30FC) || InRange(c, 0x2010, 0x203F))
        return kPunctuation;
    if (InRange(c, 0x4E00, 0x9FFF))
        return kUnicodeKanji;
    if (InRange(c, 0xFF01, 0xFF5E))
        return kAlphanumeric;
    if (InRange(c, 0xFF61, 0xFF9F))
        return kHalfKana;
    if (InRange(c, 0x2000, 0x2BFF))
        return kUnicodeSymbol;
    return kUnicodeOther;
}

// Index of the first 8-bit byte at or after i, eight bytes at a time.
std::size_t SkipAscii(const Byte* p, std::size_t i, std::size_t length) {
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
bool IsJISEscape(const Byte* p, std::size_t left) {
    if (left < 3)
        return false;
    const Byte final = InRange(p[2], 'a', 'z') ? p[2] - 0x20 : p[2];
    return (p[1] == '$' && (final == 'B' || final == '@')) ||
           (p[1] == '(' && (final == 'B' || final == 'J' || final == 'I'));
}

bool HasJISEscape(const Byte* p, std::size_t length) {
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
};

int HalfWidthCost(Byte b, bool afterHalfKana) {
    return b <= 0xA5 ? kHalfPunctuation : afterHalfKana ? kHalfKanaInRun : kHalfKana;
}

bool ReadUTF8(const TLine& line, int bound, TReading& reading) {
    const Byte* p = line.P;
    const std::size_t n = line.Length;
    std::size_t i = line.First;
    while (i < n) {
        const Byte b = p[i];
        if (b < 0x80) {
            const std::size_t next = SkipAscii(p, i + 1, n);
            reading.Cost += static_cast<int>(next - i) * kAscii;
            i = next;
            continue;
        }
        int need;
        Byte low = 0x80;
        Byte high = 0xBF;
        char32_t c;
        if (InRange(b, 0xC2, 0xDF)) {
            need = 1, c = b & 0x1F;
        } else if (InRange(b, 0xE0, 0xEF)) {
            need = 2, c = b & 0x0F;
            low = b == 0xE0 ? 0xA0 : 0x80;  // no overlong forms
            high = b == 0xED ? 0x9F : 0xBF; // no surrogates
        } else if (InRange(b, 0xF0, 0xF4)) {
            need = 3, c = b & 0x07;
            low = b == 0xF0 ? 0x90 : 0x80;
            high = b == 0xF4 ? 0x8F : 0xBF;
        } else {
            return false;
        }
        if (i + need >= n)
            return false;
        for (int k = 1; k <= need; ++k) {
            const Byte t = p[i + k];
            if (!InRange(t, low, high))
                return false;
            low = 0x80;
            high = 0xBF;
            c = (c << 6) | (t & 0x3F);
        }
        if (need == 1) {
            const bool latin = InRange(c, 0xC0, 0x24F) && NextToAsciiLetter(p, n, i, i + 1);
            reading.Cost += latin ? kLatinLetter
                            : InRange(c, 0x80, 0x24F) || InRange(c, 0x370, 0x4FF) ? kTwoByteLetter
                                                                                   : kUnicodeOther;
        } else {
            reading.Cost += need == 3 ? kFourByte : UnicodeCharCost(c);
        }
        i += need + 1;
        if (reading.Cost >= bound)
            return false;
    }
    return reading.Cost < bound;
}

bool ReadShiftJIS(const TLine& line, int bound, TReading& reading) {
    const Byte* p = line.P;
    const std::size_t n = line.Length;
    std::size_t i = line.First;
    bool afterHalfKana = false;
    while (i < n) {
        const Byte b = p[i];
        if (b < 0x80) {
            const std::size_t next = SkipAscii(p, i + 1, n);
            reading.Cost += static_cast<int>(next - i) * kAscii;
            i = next;
            afterHalfKana = false;
            continue;
        }
        if (InRange(b, 0xA1, 0xDF)) {
            reading.Cost += HalfWidthCost(b, afterHalfKana);
            afterHalfKana = b > 0xA5;
            ++i;
        } else if ((InRange(b, 0x81, 0x9F) || InRange(b, 0xE0, 0xFC)) && i + 1 < n &&
                   InRange(p[i + 1], 0x40, 0xFC) && p[i + 1] != 0x7F) {
            reading.Cost += ShiftJISCharCost(b, p[i + 1]);
            afterHalfKana = false;
            i += 2;
        } else {
            return false;
        }
        if (reading.Cost >= bound)
            return false;
    }
    return reading.Cost < bound;
}

bool ReadEUC(const TLine& line, int bound, TReading& reading) {
    const Byte* p = line.P;
    const std::size_t n = line.Length;
    std::size_t i = line.First;
    bool afterHalfKana = false;
    while (i < n) {
        const Byte b = p[i];
        if (b < 0x80) {
            const std::size_t next = SkipAscii(p, i + 1, n);
            reading.Cost += static_cast<int>(next - i) * kAscii;
            i = next;
            afterHalfKana = false;
            continue;
        }
        if (i + 1 >= n)
            return false;
        const Byte t = p[i + 1];
        if (InRange(b, 0xA1, 0xFE) && InRange(t, 0xA1, 0xFE)) {
            reading.Cost += JISCharCost(b - 0xA0, t - 0xA0);
            afterHalfKana = false;
            i += 2;
        } else if (b == 0x8E && InRange(t, 0xA1, 0xDF)) {
            reading.Cost += HalfWidthCost(t, afterHalfKana);
            afterHalfKana = t > 0xA5;
            i += 2;
        } else if (b == 0x8F && InRange(t, 0xA1, 0xFE) && i + 2 < n && InRange(p[i + 2], 0xA1, 0xFE)) {
            reading.Cost += kSupplementary; // JIS X 0212
            afterHalfKana = false;
            i += 3;
        } else {
            return false;
        }
        if (reading.Cost >= bound)
            return false;
    }
    return reading.Cost < bound;
}

// The bytes read as non-Japanese 8-bit text, whose letters (0xC0 and up in Latin-1) mostly sit inside
// ASCII words.
int OtherTextCost(const TLine& line) {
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

int DetectRuleBased(const Byte* p, std::size_t length) {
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
    if (ReadUTF8(line, best, utf8)) {
        codePage = cpUTF8;
        best = utf8.Cost;
    }
    TReading euc;
    const bool eucWins = ReadEUC(line, best, euc);
    if (eucWins)
        best = euc.Cost;
    TReading sjis;
    const bool sjisWins = ReadShiftJIS(line, best, sjis);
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

int DetectCodePage(const char* bytes, std::size_t length) {
    const int codePage = DetectRuleBased(reinterpret_cast<const Byte*>(bytes), length);
    return codePage == cpWestern ? DetectFallbackCodePage(bytes, length) : codePage;
}

} // namespace ombrel
