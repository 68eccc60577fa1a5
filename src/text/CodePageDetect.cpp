// Rule-based detection of a received line's code page. One walk over the line skips plain ASCII a word at
// a time and feeds every other byte to three readers (UTF-8, Shift_JIS, EUC-JP). Each reader checks that
// the bytes are well formed in its code page and scores how much its characters look like Japanese chat
// text; the best-scoring well-formed reading wins.
#include "text/CodePageDetect.h"
#include "text/CodePages.h"

#include <cstdint>
#include <cstring>

namespace ombrel {
namespace {

using Byte = unsigned char;

constexpr Byte kEsc = 0x1B;

// How strongly one character of each kind says "Japanese text in this code page". Kana and common kanji
// weigh most; characters that only appear when other bytes are read in the wrong code page weigh least.
constexpr int kHiragana = 10;
constexpr int kKatakana = 8;
constexpr int kCommonKanji = 7; // JIS level 1
constexpr int kKanji = 6;       // any CJK ideograph in UTF-8
constexpr int kPunctuation = 5;
constexpr int kRareKanji = 3; // JIS level 2
constexpr int kSymbol = 3;
constexpr int kAlphanumeric = 2;
constexpr int kHalfKana = 2;
constexpr int kBoxDrawing = 2;
constexpr int kForeign = 1; // Greek, Cyrillic, vendor symbols
constexpr int kHalfPunctuation = 1;
constexpr int kExtension = 0; // vendor kanji, JIS X 0212
constexpr int kUnassigned = -8;
// Half-width punctuation followed by more 8-bit text is how EUC-JP kana rows (A4 xx, A5 xx) and
// punctuation (A1 xx) read in Shift_JIS.
constexpr int kMisreadEUC = -4;
// An 8-bit letter next to an ASCII letter: a Latin word in UTF-8.
constexpr int kLatinLetter = 10;
constexpr int kOtherTwoByte = 2;
constexpr int kOtherUnicode = 1;
constexpr int kHalfKanaRun = 2;

// A reading is taken for Japanese text only with enough evidence, on average and in total.
constexpr int kMinAverage = 3;
constexpr int kMinScore = 5;

// Points decide between readings; a run of half-width katakana adds evidence that the text is Japanese
// at all, but does not count against the other reading, since EUC-JP kanji read as such runs in Shift_JIS.
struct TScore {
    int Points = 0;
    int Chars = 0;
    int RunBonus = 0;

    void Add(int weight) {
        Points += weight;
        ++Chars;
    }
    bool LooksJapanese() const {
        const int evidence = Points + RunBonus;
        return evidence >= kMinScore && evidence >= kMinAverage * Chars;
    }
};

bool InRange(int b, int low, int high) { return b >= low && b <= high; }
bool IsAsciiLetter(Byte b) { return InRange(b | 0x20, 'a', 'z'); }

// Weights of Shift_JIS (CP932) two-byte characters by lead byte, and of EUC-JP characters by JIS row;
// rows 1-8 are symbols and kana, 16-47 level-1 kanji, 48-84 level-2 kanji.
int JISRowWeight(int row, int cell) {
    switch (row) {
    case 1:
        return kPunctuation;
    case 2:
        return kSymbol;
    case 3:
        return kAlphanumeric;
    case 4:
        return cell <= 83 ? kHiragana : kUnassigned;
    case 5:
        return cell <= 86 ? kKatakana : kUnassigned;
    case 6:
    case 7:
        return kForeign;
    case 8:
        return kBoxDrawing;
    case 13:
        return kForeign;
    default:
        break;
    }
    if (InRange(row, 16, 46) || (row == 47 && cell <= 51))
        return kCommonKanji;
    if (InRange(row, 48, 83) || (row == 84 && cell <= 6))
        return kRareKanji;
    if (InRange(row, 89, 92) || InRange(row, 115, 119))
        return kExtension; // NEC-selected and IBM extension kanji of CP932
    return kUnassigned;
}

// JIS row (1-94, and beyond for the CP932 extensions) and cell (1-94) of a Shift_JIS pair.
int ShiftJISWeight(Byte lead, Byte trail) {
    const int rowPair = lead <= 0x9F ? lead - 0x81 : lead - 0xC1;
    const bool secondRow = trail >= 0x9F;
    const int row = rowPair * 2 + (secondRow ? 2 : 1);
    const int cell = secondRow ? trail - 0x9E : trail - (trail >= 0x80 ? 0x40 : 0x3F);
    return JISRowWeight(row, cell);
}

class TShiftJISReader {
public:
    bool Valid() const { return FValid; }
    bool Idle() const { return FLead == 0; }
    const TScore& Score() const { return FScore; }

    void AfterAscii() {
        FAfterHalfPunctuation = false;
        FAfterHalfKana = false;
        FAfterEUCHalfKana = false;
    }

