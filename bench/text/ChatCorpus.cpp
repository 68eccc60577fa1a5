/*
 * Turns dictionary words into pseudo-random chat lines and stores each as bytes tagged with its
 * kind, so that a detector can be scored against a known answer. ReadWords samples the dictionary
 * files into word lists filtered to characters the encodings share, TLineMaker draws from those
 * lists, and BuildChatCorpus encodes the results. The random choices all come from one seeded
 * generator, so the same seed, line count and dictionaries give the same corpus, and adding or
 * removing a single draw shifts the lines after it.
 */
#include "ChatCorpus.h"

#include "text/CodePages.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string_view>

namespace ombrel::bench {
namespace {

constexpr int kEUCJPTables = 20932; // plain EUC-JP, to read the dictionaries independently of 51932

std::string ReadFile(const std::string& path)
{
    // Binary mode hands the decoder the bytes exactly as stored.
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path + " (install mecab-ipadic and skkdic)");
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Keeps empty fields, so n separators give n + 1 fields: "a,,b" yields "a", "" and "b", and an
// empty line yields one empty field. The fixed column numbers in ReadMecab rely on this.
std::vector<std::u16string> SplitFields(const std::u16string& line, char16_t separator)
{
    std::vector<std::u16string> fields(1);
    for (char16_t c : line) {
        if (c == separator)
            fields.emplace_back();
        else
            fields.back().push_back(c);
    }
    return fields;
}

std::vector<std::u16string> ReadLines(const std::string& path)
{
    const std::u16string text = DecodePlatform(ReadFile(path), kEUCJPTables);
    std::vector<std::u16string> lines = SplitFields(text, u'\n');
    // A file that ends in a newline leaves one empty field after it, which is not a line.
    if (!lines.empty() && lines.back().empty())
        lines.pop_back();
    return lines;
}

// Characters every one of the four Japanese encodings carries the same way: JIS X 0208 without the
// vendor rows, checked through the Shift_JIS lead byte.
bool IsPortable(const std::u16string& word)
{
    if (word.empty())
        return false;
    for (char16_t c : word) {
        const std::string sjis = EncodeText(cpShiftJIS, std::u16string(1, c));
        // ASCII and half-width katakana take one byte in Shift_JIS, so a word with either is
        // rejected. This also drops SKK readings that end in a Latin letter.
        if (sjis.size() != 2)
            return false;
        const unsigned lead = static_cast<unsigned char>(sjis[0]);
        // Leads 0x81-0x84 hold symbols, kana, Greek and Cyrillic, the other two ranges kanji. The
        // gap at 0x87 keeps out the NEC row: ア is 0x83 0x41 and passes, ① is 0x87 0x40 and fails.
        if (!((lead >= 0x81 && lead <= 0x84) || (lead >= 0x88 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xEA)))
            return false;
        // The round trip rejects a character that was encoded as a mere look-alike or substitute.
        if (DecodeText(cpShiftJIS, sjis) != std::u16string(1, c))
            return false;
    }
    return true;
}

// Word lists by role, each holding only words that passed IsPortable. Katakana feeds the
// half-width insertions, Kana holds SKK readings and Kanji the first SKK candidate of an entry.
struct TWords {
    std::vector<std::u16string> Nouns, Verbs, Adjectives, Adverbs, Interjections, Particles, Katakana, Kana, Kanji;
};

void AddIfPortable(std::vector<std::u16string>& words, const std::u16string& word)
{
    if (IsPortable(word))
        words.push_back(word);
}

// The range runs past the letters to the middle dot and the long-vowel mark U+30FC. Words of one
// character are refused.
bool IsKatakanaWord(const std::u16string& word)
{
    for (char16_t c : word)
        if (!(c >= u'\u30A1' && c <= u'\u30FC'))
            return false;
    return word.size() >= 2;
}

// Every n-th entry keeps the corpus build quick while still spanning the whole dictionary.
void ReadMecab(TWords& words, const std::string& file, std::vector<std::u16string>& into, std::size_t step)
{
    const auto lines = ReadLines("/usr/share/mecab/dic/ipadic/" + file);
    for (std::size_t i = 0; i < lines.size(); i += step) {
        const auto fields = SplitFields(lines[i], u',');
        // Columns 0 and 9 are read below: the surface form and the name of the conjugation form.
        if (fields.size() < 10)
            continue;
        const std::u16string& surface = fields[0];
        const std::u16string& form = fields[9];
        // The word class is recognised by the address of the target list, so into must be a member
        // of this same words object for the conjugation rules to apply.
        if (&into == &words.Verbs || &into == &words.Adjectives) {
            if (form == u"基本形")
                AddIfPortable(into, surface);
            else if (form == u"連用形" && &into == &words.Verbs)
                AddIfPortable(into, surface + (i % 3 == 0 ? u"ます" : i % 3 == 1 ? u"ました" : u"たい"));
            continue;
        }
        AddIfPortable(into, surface);
        if (fields.size() > 11 && IsKatakanaWord(fields[11]) && i % 4 == 0)
            AddIfPortable(words.Katakana, fields[11]);
    }
}

// An entry reads "reading /candidate;note/candidate/". The reading goes to Kana and the first
// candidate, without its note, to Kanji; each is filtered on its own, so one may be kept without
// the other.
void ReadSkk(TWords& words, std::size_t step)
{
    const auto lines = ReadLines("/usr/share/skk/SKK-JISYO.L");
    for (std::size_t i = 0; i < lines.size(); i += step) {
        const std::u16string& line = lines[i];
        // Lines that start with a semicolon are comments in the SKK format.
        if (line.empty() || line[0] == u';')
            continue;
        const auto space = line.find(u' ');
        if (space == std::u16string::npos)
            continue;
        const std::u16string reading = line.substr(0, space);
        AddIfPortable(words.Kana, reading);
        const auto candidates = SplitFields(line.substr(space + 1), u'/');
        // The text after the space starts with a slash, so field 0 is empty and the first
        // candidate is field 1.
        if (candidates.size() > 1) {
            // Without a note, find returns npos and substr keeps the whole candidate.
            const std::u16string candidate = candidates[1].substr(0, candidates[1].find(u';'));
            AddIfPortable(words.Kanji, candidate);
        }
    }
}

// The steps thin out the large files, while those with step 1 are read in full. Changing a step
// changes the lists and so the corpus for a given seed.
TWords ReadWords()
{
    TWords words;
    ReadMecab(words, "Noun.csv", words.Nouns, 7);
    ReadMecab(words, "Noun.place.csv", words.Nouns, 29);
    ReadMecab(words, "Verb.csv", words.Verbs, 13);
    ReadMecab(words, "Adj.csv", words.Adjectives, 11);
    ReadMecab(words, "Adverb.csv", words.Adverbs, 1);
    ReadMecab(words, "Interjection.csv", words.Interjections, 1);
    ReadMecab(words, "Postp.csv", words.Particles, 1);
    ReadSkk(words, 3);
    return words;
}

const std::u16string kAccented = u"àáâäçèéêëìíîïñòóôöùúûüßÀÉÖÜ";
// kFullKana and kHalfKana run in parallel, as do kVoiced and kVoicedBase: the index found in one
// is used in the other, so edit them in pairs.
const std::u16string kFullKana = u"アイウエオカキクケコサシスセソタチツテトナニヌネノハヒフヘホマミムメモヤユ"
                                 u"ヨラリルレロワヲンァィゥェォャュョッー";
const std::u16string kHalfKana = u"ｱｲｳｴｵｶｷｸｹｺｻｼｽｾｿﾀﾁﾂﾃﾄﾅﾆﾇﾈﾉﾊﾋﾌﾍﾎﾏﾐﾑﾒﾓﾔﾕﾖﾗﾘﾙﾚﾛﾜｦﾝｧｨｩｪｫｬｭｮｯｰ";
const std::u16string kVoiced = u"ガギグゲゴザジズゼゾダヂヅデドバビブベボ";
const std::u16string kVoicedBase = u"カキクケコサシスセソタチツテトハヒフヘホ";
const std::u16string kSemiVoiced = u"パピプペポ";

// Full-width katakana to half-width, with voicing marks as separate characters; empty when a character
// has no half-width form.
std::u16string ToHalfWidth(const std::u16string& katakana)
{
    std::u16string out;
    for (char16_t c : katakana) {
        if (auto i = kFullKana.find(c); i != std::u16string::npos) {
            out.push_back(kHalfKana[i]);
        } else if (auto v = kVoiced.find(c); v != std::u16string::npos) {
            // Two lookups: ガ is at 0 in kVoiced, its base カ is at 5 in kFullKana, and kHalfKana[5]
            // is ｶ, which the mark then follows.
            out.push_back(kHalfKana[kFullKana.find(kVoicedBase[v])]);
            out.push_back(u'ﾞ');
        } else if (auto s = kSemiVoiced.find(c); s != std::u16string::npos) {
            out.push_back(kHalfKana[kFullKana.find(u"ハヒフヘホ"[s])]);
            out.push_back(u'ﾟ');
        } else {
            // One character without a half-width form, such as ヴ or the middle dot, discards the
            // whole word.
            return {};
        }
    }
    return out;
}

// Builds single lines from the word lists. It keeps a reference to the lists, which must outlive
// it, and each call advances the generator, so the order of calls is part of the result.
class TLineMaker {
public:
    TLineMaker(const TWords& words, std::uint32_t seed) : FWords(words), FRandom(seed) {}

