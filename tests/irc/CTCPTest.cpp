// CTCP: queries answered privately in the sender's code page, ACTION, replies and DCC SEND offers.
#include "irc/ZavAVE.h"
#include "support/CaseName.h"
#include "support/EngineHarness.h"
#include "text/CodePages.h"

#include <chrono>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace ombrel {
namespace {

using ::testing::ElementsAre;
using ::testing::MatchesRegex;
using testing::TEngineHarness;

// Gives the engine fixed answers and one configured code page, JIS. USERINFO holds Japanese text,
// so the bytes of its answer reveal which code page was used.
class CTCPTest : public ::testing::Test {
protected:
    CTCPTest()
    {
        Engine().VersionInfo = u"OmbrelIRC ver.0.1";
        Engine().ClientInfo = u"VERSION CLIENTINFO USERINFO PING TIME DCC";
        Engine().UserInfo = u"本名";
    }

    TIRCSend& Engine() { return *Harness.Engine; }
    // Wraps the text in the \x01 marks of CTCP and delivers it as a private message from bob;
    // callers pass the bare query.
    void Query(const std::string& text) { Harness.Feed(":bob!b@h PRIVMSG me :\x01" + text + "\x01"); }

    TEngineHarness Harness{{cpJIS}};
};

// Query and Reply both leave out the \x01 marks, which the test adds.
struct TQueryCase {
    const char* Name;
    std::string Query;
    std::string Reply;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the
// type; failures then show the case name instead of a byte dump.
void PrintTo(const TQueryCase& c, std::ostream* os)
{
    *os << c.Name;
}

class CTCPQueryTest : public CTCPTest, public ::testing::WithParamInterface<TQueryCase> {};

TEST_P(CTCPQueryTest, IsAnsweredWithANotice)
{
    bool privMsg = false;
    // A query must be consumed by the CTCP handling and not also appear as ordinary chat, hence
    // the flag.
    Engine().OnPrivMsg = [&](TIRCSend*, TIRCUser*, TIRCChannel*, const WideString&) { privMsg = true; };
    Query(GetParam().Query);
    EXPECT_THAT(Harness.Sent(), ElementsAre("Notice bob :\x01" + GetParam().Reply + "\x01"));
    EXPECT_FALSE(privMsg);
}

// PING comes back in upper case, while version keeps the letter case it was asked in. Blanks
// around the command are trimmed, and FINGER is echoed without any data.
INSTANTIATE_TEST_SUITE_P(Queries, CTCPQueryTest,
                         ::testing::Values(TQueryCase{"Ping", "ping 1234", "PING 1234"},
                                           TQueryCase{"VersionInLowerCase", "version", "version OmbrelIRC ver.0.1"},
                                           TQueryCase{"VersionWithBlanks", "  VERSION  ", "VERSION OmbrelIRC ver.0.1"},
                                           TQueryCase{"ClientInfo", "CLIENTINFO",
                                                      "CLIENTINFO VERSION CLIENTINFO USERINFO PING TIME DCC"},
                                           TQueryCase{"UnknownQuery", "FINGER", "FINGER"}),
                         testing::TCaseName());

TEST_F(CTCPTest, AnswersGoInTheSendersCodePageEvenForChannelQueries)
{
    // An earlier message teaches the engine the sender's code page: bob writes UTF-8 although JIS
    // alone is configured, and carol writes JIS. The answer to bob's channel query goes to bob,
    // not to #c.
    Harness.Feed(":bob!b@h PRIVMSG #c :" + EncodeUTF8(u"やあ"));
    Harness.Feed(":bob!b@h PRIVMSG #c :\x01USERINFO\x01");
    Harness.Feed(":carol!c@h PRIVMSG #c :" + EncodeText(cpJIS, u"どうも"));
    Harness.Feed(":carol!c@h PRIVMSG me :\x01USERINFO\x01");
    EXPECT_THAT(Harness.Sent(), ElementsAre("Notice bob :\x01USERINFO " + EncodeUTF8(u"本名") + "\x01",
                                            "Notice carol :\x01USERINFO " + EncodeText(cpJIS, u"本名") + "\x01"));
}

TEST_F(CTCPTest, TimeIsLocalWithTheZoneOffset)
{
    Query("TIME");
    // Sent() hands over what went out since its last call, so the list is kept for both checks.
    std::vector<std::string> sent = Harness.Sent();
    ASSERT_EQ(sent.size(), 1u);
    // The tests run in Asia/Tokyo: nine hours ahead gives 900.
    EXPECT_THAT(sent[0], MatchesRegex("Notice bob :\x01TIME [A-Z][a-z][a-z] [A-Z][a-z][a-z] [0-9][0-9] "
                                      "[0-9][0-9]:[0-9][0-9]:[0-9][0-9] [0-9][0-9][0-9][0-9] 900\x01"));
}

TEST_F(CTCPTest, ServerQueriesAndUnknownCommandsGetNoAnswer)
{
    // A prefix without !user@host marks a server, and even a known query from it stays unanswered.
    Harness.Feed(":irc.test PRIVMSG me :\x01VERSION\x01");
    Query("UNKNOWN x");
    EXPECT_TRUE(Harness.Sent().empty());
}

TEST_F(CTCPTest, EchoedTextCannotSmuggleASecondCommand)
{
    // The answer echoes the query's text, so a line break in it could start a new command. The
    // line is cut at the break, which also removes the closing \x01; that is why the expected
    // lines end without it.
    Query("PING 1\nQUIT :owned");
    Query("PING 2\rJOIN #evil");
    EXPECT_THAT(Harness.Sent(), ElementsAre("Notice bob :\x01PING 1", "Notice bob :\x01PING 2"));
}

TEST_F(CTCPTest, ActionAndRepliesRaiseEvents)
{
    std::string action;
    Engine().OnAction = [&](TIRCSend*, TIRCUser* user, TIRCChannel* channel, const WideString& text) {
        // The channel pointer is null for a private action, and the handler relies on that to tell
        // the two apart.
        action = user->Nick() + (channel ? " in channel " : " privately ") + WideToUtf8(text);
    };
    Query("ACTION waves");
    EXPECT_EQ(action, "bob privately waves");

    std::vector<std::string> replies;
    Engine().OnCTCPReply = [&](TIRCSend*, TIRCUser*, const WideString& command, const WideString& params) {
        replies.push_back(WideToUtf8(command) + "|" + WideToUtf8(params));
    };
    Harness.Feed(":bob!b@h NOTICE me :\x01PING 1234\x01");
    // Joining first makes #c a known channel, so the reply sent to it is ignored for being a
    // channel reply and not for an unknown target.
    Harness.Feed(":me!u@h JOIN #c");
    Harness.Feed(":bob!b@h NOTICE #c :\x01PING 99\x01");
    EXPECT_THAT(replies, ElementsAre("PING|1234"));
}

// For a case with Raised false the handler never runs, so FileName, Address, Port and Size are not
// compared.
struct TOfferCase {
    const char* Name;
    std::string Offer;
    std::u16string FileName;
    bool Raised;
    std::string Address;
    std::uint16_t Port;
    std::int64_t Size;
};

void PrintTo(const TOfferCase& c, std::ostream* os)
{
    *os << c.Name;
}

class DCCOfferTest : public CTCPTest, public ::testing::WithParamInterface<TOfferCase> {};

TEST_P(DCCOfferTest, OffersAreParsedAndMalformedOnesDropped)
{
    bool raised = false;
    // These checks run only if the event is raised; the comparison of raised after the query
    // catches an offer that was wrongly dropped or accepted.
    Engine().OnDCCSend = [&](TIRCSend*, TIRCUser* user, const WideString& file, const WideString& address,
                             std::uint16_t port, std::int64_t size) {
        raised = true;
        EXPECT_EQ(user->Nick(), "bob");
        EXPECT_EQ(file, GetParam().FileName);
        EXPECT_EQ(WideToUtf8(address), GetParam().Address);
        EXPECT_EQ(port, GetParam().Port);
        EXPECT_EQ(size, GetParam().Size);
    };
    Query(GetParam().Offer);
    EXPECT_EQ(raised, GetParam().Raised);
}

// A numeric address is a 32-bit number with the first octet highest: 3232235777 is 0xC0A80101, or
// 192.168.1.1. 4294967296 is 2^32 and does not fit, so the offer is still raised with an empty
// address, and port 70000 wraps to 4464. 5368709120 bytes are 5 GiB, which needs the 64-bit size.
// Host names, a missing size and a port that is not a number drop the offer.
INSTANTIATE_TEST_SUITE_P(
    Offers, DCCOfferTest,
    ::testing::Values(
        TOfferCase{"Send", "DCC SEND file.zip 3232235777 5000 1024", u"file.zip", true, "192.168.1.1", 5000, 1024},
        TOfferCase{"SendFromAPrivateAddress", "DCC SEND name 3232235525 12321 1000", u"name", true, "192.168.0.5",
                   12321, 1000},
        TOfferCase{"SendWithOutOfRangeNumbers", "dcc send file.zip 4294967296 70000 7", u"file.zip", true, "",
                   70000 & 0xFFFF, 7},
        TOfferCase{"SendWithAQuotedName", "DCC SEND \"my file.zip\" 2130706433 5000 10", u"my file.zip", true,
                   "127.0.0.1", 5000, 10},
        TOfferCase{"SendOfMoreThanFourGibibytes", "DCC SEND big.iso 2130706433 5000 5368709120", u"big.iso", true,
                   "127.0.0.1", 5000, 5368709120},
        TOfferCase{"SendFromIPv6Loopback", "DCC SEND file.zip ::1 5000 1024", u"file.zip", true, "::1", 5000, 1024},
        TOfferCase{"SendFromIPv6", "DCC SEND file.zip fe80::1:2 5000 9", u"file.zip", true, "fe80::1:2", 5000, 9},
        TOfferCase{"SendWithAHostName", "DCC SEND file.zip host.example 5000 9", u"file.zip", false, "", 0, 0},
        TOfferCase{"SendWithoutSize", "DCC SEND file.zip 1 2", u"file.zip", false, "", 0, 0},
        TOfferCase{"SendWithBadPort", "DCC SEND file.zip 1 x 3", u"file.zip", false, "", 0, 0},
        TOfferCase{"Chat", "DCC CHAT chat 1 2 3", u"chat", false, "", 0, 0}),
    testing::TCaseName());

// A flood of queries: at most three answers per sender and twelve in all within ten seconds, one report
// per burst, and answers again once the window has passed.
TEST_F(CTCPTest, AnswersAreLimitedPerSenderAndOverall)
{
    auto now = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
    // The limiter reads now by reference, so the test moves through the window without sleeping.
    Engine().CTCPLimit.SetClock([&] { return now; });
    std::vector<WideString> reports;
    Engine().OnCTCPFlood = [&](TIRCSend*, const WideString& nick) { reports.push_back(nick); };
    // Every sender asks once before anyone asks again, so the shared allowance goes to different
    // senders first.
    const auto flood = [&](int senders, int each) {
        for (int i = 0; i < each; ++i) {
            for (int s = 0; s < senders; ++s) {
                Harness.Feed(":u" + std::to_string(s) + "!x@h PRIVMSG me :\x01PING " + std::to_string(i) + "\x01");
            }
        }
    };
    flood(1, 5);
    EXPECT_EQ(Harness.Sent().size(), 3u);
    EXPECT_THAT(reports, ElementsAre(u"u0"));
    now += std::chrono::seconds(3);
    flood(40, 2); // u0 is still spent; nine more answers fill the dozen (Sent() takes what went out since)
    EXPECT_EQ(Harness.Sent().size(), 9u);
    // Running into the overall limit belongs to the burst already reported for u0, so no second
    // report follows.
    EXPECT_EQ(reports.size(), 1u);
    // Ten seconds have now passed since the first flood, and an answer exactly that old no longer
    // counts. The nine from second 3 still do, leaving room for bob under twelve.
    now += std::chrono::seconds(7);
    Query("VERSION"); // bob: the first three answers have left the window
    EXPECT_EQ(Harness.Sent().size(), 1u);
    now += std::chrono::seconds(10);
    // At second 20 the window is empty again: u0 to u11 get the twelve answers, and u12 is the
    // first one refused and so the one reported.
    flood(20, 1);
    EXPECT_EQ(Harness.Sent().size(), 12u);
    EXPECT_THAT(reports, ElementsAre(u"u0", u"u12"));
}

TEST_F(CTCPTest, OutgoingQueriesOffersAndRequests)
{
    // The incoming message is what puts bob into the user list, so that FindItem returns him.
    Harness.Feed(":bob!b@h PRIVMSG me :hi");
    TIRCUser* bob = Engine().Users()->FindItem("bob");
    bob->CTCPQuery(u"VERSION", u"");
    bob->DCCSendOffer("file.txt", 6000, 42);
    bob->DCCSendOffer("my file.txt", 6000, 5368709120);
    Engine().CTCPRequest(u"stranger", u"PING", u"");
    // An offer to the engine's own nick sends nothing, so no line for it appears below.
    Engine().Users()->Add("me", "", u"")->DCCSendOffer("self.txt", 1, 1);
    // The address 167772162 is 0x0A000002, or 10.0.0.2. A name with a blank is quoted. CTCPRequest
    // leaves a blank after PING when there are no parameters, while CTCPQuery does not. The
    // literals are split after \x01 because C++ would take the D of DCC as another hex digit.
    EXPECT_THAT(Harness.Sent(), ElementsAre("Privmsg bob :\x01VERSION\x01",
                                            "Privmsg bob :\x01"
                                            "DCC SEND file.txt 167772162 6000 42\x01",
                                            "Privmsg bob :\x01"
                                            "DCC SEND \"my file.txt\" 167772162 6000 5368709120\x01",
                                            "Privmsg stranger :\x01PING \x01"));
}

} // namespace
} // namespace ombrel
