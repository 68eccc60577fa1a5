// The pace of outgoing lines, on a scripted clock: a burst, then one line per interval, longer for a long
// line; PONG and QUIT before the waiting lines; what is dropped when the link ends.
#include "irc/ZavAVESendQueue.h"
#include "support/FakeTransport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace ombrel {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using testing::TFakeLink;
using testing::TFakeTransport;

class SendQueueTest : public ::testing::Test {
protected:
    SendQueueTest() { Queue.SetPace({5, 2200ms}); }

    void PushNumbered(int from, int to)
    {
        for (int number = from; number < to; ++number) {
            Queue.Push(Line(number));
        }
    }

    static std::string Line(int number) { return "PRIVMSG #c :" + std::to_string(number) + "\r\n"; }
    static std::string Sent(int number) { return "PRIVMSG #c :" + std::to_string(number); }

    // Moves the clock on and lets the queue write what is due, as the receive thread does.
    std::vector<std::string> After(std::chrono::milliseconds step)
    {
        Now += step;
        Queue.Flush();
        return Link->TakeLines();
    }

    std::shared_ptr<TFakeLink> Link = std::make_shared<TFakeLink>();
    TFakeTransport Transport{Link};
    TSteadyClock::time_point Now{};
    TIRCSendQueue Queue{Transport, [this] { return Now; }};
};

TEST_F(SendQueueTest, BurstThenOneLinePerInterval)
{
    PushNumbered(0, 8);
    EXPECT_THAT(Link->TakeLines(), ElementsAre(Sent(0), Sent(1), Sent(2), Sent(3), Sent(4)));
    // Waiting for its turn, the queue asks for no room on the link and wakes the thread when it comes.
    EXPECT_FALSE(Queue.WantsRoom());
    EXPECT_EQ(Queue.WaitMs(60000, 60000), 2200);
    EXPECT_TRUE(After(2199ms).empty());
    EXPECT_THAT(After(1ms), ElementsAre(Sent(5)));
    EXPECT_THAT(After(2200ms), ElementsAre(Sent(6)));
    EXPECT_THAT(After(2200ms), ElementsAre(Sent(7)));
    EXPECT_FALSE(Queue.Pending());
    EXPECT_EQ(Queue.WaitMs(60000, 60000), 60000);
}

// irc2 reads a 400-byte line in about 5 s and drops a client once about 6 KB wait unread: a paste of long
// lines at one per 2.2 s fell that far behind within a minute.
TEST_F(SendQueueTest, ALongLineTakesALongerTurn)
{
    Queue.SetPace({1, 2200ms});
    Queue.Push("PRIVMSG #c :" + std::string(386, 'x') + "\r\n"); // 400 bytes on the wire
    PushNumbered(0, 1);
    EXPECT_EQ(Link->TakeLines().size(), 1u);
    EXPECT_TRUE(After(5999ms).empty());
    EXPECT_THAT(After(1ms), ElementsAre(Sent(0)));
}

TEST(SendPaceTest, TheTurnGrowsWithTheLineFasterThanIrc2ReadsIt)
{
    const TSendPace pace{5, 2200ms};
    // irc2 took 2.0 s for 100 bytes, 3.0 for 200, 5.0 for 400, 6.0 for 440 and 6.9 for 510.
    const std::pair<std::size_t, std::chrono::microseconds> cases[] = {
        {2, 2200ms}, {96, 2200ms}, {97, 2212500us}, {200, 3500ms}, {400, 6000ms}, {440, 6500ms}, {512, 7400ms}};
    for (const auto& [bytes, turn] : cases) {
        EXPECT_EQ(pace.TurnOf(bytes), turn) << bytes;
    }
    EXPECT_EQ((TSendPace{5, 0ms}.TurnOf(512)), 0ms);
}

TEST_F(SendQueueTest, AQuietLinkEarnsItsBurstBack)
{
    PushNumbered(0, 5);
    Link->TakeLines();
    // One interval back buys one line, five intervals the whole burst.
    Now += 2200ms;
    PushNumbered(5, 7);
    EXPECT_THAT(Link->TakeLines(), ElementsAre(Sent(5)));
    EXPECT_THAT(After(2200ms), ElementsAre(Sent(6)));
    Now += 5 * 2200ms;
    PushNumbered(7, 13);
    EXPECT_THAT(Link->TakeLines(), ElementsAre(Sent(7), Sent(8), Sent(9), Sent(10), Sent(11)));
}

TEST_F(SendQueueTest, PongAndQuitGoBeforeTheWaitingLines)
{
    PushNumbered(0, 8);
    Link->TakeLines();
    Queue.Push("PONG :irc.example\r\n");
    Queue.Push("quit :bye\r\n");
    EXPECT_THAT(Link->TakeLines(), ElementsAre("PONG :irc.example", "quit :bye"));
    // They used turns as well: the server counts them like any line.
    EXPECT_TRUE(After(4400ms).empty());
    EXPECT_THAT(After(2200ms), ElementsAre(Sent(5)));
}

