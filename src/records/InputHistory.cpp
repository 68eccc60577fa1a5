/*
 * Keeps sent texts in a fixed array and walks them with one cursor, which rests at FCount while
 * nothing is being browsed.
 */
#include "records/InputHistory.h"

#include <algorithm>

namespace ombrel {

void TInputHistory::Add(const WideString& text)
{
    if (FCount == MaxEntries) {
        std::move(FEntries.begin() + 1, FEntries.end(), FEntries.begin());
        FEntries[MaxEntries - 1] = text;
    } else {
        FEntries[static_cast<std::size_t>(FCount++)] = text;
    }
    FCursor = FCount;
}

std::optional<WideString> TInputHistory::Older(const WideString& current)
{
    if (FCursor == FCount) {
        FUnsent = current;
        FCursor = FCount - 1;
    }
    if (FCursor < 0) {
        return std::nullopt;
    }
    return FEntries[static_cast<std::size_t>(FCursor--)];
}

std::optional<WideString> TInputHistory::Newer()
{
    // The cursor sits one below the entry shown: with 3 entries and entry 1 shown it is 0, so
    // adding 2 reaches entry 2.
    FCursor += 2;
    if (FCursor >= FCount) {
        FCursor = FCount;
        return FUnsent;
    }
    if (FCursor < 0) {
        return std::nullopt;
    }
    return FEntries[static_cast<std::size_t>(FCursor--)];
}

} // namespace ombrel
