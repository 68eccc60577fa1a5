// Which ends of a link are retried by themselves, and the growing, spread delays of the tries.
#include "sessions/Reconnect.h"

#include "irc/ZavAVEConst.h"

#include <gtest/gtest.h>
#include <vector>

namespace ombrel {
namespace {

// One end of a link and the verdict wanted for it: Code and Reason go into ReconnectKindOf, and
// Kind is compared with what comes out.
struct TKindCase {
    int Code;
    const char16_t* Reason;
    TReconnectKind Kind;
};

TEST(ReconnectTest, EndsAreRetriedSoonLateOrNever)
{
    // The code alone does not settle the verdict. dcServerError and dcKilled both occur as rkSoon
    // and as rkBanned, and only the reason text, such as a ping timeout against a K-line, tells
    // them apart.
    const std::vector<TKindCase> cases = {
        {dcQuitSent, u"", TReconnectKind::rkNever},
        {dcNickFailure, u"NickName Failure(432)", TReconnectKind::rkNever},
        {dcLineFailed, u"", TReconnectKind::rkNever},
        {dcSaslFailed, u"SASL authentication failed", TReconnectKind::rkNever}, // the same refusal again
        {dcConnectFailed, u"Connection refused", TReconnectKind::rkSoon},
        {10054, u"Connection reset by peer", TReconnectKind::rkSoon},
        {10060, u"Connection timed out", TReconnectKind::rkSoon}, // the registration watchdog
        {dcServerError, u"Closing Link: me[127.0.0.1] (Ping timeout)", TReconnectKind::rkSoon},
        {dcKilled, u"oper (go away)", TReconnectKind::rkSoon},
        {dcServerError, u"Closing Link: me[127.0.0.1] (K-Lined: spam)", TReconnectKind::rkBanned},
        {dcServerError, u"Closing link: (You are banned from this server)", TReconnectKind::rkBanned},
        {dcKilled, u"G-lined", TReconnectKind::rkBanned},
        {dcServerError, u"Z-Lined", TReconnectKind::rkBanned},
    };
    for (const TKindCase& c : cases) {
        EXPECT_EQ(ReconnectKindOf(c.Code, c.Reason), c.Kind) << c.Code;
    }
}

TEST(ReconnectTest, DelaysDoubleToFiveMinutesAndStartOverOnceBack)
{
    TReconnectBackoff backoff;
    std::vector<int> delays;
    // A jitter of 0.5 is the middle of the spread and leaves the delay as it is. Six doublings
    // from 5000 would give 320000 on the seventh try, so the limit of 300000 takes over there and
    // holds.
    for (int i = 0; i < 9; ++i) {
        delays.push_back(backoff.NextDelayMs(TReconnectKind::rkSoon, 0.5));
    }
    EXPECT_EQ(delays, (std::vector<int>{5000, 10000, 20000, 40000, 80000, 160000, 300000, 300000, 300000}));
    // Tries at the limit are counted as well, although their delay no longer grows.
    EXPECT_EQ(backoff.Tries(), 9);
    backoff.Reset();
    EXPECT_EQ(backoff.NextDelayMs(TReconnectKind::rkSoon, 0.5), 5000);
}

TEST(ReconnectTest, JitterSpreadsEachDelayByAFifth)
{
    // Two objects are used because each call moves a backoff on to its next, longer delay; both
    // values here have to be first delays.
    TReconnectBackoff early;
    TReconnectBackoff late;
    EXPECT_EQ(early.NextDelayMs(TReconnectKind::rkSoon, 0.0), 4000);
    // The top of the spread is 5000 plus a fifth, 6000. A jitter just under 1 gives a little less
    // than that, and the fraction is cut off rather than rounded, hence 5999.
    EXPECT_EQ(late.NextDelayMs(TReconnectKind::rkSoon, 0.999999), 5999);
}

TEST(ReconnectTest, ABanWaitsTheLongestFromTheFirstTry)
{
    TReconnectBackoff backoff;
    // The first try already gets the limit that rkSoon reaches only at its seventh, and the second
    // call shows that it does not double from there.
    EXPECT_EQ(backoff.NextDelayMs(TReconnectKind::rkBanned, 0.5), 300000);
    EXPECT_EQ(backoff.NextDelayMs(TReconnectKind::rkBanned, 0.5), 300000);
}

} // namespace
} // namespace ombrel
