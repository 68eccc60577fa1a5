// Capability negotiation as a server sees it: what is requested of an offer, when CAP END goes out, the
// SASL pause, later offers and withdrawals; and the parsers of capability lists and server-time stamps.
#include "irc/ZavAVECaps.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace ombrel {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST(CapListTest, EntriesWithValuesAndRemovals)
{
    // Runs of blanks separate entries, a leading minus marks a removal and is not part of the
    // name, and the lone = at the end has no name and yields no entry.
    const std::vector<TCapEntry> entries = ParseCapList("  sasl=PLAIN,EXTERNAL -away-notify  server-time = ");
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].Name, "sasl");
    EXPECT_EQ(entries[0].Value, "PLAIN,EXTERNAL");
    EXPECT_TRUE(entries[1].Removed);
    EXPECT_EQ(entries[1].Name, "away-notify");
    EXPECT_EQ(entries[2].Name, "server-time");
}

TEST(ServerTimeTest, StampsAndMalformedOnes)
{
    // The fraction is dropped, giving whole seconds since 1970.
    EXPECT_EQ(ParseServerTime("2026-12-25T05:00:00.123Z"), 1798174800);
    EXPECT_EQ(ParseServerTime("1970-01-01T00:00:00Z"), 0);
    // Failure is an empty optional rather than 0, because 0 is the valid stamp of the epoch. The
    // cases are an empty text, a blank for the T, month 13, a missing Z, a letter in the year and
    // hour 25.
    for (const char* bad : {"", "2026-12-25 05:00:00Z", "2026-13-25T05:00:00Z", "2026-12-25T05:00:00",
                            "x026-12-25T05:00:00Z", "2026-12-25T25:00:00.000Z"}) {
        EXPECT_FALSE(ParseServerTime(bad).has_value()) << bad;
    }
}

TEST(CapNegotiationTest, RequestsOnlyWhatIsHandledAcrossAMultiLineListing)
{
    TCapNegotiation caps;
    caps.Begin(false);
    EXPECT_TRUE(caps.Negotiating());
    // The * says that more of the listing follows, so the request waits for the last line and
    // covers both.
    EXPECT_THAT(caps.Receive("LS * :multi-prefix batch sasl=PLAIN"), IsEmpty());
    EXPECT_THAT(caps.Receive("LS :server-time echo-message chghost userhost-in-names"),
                ElementsAre("CAP REQ :multi-prefix server-time chghost userhost-in-names"));
    EXPECT_THAT(caps.Receive("ACK :multi-prefix server-time chghost userhost-in-names"), ElementsAre("CAP END"));
    EXPECT_FALSE(caps.Negotiating());
    EXPECT_TRUE(caps.Enabled("server-time"));
    EXPECT_FALSE(caps.Enabled("sasl"));
    EXPECT_FALSE(caps.Enabled("batch"));
}

TEST(CapNegotiationTest, NothingWantedOrARefusalEndsAtOnce)
{
    TCapNegotiation none;
    none.Begin(true);
    // A login is at hand, but sasl is not offered, so there is nothing to wait for.
    EXPECT_THAT(none.Receive("LS :batch echo-message"), ElementsAre("CAP END"));
    TCapNegotiation refused;
    refused.Begin(false);
    EXPECT_THAT(refused.Receive("LS :away-notify"), ElementsAre("CAP REQ :away-notify"));
    EXPECT_THAT(refused.Receive("NAK :away-notify"), ElementsAre("CAP END"));
    EXPECT_FALSE(refused.Enabled("away-notify"));
}

TEST(CapNegotiationTest, SaslHoldsTheEndUntilTheExchangeIsOver)
{
    TCapNegotiation caps;
    caps.Begin(true);
    // The request names sasl without its value and puts it last, although it was offered first;
    // the value is kept for SaslMechanisms().
    EXPECT_THAT(caps.Receive("LS :sasl=PLAIN,EXTERNAL server-time"), ElementsAre("CAP REQ :server-time sasl"));
    EXPECT_EQ(caps.SaslMechanisms(), "PLAIN,EXTERNAL");
    EXPECT_THAT(caps.Receive("ACK :server-time sasl"), IsEmpty());
    EXPECT_TRUE(caps.SaslPending());
    EXPECT_THAT(caps.SaslFinished(), ElementsAre("CAP END"));
    // CAP END may go out once, so a second call returns nothing.
    EXPECT_THAT(caps.SaslFinished(), IsEmpty());
    EXPECT_FALSE(caps.SaslPending());
}

TEST(CapNegotiationTest, WithoutALoginSaslIsNotRequested)
{
    TCapNegotiation caps;
    caps.Begin(false);
    EXPECT_THAT(caps.Receive("LS :sasl"), ElementsAre("CAP END"));
}

TEST(CapNegotiationTest, LaterOffersAreTakenUpAndWithdrawalsDropped)
{
    TCapNegotiation caps;
    caps.Begin(true);
    caps.Receive("LS :cap-notify");
    caps.Receive("ACK :cap-notify");
    // Even with a login, sasl offered after registration is not requested, and unknown is skipped.
    EXPECT_THAT(caps.Receive("NEW :away-notify sasl unknown"), ElementsAre("CAP REQ :away-notify"));
    // Negotiation is already over, so this acknowledgement must not produce another CAP END.
    EXPECT_THAT(caps.Receive("ACK :away-notify"), IsEmpty());
    EXPECT_TRUE(caps.Enabled("away-notify"));
    EXPECT_THAT(caps.Receive("DEL :away-notify"), IsEmpty());
    EXPECT_FALSE(caps.Enabled("away-notify"));
    // An acknowledged name with a minus switches the capability off, just as DEL does.
    EXPECT_THAT(caps.Receive("ACK :-cap-notify"), IsEmpty());
    EXPECT_FALSE(caps.Enabled("cap-notify"));
}

} // namespace
} // namespace ombrel
