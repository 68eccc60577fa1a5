// Numeric replies: own nick, server limits, WHOIS, channel state and nick collisions.
#include "irc/ZavAVE.h"
#include "support/EngineHarness.h"
#include "text/CodePages.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace ombrel {
namespace {

using ::testing::ElementsAre;
using ::testing::Pair;
using testing::TEngineHarness;

// Every test feeds raw server lines and then looks at what the engine reported. Keeping
// OnServerMessage and OnErrorReply in separate lists lets a test check which of the two callbacks
// a numeric took, as well as its text.
class NumericsTest : public ::testing::Test {
protected:
    NumericsTest()
    {
        // The text is stored as UTF-8, so the expectations can be plain narrow literals.
        Engine().OnServerMessage = [this](TIRCSend*, int code, const WideString& text) {
            Messages.emplace_back(code, WideToUtf8(text));
        };
        Engine().OnErrorReply = [this](TIRCSend*, int code, const WideString& text) {
            Errors.emplace_back(code, WideToUtf8(text));
        };
    }

    TIRCSend& Engine() { return *Harness.Engine; }

    // These are the two code pages the engine has to choose from when it decodes a name; the WHOIS
    // channel test needs both.
    TEngineHarness Harness{{cpJIS, cpUTF8}};
    std::vector<std::pair<int, std::string>> Messages;
    std::vector<std::pair<int, std::string>> Errors;
};

TEST_F(NumericsTest, WelcomeGivesOurNickAndInformationalNumericsPassOn)
{
    // The target parameter and the mask that ends the text both say me_, so the check on Nick
    // holds for either source and does not tell which one was read.
    Harness.Feed(":irc.test 001 me_ :Welcome to the net me_!u@h");
    Harness.Feed(":irc.test 002 me_ :Your host is irc.test");
    Harness.Feed(":irc.test 251 me_ :There are 2 users");
    Harness.Feed(":irc.test 376 me_ :End of MOTD command");
    EXPECT_EQ(Engine().Nick, "me_");
    // Shown as the server's words, without the colon that marks the last parameter.
    EXPECT_THAT(Messages, ElementsAre(Pair(1, "Welcome to the net me_!u@h"), Pair(2, "Your host is irc.test"),
                                      Pair(251, "There are 2 users"), Pair(376, "End of MOTD command")));
}

TEST_F(NumericsTest, ISupportTokensAreCaseSensitive)
{
    // MODES=6 and modes=1 stand in one line on purpose: if case were ignored, the later token
    // would win and MaxModes would be 1 instead of 6. NICKLEN comes without a value and must leave
    // NickLen at 9.
    Harness.Feed(":irc.test 005 me MODES=6 TOPICLEN=300 modes=1 NICKLEN :are supported by this server");
    EXPECT_EQ(Engine().MaxModes, 6);
    EXPECT_EQ(Engine().TopicLen, 300);
    EXPECT_EQ(Engine().NickLen, 9);
    EXPECT_THAT(Messages, ElementsAre(Pair(5, "MODES=6 TOPICLEN=300 modes=1 NICKLEN are supported by this server")));
    // A bare MODES does not keep the 6 learned above: MaxModes goes back to 3.
    Harness.Feed(":irc.test 005 me MODES :x");
    EXPECT_EQ(Engine().MaxModes, 3);
}

TEST_F(NumericsTest, WhoisRepliesAreFormatted)
{
    Harness.Feed(":irc.test 311 me bob b host.example * :Bob Real");
    Harness.Feed(":irc.test 312 me bob irc.test :Test server");
    Harness.Feed(":irc.test 313 me bob :is an IRC operator");
    // Here the server's own words are replaced: the numbers 42 and 1700000000 are set into a fixed
    // sentence, and the signon time stays in raw seconds. For 318 just the nick is left.
    Harness.Feed(":irc.test 317 me bob 42 1700000000 :seconds idle, signon time");
    Harness.Feed(":irc.test 318 me bob :End of WHOIS list");
    EXPECT_THAT(Messages, ElementsAre(Pair(311, "bob bob!b@host.example Bob Real"),
                                      Pair(312, "bob irc.test Test server"), Pair(313, "bob is an IRC operator"),
                                      Pair(317, "bob is 42 seconds idle, Logged on at 1700000000"), Pair(318, "bob")));
}

TEST_F(NumericsTest, WhoisChannelsAreDecodedPerWord)
{
    std::vector<std::pair<std::string, int>> channels;
    // The list is copied into plain pairs inside the callback, so the test needs nothing from the
    // engine's list afterwards.
    Engine().OnWhoisChannels = [&](TIRCSend*, TIRCWhoisChannelList* list) {
        for (int i = 0; i < list->Count(); ++i) {
            channels.emplace_back(WideToUtf8(list->Items(i).Name), list->Items(i).Code);
        }
    };
    // One line carries three encodings, so decoding it as a whole with a single code page would
    // spoil a name. Each word gets its own code page, and a word of pure ASCII is reported as
    // cpASCII, not as one of the two configured pages. The @ and + stay part of the name.
    Harness.Feed(":irc.test 319 me bob :@" + EncodeText(cpJIS, u"#日本") + " +" + EncodeUTF8(u"#世界") + " #plain");
    EXPECT_THAT(channels, ElementsAre(Pair("@#日本", cpJIS), Pair("+#世界", cpUTF8), Pair("#plain", cpASCII)));
}

TEST_F(NumericsTest, ChannelNumericsUpdateTheModelWithoutSending)
{
    Harness.Feed(":me!u@h JOIN #c");
    TIRCChannel* channel = Engine().Channels()->Find(u"#c");
    // Takes away whatever our own JOIN made the engine send, so that the empty check further down
    // speaks for the numerics alone.
    Harness.Sent();
    Harness.Feed(":irc.test 324 me #c +ntl 20");
    // The letters come out in the engine's own order, not the server's: +ntl is shown as +tnl.
    EXPECT_EQ(channel->Mode()->Text(), u"+tnl 20");
    EXPECT_TRUE(channel->Mode()->Active());
    // CHANMODES tells which letters take a parameter. With H and j in the third group, the
    // parameters pair up as H 5:1h, j 3:5, k secret and l 30. Without it, H and j would not be
    // known to take one, and the key and limit could be read from the wrong places. Text() then
    // shows t, n, l and k with their values, and leaves H and j out.
    Harness.Feed(":irc.test 005 me CHANMODES=IXbeg,k,Hfjl,ACKMNOPQRSTcimnprstz :are supported");
    Harness.Feed(":irc.test 324 me #c +Hjklnt 5:1h 3:5 secret :30");
    EXPECT_EQ(channel->Mode()->Text(), u"+tnlk 30 secret");
    std::vector<std::pair<TIRCUser*, WideString>> told;
    Engine().OnTopic = [&told](TIRCSend*, TIRCUser* user, TIRCChannel*, const WideString& text) {
        told.emplace_back(user, text);
    };
    Harness.Feed(":irc.test 332 me #c :the topic");
    EXPECT_EQ(channel->Topic(), u"the topic");
    ASSERT_EQ(told.size(), 1U) << "the topic a join brings is told at once";
    // The line comes from the server and not from a user, so the handler gets a null user and has
    // to cope with it.
    EXPECT_EQ(told[0].first, nullptr);
    EXPECT_EQ(told[0].second, u"the topic");
    Harness.Feed(":irc.test 331 me #c :No topic is set");
    EXPECT_EQ(channel->Topic(), u"");
    // A topic for a channel we are not in must be passed over without harm.
    Harness.Feed(":irc.test 332 me #unknown :x");
    Harness.Feed(":irc.test 333 me #c bob 1700000000");
    EXPECT_TRUE(Harness.Sent().empty());

    std::vector<TIRCMemberChangeType> updates;
    // Set only after the JOIN, so the list holds nothing but what the NAMES replies cause.
    channel->OnMembersUpdate = [&](TIRCChannel*, TIRCMemberChangeType type) { updates.push_back(type); };
    Harness.Feed(":irc.test 353 me = #c :@me +bob carol");
    Harness.Feed(":irc.test 366 me #c :End of NAMES list");
    // The three are me, bob and carol: me was already there from the JOIN and is not added twice
    // by the @me in the list. The whole list gives a single mctNames update, not one for each
    // name.
    EXPECT_EQ(channel->Members.Count(), 3);
    EXPECT_NE(Engine().Users()->FindItem("carol"), nullptr);
    EXPECT_THAT(updates, ElementsAre(TIRCMemberChangeType::mctNames));
}

TEST_F(NumericsTest, InvitingAndErrorReplies)
{
    std::string inviting;
    Engine().OnInviting = [&](TIRCSend*, const WideString& channel, const WideString& nick, int codePage) {
        inviting = WideToUtf8(channel) + " " + WideToUtf8(nick) + " " + std::to_string(codePage);
    };
    // The numeric names the nick before the channel, while the handler gets the channel first.
    // 20127 is the Windows number of US-ASCII, which fits a name without other characters.
    Harness.Feed(":irc.test 341 me bob #c");
    EXPECT_EQ(inviting, "#c bob 20127");
    Harness.Feed(":irc.test 401 me ghost :No such nick/channel");
    Harness.Feed(":irc.test 482 me #c :You're not channel operator");
    // Unlike server messages, these error texts keep all the parameters, our own nick and the
    // colon included.
    EXPECT_THAT(Errors, ElementsAre(Pair(401, "me ghost :No such nick/channel"),
                                    Pair(482, "me #c :You're not channel operator")));
}

TEST_F(NumericsTest, NickInUseIsResolvedByTheHandler)
{
    // The handler answers by changing nick in place; a changed nick is sent to the server at once
    // and the connection goes on.
    Engine().OnNickNameInUse = [](TIRCSend*, WideString& nick) { nick += u"_"; };
    Harness.Feed(":irc.test 433 * me :Nickname already in use");
    EXPECT_THAT(Harness.Sent(), ElementsAre("NICK me_"));
    EXPECT_EQ(Engine().DisconnectCode, dcNone);
    EXPECT_THAT(Errors, ElementsAre(Pair(433, ":Nickname already in use")));
    EXPECT_TRUE(Messages.empty());
}

TEST_F(NumericsTest, NickInUseGivenUpEndsTheConnection)
{
    // Leaving nick as it came means giving up. Nothing is sent, the receiver is terminated, and
    // DisconnectReason quotes the raw server line in full. The text is reported under code 1
    // instead of 432.
    Engine().OnNickNameInUse = [](TIRCSend*, WideString&) {};
    std::string line = ":irc.test 432 * b@d :Erroneous nickname";
    Harness.Feed(line);
    EXPECT_TRUE(Harness.Sent().empty());
    EXPECT_EQ(Engine().DisconnectCode, dcNickFailure);
    EXPECT_EQ(Engine().DisconnectReason, u"NickName Failure(" + Utf8ToWide(line) + u")");
    EXPECT_TRUE(Engine().Receiver()->Terminated);
    EXPECT_THAT(Messages, ElementsAre(Pair(1, ":Erroneous nickname")));
}

TEST_F(NumericsTest, NickMissingAsksForANewNick)
{
    // Captured by reference, so that the same handler gives a nick the first time and an empty
    // string the second.
    WideString answer = u"other";
    Engine().OnNickNameInUse = [&](TIRCSend*, WideString& nick) {
        EXPECT_TRUE(nick.empty());
        nick = answer;
    };
    // For 436 and 431 the handler starts from an empty nick, so it must supply a whole new one. If
    // it is still empty afterwards, the connection ends with dcNickFailure.
    Harness.Feed(":irc.test 436 me me :Nickname collision KILL");
    EXPECT_THAT(Harness.Sent(), ElementsAre("NICK other"));
    EXPECT_THAT(Messages, ElementsAre(Pair(1, "me me :Nickname collision KILL")));
    answer.clear();
    Harness.Feed(":irc.test 431 me :No nickname given");
    EXPECT_EQ(Engine().DisconnectCode, dcNickFailure);
    EXPECT_TRUE(Errors.empty());
}

} // namespace
} // namespace ombrel
