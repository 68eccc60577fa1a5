// Received lines through the dispatcher of a connected engine: model updates, events and replies.
#include "irc/ZavAVE.h"
#include "support/CaseName.h"
#include "support/EngineHarness.h"
#include "text/CodePages.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdexcept>

namespace ombrel {
namespace {

using ::testing::ElementsAre;
using testing::TEngineHarness;

class DispatchTest : public ::testing::Test {
protected:
    // The default gives JIS before UTF-8, and several tests depend on that order: an ASCII join
    // takes JIS as its code page, and a Japanese channel name is tried in JIS first.
    explicit DispatchTest(std::vector<int> codePages = {cpJIS, cpUTF8}) : Harness(codePages) {}

    TIRCSend& Engine() { return *Harness.Engine; }

    // Our join of Name confirmed by the server, with the members of Names.
    TIRCChannel* JoinChannel(const std::string& name, const std::string& names)
    {
        // Must come first, since the NAMES reply needs the channel that this line creates.
        Harness.Feed(":me!u@h JOIN :" + name);
        Harness.Feed(":irc.test 353 me = " + name + " :" + names);
        Harness.Feed(":irc.test 366 me " + name + " :End of NAMES list");
        // Drops the "MODE #c" request that a confirmed join sends, so tests can expect exact lists
        // from Sent().
        Harness.Sent();
        return Engine().Channels()->Find(Utf8ToWide(name));
    }

    TEngineHarness Harness;
    // Handlers of the engine and of its channels all append here, which makes their order across
    // objects visible.
    std::vector<std::string> Events;
};

TEST_F(DispatchTest, ServerNoticeHasNoUserAndNoChannel)
{
    // Marker values that are not null and never dereferenced. With null as the start value, the
    // checks below would pass even if the handler had not been called.
    TIRCUser* seenUser = reinterpret_cast<TIRCUser*>(1);
    TIRCChannel* seenChannel = reinterpret_cast<TIRCChannel*>(1);
    WideString seenText;
    Engine().OnNotice = [&](TIRCSend* sender, TIRCUser* user, TIRCChannel* channel, const WideString& text) {
        EXPECT_EQ(sender, &Engine());
        seenUser = user;
        seenChannel = channel;
        seenText = text;
    };
    Harness.Feed(":irc.test NOTICE * :*** Looking up your hostname");
    EXPECT_EQ(seenUser, nullptr);
    EXPECT_EQ(seenChannel, nullptr);
    EXPECT_EQ(seenText, u"*** Looking up your hostname");
    // The server's name in the prefix must not become a user.
    EXPECT_EQ(Engine().Users()->Count(), 0);
}

// The parameters go back unchanged, so a colon stays where it was and "irc.test :x y" keeps both
// parts. The command is matched without regard to case.
TEST_F(DispatchTest, PingIsAnsweredWithTheParametersAsReceived)
{
    Harness.Feed("PING :12345");
    Harness.Feed("ping irc.test :x y");
    EXPECT_THAT(Harness.Sent(), ElementsAre("PONG :12345", "PONG irc.test :x y"));
}

TEST_F(DispatchTest, PrivateAndChannelMessagesLearnCodePages)
{
    TIRCChannel* channel = JoinChannel("#c", "me bob");
    // The join has already set a code page. Clearing it makes sure that the JIS found below was
    // learned from the message.
    channel->AsciiCode = 0;
    std::vector<std::pair<TIRCChannel*, WideString>> messages;
    Engine().OnPrivMsg = [&](TIRCSend*, TIRCUser* user, TIRCChannel* target, const WideString& text) {
        EXPECT_EQ(user->Nick(), "bob");
        messages.emplace_back(target, text);
    };
    Harness.Feed(":bob!b@host PRIVMSG #c :" + EncodeText(cpJIS, u"こんにちは"));
    // Addressed to our nick and not to a channel, so the handler gets a null channel.
    Harness.Feed(":bob!b@host PRIVMSG me :" + EncodeUTF8(u"やあ"));
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0], std::make_pair(channel, WideString(u"こんにちは")));
    EXPECT_EQ(messages[1], std::make_pair(static_cast<TIRCChannel*>(nullptr), WideString(u"やあ")));
    TIRCUser* bob = Engine().Users()->FindItem("bob");
    // The later UTF-8 line does not replace the JIS learned first; it only sets the flag that this
    // user can be reached in Unicode.
    EXPECT_EQ(bob->AsciiCode, cpJIS);
    EXPECT_TRUE(bob->IsUseableUnicode);
    EXPECT_EQ(bob->Host(), u"host");
    EXPECT_EQ(channel->AsciiCode, cpJIS);
    // Same nick with a new user name and host: the stored address follows the latest prefix.
    Harness.Feed(":bob!b2@other PRIVMSG #c :plain");
    EXPECT_EQ(bob->UserName, "b2");
    EXPECT_EQ(bob->Host(), u"other");
    EXPECT_EQ(bob->AsciiCode, cpJIS); // US-ASCII lines teach nothing
}