    void Feed(Byte b) {
        if (!FValid)
            return;
        if (FLead) {
            FValid = InRange(b, 0x40, 0xFC) && b != 0x7F;
            if (FValid)
                AddPair(FLead, b);
            FLead = 0;
        } else if (b < 0x80) {
            AfterAscii();
        } else if (InRange(b, 0x81, 0x9F) || InRange(b, 0xE0, 0xFC)) {
            FLead = b;
        } else if (InRange(b, 0xA1, 0xDF)) {
            AddHalfWidth(b);
        } else {
            FValid = false;
        }
    }

    void Finish() {
        if (FLead)
            FValid = false;
    }

private:
    // Kanji 8E A1..8E DF are how EUC-JP half-width katakana read; a row of them is EUC-JP, not kanji.
    void AddPair(Byte lead, Byte trail) {
        const bool likeEUCHalfKana = lead == 0x8E && InRange(trail, 0xA1, 0xDF);
        const int weight = likeEUCHalfKana && FAfterEUCHalfKana ? kExtension : ShiftJISWeight(lead, trail);
        Add(weight);
        FAfterHalfPunctuation = false;
        FAfterHalfKana = false;
        FAfterEUCHalfKana = likeEUCHalfKana;
    }

    void AddHalfWidth(Byte b) {
        const bool punctuation = b <= 0xA5;
        if (!punctuation && FAfterHalfKana)
            FScore.RunBonus += kHalfKanaRun;
        Add(punctuation ? kHalfPunctuation : kHalfKana);
        FAfterHalfPunctuation = punctuation;
        FAfterHalfKana = !punctuation;
        FAfterEUCHalfKana = false;
    }

    void Add(int weight) { FScore.Add(FAfterHalfPunctuation ? weight + kMisreadEUC : weight); }

    bool FValid = true;
    Byte FLead = 0;
    bool FAfterHalfPunctuation = false;
    bool FAfterHalfKana = false;
    bool FAfterEUCHalfKana = false;
    TScore FScore;
};

class TEUCReader {
public:
    bool Valid() const { return FValid; }
    bool Idle() const { return FNeed == 0; }
    const TScore& Score() const { return FScore; }

    void Feed(Byte b) {
        if (!FValid)
            return;
        if (FNeed) {
            ReadTrail(b);
        } else if (b >= 0x80) {
            ReadLead(b);
        } else {
            FAfterHalfKana = false;
        }
    }

    void AfterAscii() { FAfterHalfKana = false; }

    void Finish() {
        if (FNeed)
            FValid = false;
    }

private:
    void ReadLead(Byte b) {
        FLead = b;
        if (b == 0x8E || InRange(b, 0xA1, 0xFE))
            FNeed = 1;
        else if (b == 0x8F)
            FNeed = 2; // JIS X 0212
        else
            FValid = false;
    }

    void ReadTrail(Byte b) {
        const bool halfWidth = FLead == 0x8E;
        FValid = halfWidth ? InRange(b, 0xA1, 0xDF) : InRange(b, 0xA1, 0xFE);
        if (!FValid || --FNeed > 0)
            return;
        const bool halfKana = halfWidth && b > 0xA5;
        if (halfKana && FAfterHalfKana)
            FScore.RunBonus += kHalfKanaRun;
        FAfterHalfKana = halfKana;
        if (halfWidth)
            FScore.Add(halfKana ? kHalfKana : kHalfPunctuation);
        else if (FLead == 0x8F)
            FScore.Add(kExtension);
        else
            FScore.Add(JISRowWeight(FLead - 0xA0, b - 0xA0));
    }

    bool FValid = true;
    Byte FLead = 0;
    int FNeed = 0;
    bool FAfterHalfKana = false;
    TScore FScore;
};

int UnicodeWeight(char32_t c) {
    if (InRange(c, 0x3041, 0x3096))
        return kHiragana;
    if (InRange(c, 0x30A1, 0x30FA))
        return kKatakana;
    if (InRange(c, 0x3000, 0x303F) || c == 0x30FC || c == 0x30FB)
        return kPunctuation;
    if (InRange(c, 0x4E00, 0x9FFF))
        return kKanji;
    if (InRange(c, 0xFF01, 0xFF9F))
        return kSymbol;
    return kOtherUnicode;
}

class TUTF8Reader {
public:
    explicit TUTF8Reader(const Byte* bytes, std::size_t length) : FBytes(bytes), FLength(length) {}

    bool Valid() const { return FValid; }
    bool Idle() const { return FNeed == 0; }
    const TScore& Score() const { return FScore; }

    void Feed(std::size_t index) {
        if (!FValid)
            return;
        const Byte b = FBytes[index];
        if (FNeed) {
            ReadContinuation(b, index);
        } else if (b >= 0x80) {
            ReadLead(b, index);
        }
    }

    void Finish() {
        if (FNeed)
            FValid = false;
    }

private:
    void ReadLead(Byte b, std::size_t index) {
        FStart = index;
        FLow = 0x80;
        FHigh = 0xBF;
        if (InRange(b, 0xC2, 0xDF)) {
            Begin(1, b & 0x1F);
        } else if (InRange(b, 0xE0, 0xEF)) {
            FLow = b == 0xE0 ? 0xA0 : 0x80; // no overlong forms
            FHigh = b == 0xED ? 0x9F : 0xBF; // no surrogates
            Begin(2, b & 0x0F);
        } else if (InRange(b, 0xF0, 0xF4)) {
            FLow = b == 0xF0 ? 0x90 : 0x80;
            FHigh = b == 0xF4 ? 0x8F : 0xBF;
            Begin(3, b & 0x07);
        } else {
            FValid = false;
        }
    }

