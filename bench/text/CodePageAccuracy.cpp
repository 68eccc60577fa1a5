// Prints how often our detector and uchardet name the right code page on the chat corpus, per encoding
// and line length.
#include "ChatCorpus.h"
#include "UchardetBaseline.h"
#include "text/CodePages.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <utility>

namespace {

using namespace ombrel;
using namespace ombrel::bench;

bool IsJapaneseOrUTF8(int codePage)
{
    return codePage == cpShiftJIS || codePage == cpEUCJP || codePage == cpJIS || codePage == cpUTF8;
}

// A line with a known encoding needs an exact match. For a negative, where 0 is expected, any
// answer passes except the Japanese code pages, UTF-8 and ASCII, so both 0 and 28591 are right.
bool IsRight(TLineKind kind, int detected)
{
    const int expected = ExpectedCodePage(kind);
    return expected ? detected == expected : !IsJapaneseOrUTF8(detected) && detected != cpASCII;
}

struct TTally {
    int Lines = 0;
    int OursRight = 0;
    int TheirsRight = 0;
    int OursUTF8OrJIS = 0; // named 65001 or 50220 although the line is not
    int TheirsUTF8OrJIS = 0;
};

// Negatives expect 0, so either answer counts against them. A UTF-8 line named as JIS counts too,
// and the reverse.
bool WronglyUTF8OrJIS(TLineKind kind, int detected)
{
    const int expected = ExpectedCodePage(kind);
    return (detected == cpUTF8 && expected != cpUTF8) || (detected == cpJIS && expected != cpJIS);
}

double Percent(int part, int whole)
{
    // An empty tally gives 0 instead of a division by zero.
    return whole ? 100.0 * part / whole : 0.0;
}

} // namespace

int main(int argc, char** argv)
{
    // The first argument counts Japanese source lines, not corpus entries, of which there are
    // several times more. Text that is not a number gives 0 and a table without rows. A second
    // argument, whatever its value, lists our misses.
    const std::size_t lines = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 20000;
    const bool showMisses = argc > 2;
    const auto corpus = BuildChatCorpus(lines);
    TUchardet uchardet;
    std::map<std::pair<TLineKind, bool>, TTally> tallies;
    for (const auto& line : corpus) {
        // The length is in encoded bytes, so one text can fall in different rows: four kanji take
        // 8 bytes in Shift_JIS but 12 in UTF-8.
        const bool longLine = line.Bytes.size() > 10;
        const int ours = DetectCodePage(line.Bytes);
        const int theirs = uchardet.Detect(line.Bytes);
        // The first use of a key creates a zeroed tally. The map's order puts the rows in enum
        // order, short lines before long ones.
        TTally& tally = tallies[{line.Kind, longLine}];
        ++tally.Lines;
        tally.OursRight += IsRight(line.Kind, ours);
        tally.TheirsRight += IsRight(line.Kind, theirs);
        tally.OursUTF8OrJIS += WronglyUTF8OrJIS(line.Kind, ours);
        tally.TheirsUTF8OrJIS += WronglyUTF8OrJIS(line.Kind, theirs);
        if (showMisses && !IsRight(line.Kind, ours)) {
            std::printf("miss %-24s ours %5d:", KindName(line.Kind), ours);
            for (char c : line.Bytes)
                std::printf(" %02X", static_cast<unsigned char>(c));
            // Shown as decoded with the true code page; negatives have none and are read as
            // Latin-1, which gives every byte a character.
            std::printf("  %s\n",
                        WideToUtf8(DecodePlatform(line.Bytes,
                                                  ExpectedCodePage(line.Kind) ? ExpectedCodePage(line.Kind) : 28591))
                            .c_str());
        }
    }
    std::printf("| encoding | length | lines | ours correct | uchardet correct | ours wrongly 65001/50220 | "
                "uchardet wrongly 65001/50220 |\n");
    std::printf("|---|---|---:|---:|---:|---:|---:|\n");
    for (const auto& [key, tally] : tallies) {
        std::printf("| %s | %s | %d | %.2f %% | %.2f %% | %d | %d |\n", KindName(key.first),
                    key.second ? "11+ bytes" : "1-10 bytes", tally.Lines, Percent(tally.OursRight, tally.Lines),
                    Percent(tally.TheirsRight, tally.Lines), tally.OursUTF8OrJIS, tally.TheirsUTF8OrJIS);
    }
    return 0;
}