    // A plain remainder gives the same values with every standard library, which
    // std::uniform_int_distribution does not promise.
    std::size_t Below(std::size_t n) { return n ? FRandom() % n : 0; }
    // Chance(40) holds for the draws 0 to 39 out of 0 to 99.
    bool Chance(int percent) { return static_cast<int>(Below(100)) < percent; }

    template <class T, std::size_t N> const T& Pick(const std::array<T, N>& items) { return items[Below(N)]; }
    const std::u16string& Pick(const std::vector<std::u16string>& items) { return items[Below(items.size())]; }

    // One chat line; halfWidth puts a katakana word in half-width form.
    std::u16string Japanese(bool halfWidth)
    {
        std::u16string line;
        if (Chance(15))
            line += Utf8ToWide(Pick(kNicks)) + u": ";
        if (Chance(40)) {
            line += ShortPhrase();
        } else {
            const int clauses = 1 + static_cast<int>(Below(3));
            for (int i = 0; i < clauses; ++i) {
                if (i > 0)
                    line += Chance(50) ? u"、" : u" ";
                line += Clause();
            }
        }
        // Done before the ASCII word, link and ending are added, so the katakana lands either at
        // the very front, ahead of a nick, or right after the phrase.
        if (halfWidth)
            InsertHalfWidth(line);
        if (Chance(12))
            line.append(u" ").append(Utf8ToWide(Pick(kAsciiWords)));
        if (Chance(6))
            line.append(u" https://example.jp/").append(Utf8ToWide(Pick(kAsciiWords)));
        line += Ending();
        return line;
    }

