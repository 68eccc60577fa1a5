#pragma once
// A reproducible corpus of short chat lines for measuring code-page detection: Japanese lines built from
// the Debian dictionaries (mecab-ipadic, skkdic) in every wire encoding, plus ASCII, Latin-1 and random
// bytes that must not be taken for Japanese text.
#include <cstdint>
#include <string>
#include <vector>

namespace ombrel::bench {

enum class TLineKind { ShiftJIS, EUCJP, JIS, JISKana, UTF8, Ascii, Latin1, Random };

struct TCorpusLine {
    TLineKind Kind;
    std::string Bytes;
};

constexpr std::uint32_t kCorpusSeed = 20240601;

// Throws std::runtime_error when the dictionaries are missing.
std::vector<TCorpusLine> BuildChatCorpus(std::size_t japaneseLines, std::uint32_t seed = kCorpusSeed);

const char* KindName(TLineKind kind);
// The code page a correct detector names for a line of this kind, or 0 for the negatives, which must not
// be named as any Japanese code page or UTF-8.
int ExpectedCodePage(TLineKind kind);

} // namespace ombrel::bench
