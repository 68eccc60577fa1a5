#pragma once
// Long messages in several lines: a server refuses (and some drop the link for) a line longer than 512
// bytes, counted with the prefix it puts before the line when it relays it.
#include "text/Strings.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace ombrel {

constexpr std::size_t MaxIRCLine = 512;               // with CR LF, as relayed
constexpr std::size_t UnknownRelayPrefixLength = 100; // room for ":nick!user@host " while ours is unknown

// The bytes a text goes out as in a code page, as SendText encodes it.
std::string WireBytes(std::u16string_view text, int codePage);

// Bytes left for the text of a message whose line without the text is Head + Tail, relayed with a prefix
// of PrefixLength bytes; 0 when nothing is left.
std::size_t MessageRoom(std::u16string_view head, std::u16string_view tail, int codePage, std::size_t prefixLength);

// Text in pieces whose bytes in the code page each fit Room: cut between characters (in JIS each piece is
// encoded on its own, so it opens and closes its own escapes), preferably after an ideographic full stop
// or at a space near the end (the space itself is dropped). A character that alone exceeds Room goes
// in a piece of its own. Empty text gives no piece.
std::vector<WideString> SplitToFit(std::u16string_view text, int codePage, std::size_t room);

} // namespace ombrel
