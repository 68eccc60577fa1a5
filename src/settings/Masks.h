#pragma once
// Wildcard masks on whole Shift_JIS strings, as the automatic-operator lists use them on
// nickname!username@host addresses. "*" matches any run (also an empty one); "?" matches one character,
// except that a "?" right after a "*" adds nothing; "[...]" matches one character of a set, with "a-z"
// ranges and a leading "!" negating it; anything else matches itself. ASCII letters compare ignoring
// case, and a two-byte Shift_JIS character is one character.
#include "text/Strings.h"

#include <cstdint>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

namespace ombrel {

// An invalid mask: "%1:d 番目の文字（'%0:s'）は正しくないマスク文字です" with the position (from 1, in
// characters) and the mask.
class EMaskException : public std::runtime_error {
public:
    EMaskException(std::string_view mask, int position);
    int Position() const { return FPosition; }

private:
    int FPosition;
};

class TMask {
public:
    // More than 30 "*", a "-" at the start of a set, an empty set or a "[" without its "]" raise
    // EMaskException.
    explicit TMask(std::string_view mask);
    bool Matches(std::string_view text) const;

private:
    enum class TKind { Literal, Any, Set, Star };
    struct TToken {
        TKind Kind = TKind::Literal;
        std::uint16_t Code = 0;
        bool Negate = false;
        std::vector<std::pair<std::uint16_t, std::uint16_t>> Ranges;
        static TToken Of(TKind kind, std::uint16_t code = 0)
        {
            TToken token;
            token.Kind = kind;
            token.Code = code;
            return token;
        }
        bool Accepts(std::uint16_t c) const;
    };

    std::vector<TToken> FTokens;
};

// Raises EMaskException for an invalid mask.
bool MatchesMask(std::string_view text, std::string_view mask);
// True when a valid mask of the list matches; invalid masks match nothing.
bool MatchesAnyMask(std::string_view text, const std::vector<AnsiString>& masks);

// Shift_JIS strings equal when ASCII letters are compared ignoring case; two-byte characters compare
// exactly, so a trail byte is never folded.
bool SameAsciiText(std::string_view a, std::string_view b);

} // namespace ombrel