// A JOIN under our own nick goes to OnJoinChannel and makes a channel; one under any other nick
// goes to OnJoin and needs a channel we are already in.
TEST_F(DispatchTest, OwnJoinCreatesTheChannelAndOthersBecomeMembers)
{
    TIRCChannel* joined = nullptr;
    Engine().OnJoinChannel = [&](TIRCSend*, TIRCChannel* channel) { joined = channel; };
    Harness.Feed(":me!u@h JOIN :#c");
    // Stops the test here if there is no channel, as the lines below read through the pointer.
    ASSERT_NE(joined, nullptr);
    EXPECT_TRUE(joined->Connected());
    EXPECT_EQ(joined->AsciiCode, cpJIS); // an ASCII line takes the default code page
    // Once the join is confirmed the engine asks for the channel's modes.
    EXPECT_THAT(Harness.Sent(), ElementsAre("MODE #c"));

    std::vector<TIRCMemberChangeType> updates;
    joined->OnMembersUpdate = [&](TIRCChannel*, TIRCMemberChangeType type) { updates.push_back(type); };
    TIRCUser* joiner = nullptr;
    Engine().OnJoin = [&](TIRCSend*, TIRCUser* user, TIRCChannel* channel) {
        EXPECT_EQ(channel, joined);
        joiner = user;
    };
    Harness.Feed(":alice!a@h JOIN #c");
    Harness.Feed(":alice!a@h JOIN #c"); // already a member
    // We are not in this channel, so joiner stays alice and no member is added.
    Harness.Feed(":carol!c@h JOIN #unknown");
    EXPECT_EQ(joiner->Nick(), "alice");
    EXPECT_NE(joined->Members.FindItem("alice"), nullptr);
    // One entry for three JOIN lines: neither the repeated join nor the one elsewhere changes this
    // member list.
    EXPECT_THAT(updates, ElementsAre(TIRCMemberChangeType::mctJoin));
}