TEST_F(SendQueueTest, TheLoginNeedsNoTurn)
{
    PushNumbered(0, 5);
    Link->TakeLines();
    for (const char* line : {"CAP REQ :sasl", "AUTHENTICATE PLAIN", "AUTHENTICATE dGFybw==", "CAP END"}) {
        Queue.Push(std::string(line) + "\r\n");
    }
    EXPECT_THAT(Link->TakeLines(),
                ElementsAre("CAP REQ :sasl", "AUTHENTICATE PLAIN", "AUTHENTICATE dGFybw==", "CAP END"));
}

// A SASL login writes seven lines before the welcome; had its CAP and AUTHENTICATE lines used turns, the
// automatic JOIN after the welcome would wait seconds for the burst to come back.
TEST_F(SendQueueTest, TheLoginLeavesTheBurstToTheUsersFirstLines)
{
    for (const char* line : {"CAP LS 302", "NICK taro", "USER taro 0 * :Taro", "CAP REQ :sasl", "AUTHENTICATE PLAIN",
                             "AUTHENTICATE dGFybw==", "CAP END"}) {
        Queue.Push(std::string(line) + "\r\n");
    }
    EXPECT_EQ(Link->TakeLines().size(), 7u);
    Queue.EndLogin();
    // NICK and USER took their turns as before.
    PushNumbered(0, 4);
    EXPECT_THAT(Link->TakeLines(), ElementsAre(Sent(0), Sent(1), Sent(2)));
    EXPECT_THAT(After(2200ms), ElementsAre(Sent(3)));
    // Once welcomed, a CAP line (one the user may type as often as he likes) takes its turn: the next line
    // comes two turns later.
    Queue.Push("CAP LIST\r\n");
    PushNumbered(4, 5);
    EXPECT_THAT(Link->TakeLines(), ElementsAre("CAP LIST"));
    EXPECT_TRUE(After(4399ms).empty());
    EXPECT_THAT(After(1ms), ElementsAre(Sent(4)));
}

TEST_F(SendQueueTest, UrgentLinesKeepTheirOrderAheadOfTheOthers)
{
    Queue.SetPace({5, 0ms});
    Link->Stall(true);
    Queue.Push(Line(0));
    Queue.Push(Line(1));
    Queue.Push("PONG :a\r\n");
    Queue.Push("PONG :b\r\n");
    Link->Stall(false);
    EXPECT_THAT(After(0ms), ElementsAre("PONG :a", "PONG :b", Sent(0), Sent(1)));
}

TEST_F(SendQueueTest, TheUsersLinesGoBeforeCTCPAnswers)
{
    Queue.SetPace({1, 1s});
    Queue.Push(Line(0));
    Queue.Push("NOTICE u1 :\x01VERSION x\x01\r\n");
    Queue.Push("NOTICE u2 :\x01PING 1\x01\r\n");
    Queue.Push(Line(1));
    Queue.Push("Notice bob :plain\r\n");
    EXPECT_THAT(Link->TakeLines(), ElementsAre(Sent(0)));
    EXPECT_THAT(After(1s), ElementsAre(Sent(1)));
    EXPECT_THAT(After(1s), ElementsAre("Notice bob :plain"));
    EXPECT_THAT(After(1s), ElementsAre("NOTICE u1 :\x01VERSION x\x01"));
    EXPECT_THAT(After(1s), ElementsAre("NOTICE u2 :\x01PING 1\x01"));
}

TEST_F(SendQueueTest, LinkEndDropsTheLinesWaitingForTheirTurnAndCountsThem)
{
    PushNumbered(0, 8);
    Queue.Push("QUIT :bye\r\n");
    Link->TakeLines();
    Queue.Push(Line(8));
    EXPECT_EQ(Queue.DropUnsent(), 4u);
    EXPECT_FALSE(Queue.Pending());
    EXPECT_TRUE(After(10s).empty());
}

TEST_F(SendQueueTest, WaitingForATurnIsNoStall)
{
    Queue.SetPace({1, 70s});
    PushNumbered(0, 2);
    Link->TakeLines();
    Now += 65s;
    EXPECT_FALSE(Queue.CheckFailure(60000).has_value());
    EXPECT_THAT(After(5s), ElementsAre(Sent(1)));
}

TEST_F(SendQueueTest, NoIntervalSendsAtOnce)
{
    Queue.SetPace({5, 0ms});
    PushNumbered(0, 30);
    EXPECT_EQ(Link->TakeLines().size(), 30u);
}

} // namespace
} // namespace ombrel