    std::string Ascii()
    {
        std::string line;
        // Four lines in ten have one or two words and the rest one to ten, which gives the
        // detector many very short inputs.
        const int words = 1 + static_cast<int>(Below(Chance(40) ? 2 : 10));
        for (int i = 0; i < words; ++i) {
            if (i > 0)
                line += ' ';
            line += Pick(kAsciiWords);
        }
        if (Chance(30))
            line += Pick(std::array<const char*, 5>{"!", "?", " :)", "...", " lol"});
        return line;
    }

    // Words of European languages, most with one accented letter, and ASCII words between them.
    std::string Latin1()
    {
        while (true) {
            // LatinWords can come out as pure ASCII, which would not be a Latin-1 sample, so such
            // lines are drawn again. Its characters all exist in ISO 8859-1 and take one byte
            // each.
            const std::string line = EncodePlatform(LatinWords(), 28591);
            if (HasEightBit(line))
                return line;
        }
    }

    std::u16string LatinWords()
    {
        std::u16string line;
        const int words = 1 + static_cast<int>(Below(Chance(40) ? 2 : 8));
        for (int i = 0; i < words; ++i) {
            if (i > 0)
                line += u' ';
            // Shares are 40 % real words, then half of the remaining 60 % each for made-up
            // accented words and ASCII words.
            line += Chance(40)   ? Utf8ToWide(Pick(kLatinWords))
                    : Chance(50) ? AccentedWord()
                                 : Utf8ToWide(Pick(kAsciiWords));
        }
        return line;
    }