// Cycling means leaving and rejoining a channel where we are alone without operator status, as
// whoever joins an empty channel becomes its operator. The view must not notice it.
TEST_F(DispatchTest, KickRemovesTheKickedAndCyclingRegainsOps)
{
    Engine().CycleWhenAlone = true;
    TIRCChannel* channel = JoinChannel("#c", "me @alice bob");
    // Stored directly so that there is a topic to set again after the rejoin.
    channel->StoreTopic(u"our topic");
    TIRCUser* kicked = nullptr;
    Engine().OnKick = [&](TIRCSend*, TIRCUser* by, TIRCUser* user, TIRCChannel*, const WideString& reason) {
        EXPECT_EQ(by->Nick(), "alice");
        EXPECT_EQ(reason, u"out");
        kicked = user;
    };
    Harness.Feed(":alice!a@h KICK #c bob :out");
    // The kicked user leaves the channel but stays in the engine's user list.
    EXPECT_EQ(kicked, Engine().Users()->FindItem("bob"));
    EXPECT_EQ(channel->Members.FindItem("bob"), nullptr);
    EXPECT_NE(channel->Members.FindItem("alice"), nullptr);
    // Alice is still there, so it is too early to cycle.
    EXPECT_TRUE(Harness.Sent().empty());

    int joins = 0;
    Engine().OnJoinChannel = [&](TIRCSend*, TIRCChannel*) { ++joins; };
    // Now we are alone without operator status, which sends the Part.
    Harness.Feed(":alice!a@h PART #c :bye");
    EXPECT_THAT(Harness.Sent(), ElementsAre("Part #c :No member and no ops"));
    // The JOIN waits for the server to confirm our PART; until then we would still be in the
    // channel.
    Harness.Feed(":me!u@h PART #c :No member and no ops");
    EXPECT_THAT(Harness.Sent(), ElementsAre("JOIN #c"));
    EXPECT_EQ(channel->Members.Count(), 0);
    // The rejoin asks for the modes and puts the remembered topic back, since the channel was
    // empty in between.
    Harness.Feed(":me!u@h JOIN #c");
    EXPECT_THAT(Harness.Sent(), ElementsAre("MODE #c", "Topic #c :our topic"));
    // The cycle is not reported as a join, and the channel object is the same one as before, so
    // pointers held by a view stay good.
    EXPECT_EQ(joins, 0);
    EXPECT_EQ(Engine().Channels()->Find(u"#c"), channel);

    WideString partReason;
    Engine().OnPartChannel = [&](TIRCSend*, TIRCChannel*, const WideString& reason) { partReason = reason; };
    // A PART that is not part of a cycle is reported with its reason and removes the channel,
    // after which the pointer above must not be used.
    Harness.Feed(":me!u@h PART #c :leaving");
    EXPECT_EQ(partReason, u"leaving");
    EXPECT_EQ(Engine().Channels()->Find(u"#c"), nullptr);
}

TEST_F(DispatchTest, BeingKickedRemovesTheChannel)
{
    JoinChannel("#c", "me @alice");
    // The checks inside the handler run only if it is called, and this flag proves that it was.
    bool kicked = false;
    Engine().OnKicked = [&](TIRCSend*, TIRCUser* by, TIRCChannel* channel, const WideString& reason) {
        EXPECT_EQ(by->Nick(), "alice");
        // The channel is marked as disconnected before the handler runs and is removed after it,
        // so a handler may still read it but should not keep it.
        EXPECT_FALSE(channel->Connected());
        EXPECT_EQ(reason, u"go");
        kicked = true;
    };
    Harness.Feed(":alice!a@h KICK #c me :go");
    EXPECT_TRUE(kicked);
    EXPECT_EQ(Engine().Channels()->Count(), 0);
}

// The user is renamed first, so the handlers already see "robert" through the user object. The
// channels follow in the order they were joined.
TEST_F(DispatchTest, NickChangeRenamesEverywhereInOrder)
{
    TIRCChannel* a = JoinChannel("#a", "me bob");
    TIRCChannel* b = JoinChannel("#b", "me bob");
    Harness.Feed(":bob!b@h PRIVMSG #a :hi");
    a->OnChangeNick = [&](TIRCChannel*, const AnsiString&, const AnsiString&) { Events.push_back("#a"); };
    b->OnChangeNick = [&](TIRCChannel*, const AnsiString& from, const AnsiString& to) {
        Events.push_back("#b " + from + ">" + to);
    };
    Engine().OnNickChange = [&](TIRCSend*, TIRCUser* user, const AnsiString&, const AnsiString&) {
        Events.push_back("user " + user->Nick());
    };
    Harness.Feed(":bob!b@h NICK :robert");
    EXPECT_THAT(Events, ElementsAre("user robert", "#a", "#b bob>robert"));
    EXPECT_NE(b->Members.FindItem("robert"), nullptr);
    EXPECT_EQ(Engine().Users()->FindItem("bob"), nullptr);

    Engine().OnSelfNickChange = [&](TIRCSend*, const AnsiString& from, const AnsiString& to) {
        Events.push_back("self " + from + ">" + to);
    };
    Harness.Feed(":me!u@h NICK newme");
    EXPECT_EQ(Engine().Nick, "newme");
    // Index 3 is the first entry after the three that bob's change made, so our own change is
    // reported before any channel handler adds its line.
    EXPECT_EQ(Events[3], "self me>newme");
}

