/*
 * Turns the end of a connection into a retry kind and computes how long the next try waits. The
 * disconnect code decides, and the reason text counts only for a server error or a kill.
 * NextDelayMs then needs just that kind and its own count of tries.
 */
#include "sessions/Reconnect.h"

#include "irc/ZavAVEConst.h"
#include "text/Strings.h"

#include <algorithm>
#include <array>

namespace ombrel {

namespace {

// Words of a server's ERROR that mean we are not welcome (ircd-irc2, ngircd, InspIRCd and the rest).
constexpr std::array<std::u16string_view, 5> BanWords = {u"k-line", u"g-line", u"z-line", u"banned", u"d-line"};

bool SaysBanned(std::u16string_view reason)
{
    WideString lower(reason);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c; });
    return std::any_of(BanWords.begin(), BanWords.end(),
                       [&](std::u16string_view word) { return lower.find(word) != WideString::npos; });
}

} // namespace

TReconnectKind ReconnectKindOf(int disconnectCode, std::u16string_view reason)
{
    switch (disconnectCode) {
    case dcNone:
    case dcQuitSent:
    case dcNickFailure:
    case dcLineFailed:
    case dcSaslFailed:
        return TReconnectKind::rkNever;
    case dcServerError:
    case dcKilled:
        return SaysBanned(reason) ? TReconnectKind::rkBanned : TReconnectKind::rkSoon;
    default:
        return TReconnectKind::rkSoon;
    }
}

int TReconnectBackoff::NextDelayMs(TReconnectKind kind, double jitter)
{
    int delay = LongestDelayMs;
    if (kind != TReconnectKind::rkBanned) {
        delay = FirstDelayMs;
        // With FTries at 0 the delay stays 5000, at 3 it is 40000, and at 6 the cap turns 320000
        // into 300000; the loop stops there, so a long outage cannot overflow the delay.
        for (int i = 0; i < FTries && delay < LongestDelayMs; ++i) {
            delay = std::min(delay * 2, LongestDelayMs);
        }
    }
    ++FTries;
    const double spread = 0.8 + 0.4 * std::clamp(jitter, 0.0, 1.0);
    return static_cast<int>(delay * spread);
}

} // namespace ombrel