    std::string RandomBytes()
    {
        while (true) {
            std::string line(1 + Below(Chance(50) ? 10 : 60), '\0');
            for (char& c : line) {
                // NUL, CR and LF are redrawn because they cannot occur inside a chat line.
                do
                    c = static_cast<char>(Below(256));
                while (c == '\0' || c == '\r' || c == '\n');
            }
            // Bytes that happen to be UTF-8, carry a JIS escape or are all ASCII are those, not negatives.
            if (HasEightBit(line) && !IsWellFormedUTF8(line) && line.find('\x1B') == std::string::npos)
                return line;
        }
    }

private:
    static constexpr std::array<const char*, 8> kNicks = {"taro",   "hanako", "ken_", "yuki",
                                                          "Mizuki", "nao`",   "sora", "bot"};
    static constexpr std::array<const char*, 24> kAsciiWords = {
        "OK", "lol", "PR",   "GitHub", "IRC",   "www",  "http", "server",  "test", "bug",   "fix", "merge",
        "3",  "10",  "2024", "the",    "build", "ping", "ok",   "release", "v1.2", "Linux", "w",   "ne"};
    static constexpr std::array<const char*, 16> kLatinWords = {"café", "naïve",  "über",   "señor",  "garçon", "déjà",
                                                                "vu",   "crème",  "brûlée", "façade", "Müller", "niño",
                                                                "São",  "Zürich", "été",    "très"};
    static constexpr std::array<const char*, 14> kEndings = {"",   "",   "",       "。", "！", "？",   "ね",
                                                             "よ", "ｗ", "ｗｗｗ", "〜", "…",  "(^^)", "!!"};

    std::u16string AccentedWord()
    {
        std::u16string word;
        const std::size_t length = 3 + Below(7);
        for (std::size_t i = 0; i < length; ++i)
            word.push_back(static_cast<char16_t>(u'a' + Below(26)));
        // The right side is evaluated first since C++17, so the letter is drawn before its
        // position.
        word[Below(length)] = kAccented[Below(kAccented.size())];
        return word;
    }

    std::u16string ShortPhrase()
    {
        switch (Below(6)) {
        case 0:
            return Pick(FWords.Interjections);
        case 1:
            return Pick(FWords.Nouns);
        case 2:
            return Pick(FWords.Adverbs);
        case 3:
            return Pick(FWords.Kana);
        case 4:
            return Pick(FWords.Kanji);
        default:
            return Pick(FWords.Verbs);
        }
    }

    std::u16string Clause()
    {
        std::u16string clause = Chance(70) ? Pick(FWords.Nouns) : Pick(FWords.Kanji);
        clause += Pick(FWords.Particles);
        if (Chance(30))
            clause += Pick(FWords.Adverbs);
        clause += Chance(65) ? Pick(FWords.Verbs) : Pick(FWords.Adjectives);
        return clause;
    }

    void InsertHalfWidth(std::u16string& line)
    {
        // Some words have no half-width form, so others are tried. After 20 failures the line
        // stays unchanged, which BuildChatCorpus detects with HasHalfWidth.
        for (int tries = 0; tries < 20; ++tries) {
            const std::u16string half = ToHalfWidth(Pick(FWords.Katakana));
            if (!half.empty()) {
                line.insert(Chance(50) ? 0 : line.size(), half);
                return;
            }
        }
    }

    std::u16string Ending() { return Utf8ToWide(Pick(kEndings)); }

    static bool HasEightBit(const std::string& bytes)
    {
        return std::any_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
    }
    static bool IsWellFormedUTF8(const std::string& bytes)
    {
        // Malformed input shows up either as U+FFFD in the decoded text or as different bytes
        // after encoding it again.
        const std::u16string text = Utf8ToWide(bytes);
        return WideToUtf8(text) == bytes && text.find(u'\uFFFD') == std::u16string::npos;
    }