TEST_F(DispatchTest, QuitRemovesTheUserFromItsChannels)
{
    TIRCChannel* a = JoinChannel("#a", "me bob");
    // Bob is not in this channel, so it has no part in the expected events.
    JoinChannel("#b", "me");
    TIRCChannel* c = JoinChannel("#c", "me bob");
    a->OnQuitUser = [&](TIRCChannel*, TIRCUser* user, const WideString&) { Events.push_back("#a " + user->Nick()); };
    c->OnQuitUser = [&](TIRCChannel*, TIRCUser*, const WideString& text) {
        Events.push_back("#c " + WideToUtf8(text));
    };
    c->OnMembersUpdate = [&](TIRCChannel*, TIRCMemberChangeType type) {
        EXPECT_EQ(type, TIRCMemberChangeType::mctQuit);
        Events.push_back("update #c");
    };
    Engine().OnQuit = [&](TIRCSend*, TIRCUser*, const WideString& reason) {
        Events.push_back("quit " + WideToUtf8(reason));
    };
    Harness.Feed(":bob!b@h QUIT :Ping timeout");
    // The engine's event comes first, then the channels in join order. Within a channel the member
    // update comes before OnQuitUser, so a view is told of the shorter list first.
    EXPECT_THAT(Events, ElementsAre("quit Ping timeout", "#a bob", "update #c", "#c Ping timeout"));
    EXPECT_EQ(a->Members.Count(), 1);
    EXPECT_EQ(c->Members.Count(), 1);
}

TEST_F(DispatchTest, ModeTopicAndInvite)
{
    TIRCChannel* channel = JoinChannel("#c", "me bob");
    WideString modeText;
    Engine().OnMode = [&](TIRCSend*, TIRCUser*, TIRCChannel*, const WideString& text) { modeText = text; };
    // Two letters with the same nick give state 2, and the trailing blanks do not reach the text.
    Harness.Feed(":me!u@h MODE #c +ov bob bob  ");
    EXPECT_EQ(modeText, u"+ov bob bob");
    EXPECT_EQ(channel->Members.FindItem("bob")->State(), 2);
    modeText.clear();
    // The target is our nick and not a channel, so nothing is reported as a channel mode.
    Harness.Feed(":me!u@h MODE me +i");
    EXPECT_EQ(modeText, u"");

    WideString topic;
    Engine().OnTopic = [&](TIRCSend*, TIRCUser* user, TIRCChannel*, const WideString& text) {
        EXPECT_EQ(user->Nick(), "bob");
        topic = text;
    };
    Harness.Feed(":bob!b@h TOPIC #c :" + EncodeText(cpJIS, u"話題"));
    EXPECT_EQ(topic, u"話題");
    EXPECT_EQ(channel->Topic(), u"話題");
    // Neither the mode changes nor the topic of another user cause a reply.
    EXPECT_TRUE(Harness.Sent().empty());

    WideString invited;
    int inviteCodePage = 0;
    Engine().OnInvite = [&](TIRCSend*, TIRCUser*, const WideString& name, int codePage) {
        invited = name;
        inviteCodePage = codePage;
    };
    // The name arrives decoded together with the code page it was found in, because the decoded
    // name alone no longer tells which bytes the channel has on the server.
    Harness.Feed(":bob!b@h INVITE me :" + EncodeUTF8(u"#日本"));
    EXPECT_EQ(invited, u"#日本");
    EXPECT_EQ(inviteCodePage, cpUTF8);
}

TEST_F(DispatchTest, ErrorAndKillRecordWhyUnlessWeQuit)
{
    // The reason is taken whole, with its nested brackets.
    Harness.Feed(":irc.test KILL me :Killed (oper (flooding))");
    EXPECT_EQ(Engine().DisconnectCode, dcKilled);
    EXPECT_EQ(Engine().DisconnectReason, u"Killed (oper (flooding))");
    EXPECT_TRUE(Engine().Receiver()->Terminated);
    // Without a quit of our own, the later ERROR replaces what the KILL recorded.
    Harness.Feed("ERROR :Closing Link");
    EXPECT_EQ(Engine().DisconnectCode, dcServerError);
    EXPECT_EQ(Engine().DisconnectReason, u"Closing Link");

    // After our QUIT the server's ERROR is only the answer to it, so code and reason have to
    // remain those of the quit.
    Engine().Quit(u"bye");
    EXPECT_THAT(Harness.Sent(), ElementsAre("QUIT :bye"));
    Harness.Feed("ERROR :Closing Link: me (Quit: bye)");
    EXPECT_EQ(Engine().DisconnectCode, dcQuitSent);
    EXPECT_EQ(Engine().DisconnectReason, u"bye");
}

