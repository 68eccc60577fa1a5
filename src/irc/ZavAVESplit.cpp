#include "irc/ZavAVESplit.h"

#include "text/CodePages.h"

#include <algorithm>

namespace ombrel {
namespace {

bool IsTrailSurrogate(char16_t c)
{
    return c >= 0xDC00 && c <= 0xDFFF;
}

// The code-unit positions where a character ends, in order; the last is the size of the text.
std::vector<std::size_t> CharacterEnds(std::u16string_view text)
{
    std::vector<std::size_t> ends;
    for (std::size_t i = 1; i <= text.size(); ++i)
        if (i == text.size() || !IsTrailSurrogate(text[i]))
            ends.push_back(i);
    return ends;
}

// The longest run of whole characters from the start whose bytes fit Room; at least one character.
std::size_t FittingLength(std::u16string_view text, int codePage, std::size_t room)
{
    // Every code unit takes at least one byte, so nothing past Room + 2 of them needs measuring (two, so
    // that the first character is whole even when Room is 0): a long paste costs per piece, not per piece
    // times its length.
    text = text.substr(0, std::min(text.size(), room + 2));
    if (WireBytes(text, codePage).size() <= room)
        return text.size();
    const std::vector<std::size_t> ends = CharacterEnds(text);
    // The encoded size grows with every character added, so the last fitting end is found by bisection.
    std::size_t low = 0;
    std::size_t high = ends.size() - 1; // ends[high] does not fit
    while (low + 1 < high) {
        const std::size_t middle = (low + high) / 2;
        if (WireBytes(text.substr(0, ends[middle]), codePage).size() <= room)
            low = middle;
        else
            high = middle;
    }
    return WireBytes(text.substr(0, ends[low]), codePage).size() <= room ? ends[low] : ends[0];
}

struct TCut {
    std::size_t PieceEnd;
    std::size_t NextStart;
};

// Where a piece that may hold Length code units ends: after the last ideographic full stop or before the
// last space within its final quarter, otherwise at Length.
TCut CutAt(std::u16string_view text, std::size_t length)
{
    const std::size_t nearEnd = length - length / 4;
    for (std::size_t i = length; i > nearEnd && i > 1; --i) {
        if (text[i - 1] == u'\u3002')
            return {i, i};
        if (text[i - 1] == u' ')
            return {i - 1, i};
    }
    return {length, length};
}

} // namespace

std::string WireBytes(std::u16string_view text, int codePage)
{
    return codePage == cpUTF8 ? EncodeUTF8(text) : EncodeText(codePage, text);
}

std::size_t MessageRoom(std::u16string_view head, std::u16string_view tail, int codePage, std::size_t prefixLength)
{
    const std::size_t used = prefixLength + WireBytes(head, codePage).size() + WireBytes(tail, codePage).size() + 2;
    return used < MaxIRCLine ? MaxIRCLine - used : 0;
}

std::vector<WideString> SplitToFit(std::u16string_view text, int codePage, std::size_t room)
{
    std::vector<WideString> pieces;
    while (!text.empty()) {
        const std::size_t length = FittingLength(text, codePage, room);
        const TCut cut = length < text.size() ? CutAt(text, length) : TCut{length, length};
        pieces.emplace_back(text.substr(0, cut.PieceEnd));
        text.remove_prefix(cut.NextStart);
    }
    return pieces;
}

} // namespace ombrel
