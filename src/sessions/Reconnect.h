#pragma once
// Coming back by itself after a link dropped that the user did not end: which ends are worth another try,
// and how long each try waits.
#include <string_view>

namespace ombrel {

enum class TReconnectKind {
    rkNever,  // the user's own QUIT, or an end that would only repeat itself (a refused nickname or login)
    rkSoon,   // a lost link, a server that went away, a kill
    rkBanned, // the server refused us (k-line and the like): no quick retry
};

// From the engine's DisconnectCode and DisconnectReason.
TReconnectKind ReconnectKindOf(int disconnectCode, std::u16string_view reason);

// The delays of successive tries: 5 s doubling to 5 min, each moved by up to a fifth either way so that
// the clients a server dropped all at once do not come back in the same second. After a ban every try
// waits the longest delay.
class TReconnectBackoff {
public:
    static constexpr int FirstDelayMs = 5000;
    static constexpr int LongestDelayMs = 300000;

    // The delay of the next try; Jitter in [0, 1) places it in its spread (0.5: the plain delay).
    int NextDelayMs(TReconnectKind kind, double jitter);
    // Tries made since the last Reset.
    int Tries() const { return FTries; }
    // The link is back: the next drop starts again with the first delay.
    void Reset() { FTries = 0; }

private:
    int FTries = 0;
};

} // namespace ombrel