// An exception from a handler must not leave the dispatcher. It is recorded with the decoded line
// as the reason, and the PING after it is answered as usual.
TEST_F(DispatchTest, AFailingHandlerGivesUpOnlyThatLine)
{
    Engine().OnPrivMsg = [](TIRCSend*, TIRCUser*, TIRCChannel*, const WideString&) {
        throw std::runtime_error("handler failed");
    };
    std::string line = ":bob!b@h PRIVMSG me :" + EncodeText(cpJIS, u"壊れる");
    Harness.Feed(line);
    EXPECT_EQ(Engine().DisconnectCode, dcLineFailed);
    EXPECT_EQ(Engine().DisconnectReason, u":bob!b@h PRIVMSG me :壊れる");
    Harness.Feed("PING :still");
    EXPECT_THAT(Harness.Sent(), ElementsAre("PONG :still"));
}

struct TBadLineCase {
    const char* Name;
    // A std::string and not a pointer, as one case has a NUL in its text.
    std::string Line;
    int DisconnectCode;
};

// Googletest calls this to print a case, which keeps the raw bytes of Line out of the output.
void PrintTo(const TBadLineCase& c, std::ostream* os)
{
    *os << c.Name;
}

class BadLineTest : public DispatchTest, public ::testing::WithParamInterface<TBadLineCase> {};

// The connection counts as alive if the receiver was not terminated and a PING after the line
// still gets its PONG.
TEST_P(BadLineTest, NeitherCrashesNorStopsTheConnection)
{
    // Lets the lines that name #c reach a channel that exists, so they go further than the lookup.
    JoinChannel("#c", "me bob");
    Harness.Feed(GetParam().Line);
    EXPECT_EQ(Engine().DisconnectCode, GetParam().DisconnectCode);
    EXPECT_FALSE(Engine().Receiver()->Terminated);
    // Some lines may cause a reply of their own; it is dropped so that only the PONG is compared.
    Harness.Sent();
    Harness.Feed("PING :alive");
    EXPECT_THAT(Harness.Sent(), ElementsAre("PONG :alive"));
}

// The DCC text is split after \x01 because D and C are hex digits and would be read as part of the
// escape. The NUL case gives its length, 22 bytes, since the constructor would otherwise stop at
// the NUL.
INSTANTIATE_TEST_SUITE_P(
    Lines, BadLineTest,
    ::testing::Values(TBadLineCase{"LonePrefixMark", ":", 0}, TBadLineCase{"OnlyBlanks", "   ", 0},
                      TBadLineCase{"OnlyPrefix", ":only-prefix", 0}, TBadLineCase{"CommandWithoutPrefix", "PRIVMSG", 0},
                      TBadLineCase{"PrivMsgWithoutTarget", ":a!b@c PRIVMSG", 0},
                      TBadLineCase{"KickWithoutChannel", ":a!b@c KICK", 0},
                      TBadLineCase{"KickWithoutNick", ":a!b@c KICK #c", 0},
                      TBadLineCase{"ModeWithoutArguments", ":a!b@c MODE #c +lkov", 0},
                      TBadLineCase{"NickWithoutNewNick", ":a!b@c NICK", 0},
                      TBadLineCase{"JoinFromEmptyPrefix", ":!@ JOIN #c", 0},
                      TBadLineCase{"NamesReplyWithoutParameters", ":x 353", 0},
                      TBadLineCase{"NumericOutOfRange", ":x 99999999999999999999 me", 0},
                      TBadLineCase{"SupportReplyWithBadValues", ":x 005 me MODES=x NICKLEN= TOPICLEN=-5", 0},
                      TBadLineCase{"DccOfferWithBadNumbers",
                                   ":a!b@c PRIVMSG me :\x01"
                                   "DCC SEND f x y z\x01",
                                   0},
                      TBadLineCase{"EmptyCtcp", ":a!b@c PRIVMSG me :\x01\x01", 0},
                      TBadLineCase{"NulInsideText", std::string(":a!b@c PRIVMSG me :x\0y", 22), 0},
                      TBadLineCase{"LoneCrAndLfInsideText", ":a!b@c PRIVMSG me :lone\rCR and\nLF", 0},
                      // Bytes the detector cannot place decode to empty text, which gives the line up.
                      TBadLineCase{"UndetectableBytes", "\xff\xfe\x80\x81", dcLineFailed}),
    testing::TCaseName());

