#pragma once
// The sent texts the input boxes browse with the arrow keys: the last eleven, oldest first, and the text
// that was in the box when browsing began.
#include "text/Strings.h"

#include <array>
#include <optional>

namespace ombrel {

class TInputHistory {
public:
    static constexpr int MaxEntries = 11;

    void Add(const WideString& text);
    // The text the box shows next, or nothing when it stays as it is. Current is the box's text.
    std::optional<WideString> Older(const WideString& current);
    std::optional<WideString> Newer();

    int Count() const { return FCount; }
    int Cursor() const { return FCursor; }

private:
    std::array<WideString, MaxEntries> FEntries;
    WideString FUnsent;
    int FCursor = 0;
    int FCount = 0;
};

} // namespace ombrel
