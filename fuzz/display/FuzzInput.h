#pragma once
// Fuzz bytes read as UTF-16 code units (two bytes each, low byte first), so that control codes, lone
// surrogates and every other unit are reachable.
#include <cstddef>
#include <cstdint>
#include <string>

namespace ombrel {

inline std::u16string UnitsOf(const std::uint8_t* data, std::size_t size)
{
    std::u16string units;
    for (std::size_t i = 0; i + 1 < size; i += 2)
        units += static_cast<char16_t>(data[i] | (data[i + 1] << 8));
    return units;
}

} // namespace ombrel