class ProbingJoinTest : public DispatchTest {};

// The same name has different bytes in JIS and UTF-8, and to the server these are two channels.
// Being alone after the JIS join suggests that the people are in the other one, so the engine
// leaves and tries UTF-8 without telling the view.
TEST_F(ProbingJoinTest, JISNameLandingInAnEmptyChannelIsRetriedInUTF8)
{
    WideString name = u"#日本語";
    std::string jisName = EncodeText(cpJIS, name);
    std::string utf8Name = EncodeUTF8(name);
    TIRCChannel* joined = nullptr;
    Engine().OnJoinChannel = [&](TIRCSend*, TIRCChannel* channel) { joined = channel; };

    Engine().Join(name, 0, u"");
    EXPECT_THAT(Harness.Sent(), ElementsAre("JOIN " + jisName));
    // The channel is in the list before the server confirms anything, and this one object lasts
    // through both attempts.
    TIRCChannel* channel = Engine().Channels()->Find(name);
    ASSERT_NE(channel, nullptr);
    EXPECT_EQ(channel->RejoinState, rjProbeCodePage);

    Harness.Feed(":me!u@h JOIN :" + jisName);
    // We are the only member and have operator status, the sign of a channel that our join has
    // just created.
    Harness.Feed(":irc.test 353 me = " + jisName + " :@me");
    Harness.Feed(":irc.test 366 me " + jisName + " :End of NAMES list");
    EXPECT_THAT(Harness.Sent(), ElementsAre("Part " + jisName + " :No member"));
    // As in a cycle, the second JOIN goes out only after this confirmation.
    Harness.Feed(":me!u@h PART " + jisName + " :No member");
    EXPECT_THAT(Harness.Sent(), ElementsAre("JOIN " + utf8Name));
    // The first attempt must remain hidden from the view.
    EXPECT_EQ(joined, nullptr);

    Harness.Feed(":me!u@h JOIN :" + utf8Name);
    Harness.Feed(":irc.test 353 me = " + utf8Name + " :me @friend");
    Harness.Feed(":irc.test 366 me " + utf8Name + " :End of NAMES list");
    // The mode request is sent only for the channel we stay in; the first attempt sent nothing but
    // the Part.
    EXPECT_THAT(Harness.Sent(), ElementsAre("MODE " + utf8Name));
    EXPECT_EQ(joined, channel);
    EXPECT_TRUE(channel->Connected());
    EXPECT_EQ(channel->RejoinState, rjNone);
    EXPECT_EQ(channel->AsciiCode, cpUTF8);
    EXPECT_EQ(channel->Members.Count(), 2);
}

// ASCII characters have the same bytes in both code pages, so there is no second channel to look
// for and the first confirmed join is reported at once.
TEST_F(ProbingJoinTest, AnASCIINameNeedsNoProbing)
{
    TIRCChannel* joined = nullptr;
    Engine().OnJoinChannel = [&](TIRCSend*, TIRCChannel* channel) { joined = channel; };
    Engine().Join(u"#plain", 0, u"");
    Harness.Feed(":me!u@h JOIN :#plain");
    ASSERT_NE(joined, nullptr);
    EXPECT_EQ(joined->RejoinState, rjNone);
    EXPECT_THAT(Harness.Sent(), ElementsAre("JOIN #plain", "MODE #plain"));
}

} // namespace
} // namespace ombrel
