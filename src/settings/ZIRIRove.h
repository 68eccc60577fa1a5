#pragma once
// The nick-collision policy stored per saved server; the session applies it when a nick is taken.
#include <cstdint>

namespace ombrel {

enum class TSameNameType : std::uint8_t {
    sntFirstConfirm = 0, // ask once which rule to use
    sntHandleDialog = 1, // ask for a new nick every time
    sntUnderBar = 2,     // add underscores
    sntNumber = 3,       // add a number
};

} // namespace ombrel
