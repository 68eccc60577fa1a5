// Arbitrary bytes as a mask and a text (split at the first zero byte). Building the mask either works or
// raises EMaskException, matching never fails, and a mask without wildcards matches its own text.
#include "settings/Masks.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto split = std::min(input.find('\0'), input.size());
    const std::string_view mask = input.substr(0, split);
    const std::string_view text = input.substr(std::min(split + 1, input.size()));
    try {
        const ombrel::TMask matcher(mask);
        matcher.Matches(text);
        const bool plain = mask.find_first_of("*?[") == std::string_view::npos;
        if (plain && !matcher.Matches(mask))
            std::abort();
    } catch (const ombrel::EMaskException&) {
    }
    if (!ombrel::SameAsciiText(text, text))
        std::abort();
    return 0;
}