    void Begin(int need, char32_t bits) {
        FNeed = need;
        FCodePoint = bits;
    }

    void ReadContinuation(Byte b, std::size_t index) {
        FValid = InRange(b, FLow, FHigh);
        FLow = 0x80;
        FHigh = 0xBF;
        FCodePoint = (FCodePoint << 6) | (b & 0x3F);
        if (FValid && --FNeed == 0)
            FScore.Add(index - FStart == 1 ? TwoByteWeight(index) : UnicodeWeight(FCodePoint));
    }

    int TwoByteWeight(std::size_t end) const {
        const bool letterBefore = FStart > 0 && IsAsciiLetter(FBytes[FStart - 1]);
        const bool letterAfter = end + 1 < FLength && IsAsciiLetter(FBytes[end + 1]);
        return letterBefore || letterAfter ? kLatinLetter : kOtherTwoByte;
    }

    const Byte* FBytes;
    std::size_t FLength;
    bool FValid = true;
    int FNeed = 0;
    Byte FLow = 0x80;
    Byte FHigh = 0xBF;
    char32_t FCodePoint = 0;
    std::size_t FStart = 0;
    TScore FScore;
};

bool IsJISEscape(const Byte* p, std::size_t left) {
    if (left < 3 || p[0] != kEsc)
        return false;
    const Byte final = p[2] >= 'a' ? p[2] - 0x20 : p[2];
    return (p[1] == '$' && (final == 'B' || p[2] == '@')) ||
           (p[1] == '(' && (final == 'B' || final == 'J' || final == 'I'));
}

// Index of the first byte at or after i that is 8-bit or ESC, eight bytes at a time.
std::size_t SkipPlainAscii(const Byte* p, std::size_t i, std::size_t length) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
    constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
    constexpr std::uint64_t kEscapes = kOnes * kEsc;
    for (; i + 8 <= length; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, p + i, sizeof word);
        const std::uint64_t escapes = word ^ kEscapes; // a zero byte where ESC was
        if ((word | ((escapes - kOnes) & ~escapes)) & kHighBits)
            break;
    }
    while (i < length && p[i] < 0x80 && p[i] != kEsc)
        ++i;
    return i;
}

bool HasJISEscape(const Byte* p, std::size_t i, std::size_t length) {
    for (; i < length; ++i)
        if (IsJISEscape(p + i, length - i))
            return true;
    return false;
}

struct TCandidate {
    int CodePage = cpWestern;
    int Points = 0;
};

// Keeps the best reading; on a tie the earlier one offered stays.
void Offer(TCandidate& best, int codePage, const TScore& score, bool eligible) {
    if (eligible && (best.CodePage == cpWestern || score.Points > best.Points))
        best = {codePage, score.Points};
}

int DetectRuleBased(const Byte* p, std::size_t length) {
    std::size_t i = SkipPlainAscii(p, 0, length);
    if (i == length)
        return cpASCII;
    TUTF8Reader utf8(p, length);
    TShiftJISReader sjis;
    TEUCReader euc;
    bool eightBit = false;
    while (i < length) {
        if (IsJISEscape(p + i, length - i))
            return cpJIS;
        if (!utf8.Valid() && !sjis.Valid() && !euc.Valid())
            return HasJISEscape(p, i, length) ? cpJIS : cpWestern;
        if (p[i] < 0x80 && utf8.Idle() && sjis.Idle() && euc.Idle()) {
            // Past this byte, which may be an ESC that starts no JIS escape.
            i = SkipPlainAscii(p, i + 1, length);
            sjis.AfterAscii();
            euc.AfterAscii();
            continue;
        }
        eightBit = eightBit || p[i] >= 0x80;
        utf8.Feed(i);
        sjis.Feed(p[i]);
        euc.Feed(p[i]);
        ++i;
    }
    if (!eightBit)
        return cpASCII;
    utf8.Finish();
    sjis.Finish();
    euc.Finish();
    // UTF-8 is so strictly formed that it needs no Japanese look; ties go to UTF-8, then to EUC-JP,
    // because Shift_JIS text is almost never well-formed EUC-JP while EUC-JP often is Shift_JIS.
    TCandidate best;
    Offer(best, cpUTF8, utf8.Score(), utf8.Valid() && utf8.Score().Chars > 0);
    Offer(best, cpEUCJP, euc.Score(), euc.Valid() && euc.Score().LooksJapanese());
    Offer(best, cpShiftJIS, sjis.Score(), sjis.Valid() && sjis.Score().LooksJapanese());
    return best.CodePage;
}

} // namespace

int DetectCodePage(const char* bytes, std::size_t length) {
    const int codePage = DetectRuleBased(reinterpret_cast<const Byte*>(bytes), length);
    return codePage == cpWestern ? DetectFallbackCodePage(bytes, length) : codePage;
}

} // namespace ombrel