    const TWords& FWords;
    std::mt19937 FRandom;
};

bool HasHalfWidth(const std::u16string& text)
{
    return std::any_of(text.begin(), text.end(), [](char16_t c) { return c >= u'\uFF61' && c <= u'\uFF9F'; });
}

// ISO-2022-JP with half-width katakana in ESC ( I runs instead of 8-bit bytes.
std::string JISWithKanaEscapes(const std::u16string& text)
{
    // Here cpJIS output carries half-width katakana as bytes 0xA1-0xDF. Escapes are written only
    // where a run starts or ends, and the bytes lose their top bit: ｱ, 0xB1, becomes ESC ( I,
    // 0x31, ESC ( B.
    const std::string jis = EncodeText(cpJIS, text);
    std::string out;
    bool kana = false;
    for (char c : jis) {
        const auto b = static_cast<unsigned char>(c);
        const bool half = b >= 0xA1 && b <= 0xDF;
        if (half != kana)
            out += half ? "\x1B(I" : "\x1B(B";
        kana = half;
        out.push_back(half ? static_cast<char>(b & 0x7F) : c);
    }
    // A run that reaches the end of the line still has to switch back to ASCII.
    if (kana)
        out += "\x1B(B";
    return out;
}

} // namespace

std::vector<TCorpusLine> BuildChatCorpus(std::size_t japaneseLines, std::uint32_t seed)
{
    // The dictionaries are read on the first call only; if that throws, the next call tries again.
    static const TWords words = ReadWords();
    TLineMaker maker(words, seed);
    std::vector<TCorpusLine> corpus;
    // Twenty Japanese lines give 80 plain entries, up to 16 with half-width katakana, 10 ASCII, 5
    // Latin-1 and 5 random ones, 116 at most.
    for (std::size_t i = 0; i < japaneseLines; ++i) {
        const std::u16string plain = maker.Japanese(false);
        corpus.push_back({TLineKind::ShiftJIS, EncodeText(cpShiftJIS, plain)});
        corpus.push_back({TLineKind::EUCJP, EncodeText(cpEUCJP, plain)});
        corpus.push_back({TLineKind::JIS, EncodeText(cpJIS, plain)});
        corpus.push_back({TLineKind::UTF8, EncodeUTF8(plain)});
        // Every fifth line again with half-width katakana, in the encodings that carry them.
        if (i % 5 == 0) {
            const std::u16string half = maker.Japanese(true);
            // This is a newly drawn line, and it is left out if no katakana could be inserted,
            // since it would be mislabelled as JISKana.
            if (HasHalfWidth(half)) {
                corpus.push_back({TLineKind::ShiftJIS, EncodeText(cpShiftJIS, half)});
                corpus.push_back({TLineKind::EUCJP, EncodeText(cpEUCJP, half)});
                corpus.push_back({TLineKind::JISKana, JISWithKanaEscapes(half)});
                corpus.push_back({TLineKind::UTF8, EncodeUTF8(half)});
            }
        }
        if (i % 2 == 0)
            corpus.push_back({TLineKind::Ascii, maker.Ascii()});
        if (i % 4 == 0)
            corpus.push_back({TLineKind::Latin1, maker.Latin1()});
        if (i % 4 == 2)
            corpus.push_back({TLineKind::Random, maker.RandomBytes()});
    }
    return corpus;
}

const char* KindName(TLineKind kind)
{
    switch (kind) {
    case TLineKind::ShiftJIS:
        return "Shift_JIS (932)";
    case TLineKind::EUCJP:
        return "EUC-JP (51932)";
    case TLineKind::JIS:
        return "ISO-2022-JP (50220)";
    case TLineKind::JISKana:
        return "ISO-2022-JP + ESC ( I";
    case TLineKind::UTF8:
        return "UTF-8 (65001)";
    case TLineKind::Ascii:
        return "ASCII (20127)";
    case TLineKind::Latin1:
        return "Latin-1 (negative)";
    case TLineKind::Random:
        return "random bytes (negative)";
    }
    return "?";
}

int ExpectedCodePage(TLineKind kind)
{
    switch (kind) {
    case TLineKind::ShiftJIS:
        return cpShiftJIS;
    case TLineKind::EUCJP:
        return cpEUCJP;
    case TLineKind::JIS:
    case TLineKind::JISKana:
        return cpJIS;
    case TLineKind::UTF8:
        return cpUTF8;
    case TLineKind::Ascii:
        return cpASCII;
    case TLineKind::Latin1:
    case TLineKind::Random:
        return 0;
    }
    // Reached only for a value outside the enumerators, which then counts as a negative.
    return 0;
}

} // namespace ombrel::bench
