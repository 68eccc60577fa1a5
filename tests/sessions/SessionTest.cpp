// One session end to end against the scripted loopback server: registration, automatic joins, nickname
// collisions, joined channels, lines and their views, private talks, kicks, calls, macros and their
// bound, automatic operator status, start messages, CTCP replies and the end of a connection.
#include "sessions/SessionTestSupport.h"
#include "text/CodePages.h"

#include <gmock/gmock.h>

namespace ombrel {
namespace {

using testing::AddChannel;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::MacroLine;
using testing::TSessionFixture;

// These are the complete status texts, compared for equality. A session shows the first from
// Connect on, the second once the link stands, the third from the 001 welcome on, and the fourth
// after the link has ended.
const WideString Connecting = u"接続しています。しばらくお待ちください。";
const WideString LoggingIn = u"接続しました。ログイン処理を行うのでしばらくお待ちください。";
const WideString Registered = u"接続しました。新しいチャンネルへは上の新しいチャンネルを選べば入れます。";
const WideString NotConnected = u"接続していません。IRCに接続するときは、上の「サーバー」を右クリックして出てくるメニュ"
                                u"ーから接続を選んでください。";

// Each test starts with one unconnected session at index 0 whose server view is the active one.
// Settings are therefore changed before Register, Open or Connect, and the leading 0 in the
// recorded event strings is this session's index.
class SessionTest : public TSessionFixture {
protected:
    SessionTest()
    {
        Session = AddSession();
        List->SetActive(0, WideString());
    }

    // The result is null for a channel we are not in, for example after a PART or KICK of our own,
    // so a pointer from here must be looked up again after such a line.
    TIRCChannel* Channel(const char16_t* name) const { return Session->IRC().Channels()->Find(name); }

    // Counts how often the stop message stands in the server view. The search resumes one byte
    // after each hit, inside a UTF-8 character; that is harmless, because a match has to begin
    // with a lead byte and the message does not overlap itself.
    int StoppedChainLines() const
    {
        std::string text = WideToUtf8(static_cast<TRecordingView*>(Session->ExistingServerView())->Text());
        int count = 0;
        for (std::size_t at = text.find(StoppedChain); at != std::string::npos; at = text.find(StoppedChain, at + 1)) {
            ++count;
        }
        return count;
    }

    static constexpr const char* StoppedChain = "マクロの実行を止めました";

    // The session belongs to List, and this pointer dangles once a test resets List.
    TOmbrelChatServer* Session;
};

// The welcome alone changes the status to registered, but the session is ready only after the end
// of the MOTD. Code that sends automatic joins has to wait for IsReady and not for the status
// text.
TEST_F(SessionTest, StatusFollowsRegistrationWhenOnConnectComesAfterConnect)
{
    Open();
    EXPECT_EQ(Session->StatusText(), LoggingIn);
    Feed(":irc.test 001 me :Welcome");
    EXPECT_THAT(Statuses, ElementsAre(Connecting, LoggingIn, Registered));
    EXPECT_EQ(Session->IRC().ClientInfo, u"VERSION CLIENTINFO USERINFO PING TIME DCC");
    EXPECT_EQ(Session->IRC().VersionInfo, u"OmbrelIRC ver.test");
    EXPECT_EQ(Session->IRC().UserInfo, u"Real Name");
    EXPECT_FALSE(Session->IsReady());
    Feed(":irc.test 376 me :End of MOTD");
    EXPECT_TRUE(Session->IsReady());
}

TEST_F(SessionTest, OnConnectRaisedInsideConnectIsOverriddenUntilTheWelcome)
{
    // An engine that registers before its Connect returns: the connect step's own state wins.
    BeforeTransport = [this] {
        // The handler is called by hand from inside Connect and then cleared, so the link that is
        // accepted later cannot raise it again. That is why the state is still ssConnecting after
        // Connect returns and the status stays at the connecting text until 001 arrives.
        TIRCSend& irc = Session->IRC();
        irc.OnConnect(&irc);
        irc.OnConnect = nullptr;
    };
    // This test connects without Open(), so it installs the handler that counts received lines
    // itself.
    Session->IRC().OnReceive = [this](TIRCSend*, const WideString&) { ++Received; };
    Session->Connect();
    EXPECT_EQ(Session->State(), TSessionState::ssConnecting);
    ASSERT_TRUE(ServerOf(0).Accept());
    EXPECT_EQ(Session->StatusText(), Connecting);
    Feed(":irc.test 001 me :Welcome");
    ASSERT_GE(Statuses.size(), 2u);
    // Only the last two entries are compared. They show that the login text does not come between
    // the connecting and the registered text on this path.
    EXPECT_THAT(std::vector<WideString>(Statuses.end() - 2, Statuses.end()), ElementsAre(Connecting, Registered));
}

TEST_F(SessionTest, CodePagesFollowTheSettingOnEveryConnect)
{
    Session->Connect();
    // The reference is taken once and used after the second connect as well: the same list is
    // refilled and not replaced. The default gives JIS followed by UTF-8; after SetUseUTF8(true)
    // the next connect leaves UTF-8 as the single entry, so old entries must be cleared first.
    TNumericList& codePages = Session->IRC().CodePages();
    ASSERT_EQ(codePages.Count(), 2);
    EXPECT_EQ(codePages.Items(0), cpJIS);
    EXPECT_EQ(codePages.Items(1), cpUTF8);
    ASSERT_TRUE(ServerOf(0).Accept());
    ServerOf(0).Close();
    ASSERT_TRUE(Pump([&] { return !Session->Connected(); }));
    Session->Setting()->SetUseUTF8(true);
    Session->Connect();
    ASSERT_EQ(codePages.Count(), 1);
    EXPECT_EQ(codePages.Items(0), cpUTF8);
}

// Lines still waiting for their turn when the link ends are dropped, and the user is told how many.
TEST_F(SessionTest, LinesLeftUnsentByAnEndedLinkAreCounted)
{
    Register();
    JoinChannel("#c", "@me bob");
    // The pace lets one line out and holds the next for an hour. Of the four lines said, "one"
    // reaches the server and three are still queued when the link closes, which is the 3 in the
    // expected message.
    Session->IRC().Receiver()->Outgoing.SetPace({1, std::chrono::hours(1)});
    Session->Say(skPrivMsg, u"#c", u"one\r\ntwo\r\nthree\r\nfour");
    ASSERT_TRUE(ServerOf(0).Expect("Privmsg #c :one")) << ServerOf(0).LastMismatch();
    ServerOf(0).Close();
    ASSERT_TRUE(Pump([&] { return !Session->Connected(); }));
    EXPECT_THAT(WideToUtf8(AllText(static_cast<TRecordingView*>(Session->ExistingServerView()))),
                HasSubstr("送信待ちの 3 行は送信されませんでした"));
}

TEST_F(SessionTest, AutomaticChannelsJoinAloneOrGroupedByCodePage)
{
    TIRCConnectServer& setting = *Session->Setting();
    // The values are name, code page, key and whether to join automatically. #b has a key and #d
    // has code page 0, so each is joined alone, ahead of the groups. #a and #c share 932 and go
    // out in one JOIN, #e is by itself in 65001, and #f is switched off and does not appear.
    AddChannel(setting, {"#a", 932});
    AddChannel(setting, {"#b", 50220, "key"});
    AddChannel(setting, {"#c", 932});
    AddChannel(setting, {"#d", 0});
    AddChannel(setting, {"#e", 65001});
    AddChannel(setting, {"#f", 932, "", false});
    int ready = 0;
    // A wrong sender adds 100, so it cannot be mistaken for the single expected call.
    List->OnSessionReady = [&](TOmbrelChatServer* sender) { ready += sender == Session ? 1 : 100; };
    Register();
    EXPECT_EQ(ready, 1);
    EXPECT_THAT(SentLines(), ElementsAre("JOIN #b key", "JOIN #d", "JOIN #a,#c", "JOIN #e"));
}

// Numeric 422 stands in for 376 here: without it a server that has no MOTD would leave the session
// waiting and its channels unjoined. The line is still shown in the server view.
TEST_F(SessionTest, AServerWithoutAMotdStillGetsTheAutomaticJoins)
{
    AddChannel(*Session->Setting(), {"#a", 932});
    int ready = 0;
    List->OnSessionReady = [&](TOmbrelChatServer*) { ++ready; };
    Open();
    Feed(":irc.test 001 me :Welcome to the test network");
    Feed(":irc.test 422 me :Message of the day file is missing.");
    EXPECT_EQ(ready, 1);
    EXPECT_TRUE(Session->IsReady());
    EXPECT_THAT(SentLines(), ElementsAre("JOIN #a"));
    EXPECT_THAT(WideToUtf8(AllText(static_cast<TRecordingView*>(Session->ExistingServerView()))),
                HasSubstr("Message of the day file is missing."));
}

TEST_F(SessionTest, ABouncersRepeatedWelcomeRestartsNothing)
{
    AddChannel(*Session->Setting(), {"#a", 932});
    int ready = 0;
    List->OnSessionReady = [&](TOmbrelChatServer*) { ++ready; };
    Register();
    // SentLines returns what arrived since its previous call. Taking the first JOIN here is what
    // lets the later empty result prove that the repeated welcome sent nothing.
    EXPECT_THAT(SentLines(), ElementsAre("JOIN #a"));
    JoinChannel("#a", "@me bob");
    // The bouncer's own link to the server came back: it relays the welcome and the MOTD again.
    for (const char* line :
         {":irc.test 001 me_ :Welcome again", ":irc.test 005 me_ PREFIX=(ov)@+ :are supported",
          ":irc.test 375 me_ :- MOTD -", ":irc.test 376 me_ :End of MOTD", ":irc.test 422 me_ :No MOTD"}) {
        Feed(line);
    }
    EXPECT_EQ(ready, 1);
    EXPECT_TRUE(SentLines().empty());
    // The repeated lines are not ignored as a whole. The nickname in the welcome and the PREFIX
    // value are taken over, while the ready event, the joins and the channel's entry in the list
    // happen once.
    EXPECT_EQ(Session->OwnNick(), u"me_");
    EXPECT_EQ(Session->IRC().Support().Prefixes(), "@+");
    EXPECT_THAT(Added, ElementsAre("0|0|#a"));
}

TEST_F(SessionTest, JoinedChannelsKeepTheSettingOrderAheadOfOthers)
{
    AddChannel(*Session->Setting(), {"#a", 0, "", false});
    AddChannel(*Session->Setting(), {"#b", 0, "", false});
    Register();
    for (const char* name : {"#z", "#b", "#a"}) {
        JoinChannel(name, "@me");
    }
    // An entry reads server index, position and channel. #z is put at 0, then #b goes ahead of it
    // because it is in the setting, and #a goes ahead of #b, so all three are inserted at position
    // 0 and the final order is #a, #b, #z.
    EXPECT_THAT(Added, ElementsAre("0|0|#z", "0|0|#b", "0|0|#a"));
    std::vector<WideString> names;
    Session->JoinedChannelNames(names);
    EXPECT_THAT(names, ElementsAre(u"#a", u"#b", u"#z"));
    EXPECT_TRUE(Session->IsJoined(u"#b"));
    Feed(":me!user@local PART #b :bye");
    Feed(":op!op@h KICK #a me :out");
    // Positions are those held just before the removal. #b leaves from 1 while #a is still in
    // front of it, then #a leaves from 0. A listener that mirrors the list depends on the index
    // being worked out before the channel is taken out.
    EXPECT_THAT(Removed, ElementsAre("0|1|#b", "0|0|#a"));
    names.clear();
    Session->JoinedChannelNames(names);
    EXPECT_THAT(names, ElementsAre(u"#z"));
    EXPECT_EQ(Channel(u"#a"), nullptr);
}

struct TNickCase {
    TSameNameType Rule;
    std::vector<std::string> Proposed; // NICK lines after each rejection, "" when the engine gives up
};

class NickCollisionTest : public SessionTest, public ::testing::WithParamInterface<TNickCase> {};

// The underscore rule answers taro with taro_, then cuts the handle to tar_, then has nothing left
// to propose and closes the link with error -5. The number rule counts on from the handle: taro1,
// taro2, taro3. Each proposal becomes the nickname that the next 433 rejects.
TEST_P(NickCollisionTest, RejectedNicksAreReplacedByTheRule)
{
    Session->Setting()->SetHandle("taro");
    Session->Setting()->SetSameNameType(GetParam().Rule);
    Session->IRC().OnReceive = [this](TIRCSend*, const WideString&) { ++Received; };
    Session->Connect();
    ASSERT_TRUE(ServerOf(0).Accept());
    ASSERT_TRUE(Pump([&] { return Session->State() == TSessionState::ssLoggingIn; }));
    ASSERT_TRUE(ServerOf(0).Expect("NICK taro"));
    // Takes the line that follows NICK in the login, so that the next Expect meets the answer to
    // the 433.
    ServerOf(0).ReadLine();
    std::string rejected = "taro";
    for (const std::string& proposed : GetParam().Proposed) {
        Feed(":irc.test 433 * " + rejected + " :Nickname is already in use");
        if (proposed.empty()) {
            EXPECT_TRUE(Pump([&] { return !Session->Connected(); }));
            EXPECT_THAT(Errors, ElementsAre(::testing::StartsWith("0|-5|")));
            return;
        }
        EXPECT_TRUE(ServerOf(0).Expect("NICK " + proposed)) << ServerOf(0).LastMismatch();
        rejected = proposed;
    }
}

INSTANTIATE_TEST_SUITE_P(Rules, NickCollisionTest,
                         ::testing::Values(TNickCase{TSameNameType::sntUnderBar, {"taro_", "tar_", ""}},
                                           TNickCase{TSameNameType::sntNumber, {"taro1", "taro2", "taro3"}},
                                           // The questions wait for the user: the server is answered at once
                                           // by the underscore rule meanwhile.
                                           TNickCase{TSameNameType::sntHandleDialog, {"taro_", "tar_", ""}},
                                           TNickCase{TSameNameType::sntFirstConfirm, {"taro_", "tar_", ""}}));

TEST_F(SessionTest, NickDialogAsksOnceWithItsTitleAndPromptAndRenamesOnTheAnswer)
{
    Session->Setting()->SetSameNameType(TSameNameType::sntHandleDialog);
    Open();
    Feed(":irc.test 433 * me :Nickname is already in use");
    EXPECT_TRUE(ServerOf(0).Expect("NICK me_")) << ServerOf(0).LastMismatch();
    Feed(":irc.test 433 * me_ :Nickname is already in use");
    // The second rejection comes while the question is still open. The server is answered by the
    // underscore rule again, me_ and then m_, but no second question is added, and the one asked
    // still offers the original me.
    EXPECT_TRUE(ServerOf(0).Expect("NICK m_")) << ServerOf(0).LastMismatch();
    EXPECT_THAT(Questions.Asked,
                ElementsAre(u"ニックネーム変更の確認|そのニックネームは既に使われています。変更してください。|me"));
    Questions.Answer(u"other");
    EXPECT_TRUE(ServerOf(0).Expect("NICK other")) << ServerOf(0).LastMismatch();
}

TEST_F(SessionTest, RuleDialogAnswerStoresTheRuleAndRenames)
{
    Session->Setting()->SetSameNameType(TSameNameType::sntFirstConfirm);
    Open();
    Feed(":irc.test 433 * me :Nickname is already in use");
    EXPECT_TRUE(ServerOf(0).Expect("NICK me_")) << ServerOf(0).LastMismatch();
    EXPECT_THAT(Questions.Asked, ElementsAre(u"me"));
    // The rule is set before Answer, since the answer delivers both. The nickname goes out as
    // typed, me0, although the number rule on its own would propose me1; the chosen rule is stored
    // in the setting for later collisions.
    Questions.RuleChosen = TSameNameType::sntNumber;
    Questions.Answer(u"me0");
    EXPECT_TRUE(ServerOf(0).Expect("NICK me0")) << ServerOf(0).LastMismatch();
    EXPECT_EQ(Session->Setting()->SameNameType(), TSameNameType::sntNumber);
}

TEST_F(SessionTest, NickAnswerAfterTheLinkClosedIsToldAndSendsNothing)
{
    Session->Setting()->SetSameNameType(TSameNameType::sntHandleDialog);
    Open();
    Feed(":irc.test 433 * me :Nickname is already in use");
    EXPECT_TRUE(ServerOf(0).Expect("NICK me_"));
    ServerOf(0).Close();
    ASSERT_TRUE(Pump([&] { return !Session->Connected(); }));
    // The dialog may outlast the link. The answer then finds a disconnected session, and the user
    // is told in the server view that the change to "other" failed.
    Questions.Answer(u"other");
    auto* server = static_cast<TRecordingView*>(Session->ExistingServerView());
    ASSERT_NE(server, nullptr);
    EXPECT_THAT(WideToUtf8(server->Text()), HasSubstr("ニックネームを other に変更できませんでした"));
}

TEST_F(SessionTest, NickAnswerAfterTheSessionIsGoneIsDropped)
{
    Session->Setting()->SetSameNameType(TSameNameType::sntHandleDialog);
    Open();
    Feed(":irc.test 433 * me :Nickname is already in use");
    ASSERT_TRUE(Questions.Pending);
    List->Terminating = true;
    // Destroys the session while its question is still pending. The test has no expectation after
    // the answer: it passes when the callback notices that the session is gone and does not touch
    // freed memory. Terminating is set first, as in a shutdown.
    List.reset();
    Questions.Answer(u"other");
}

// After the registration the proposal is still built from the handle in the setting and not from
// the nickname just refused: hanako is rejected and tar_ is sent, from taro. In the login, where
// the handle itself is refused, the first proposal is taro_.
TEST_F(SessionTest, SetNickCollisionWithUnderBarProposesTheHandleCut)
{
    Register();
    Session->Setting()->SetHandle("taro");
    Session->SetNick(u"hanako");
    EXPECT_TRUE(ServerOf(0).Expect("NICK hanako"));
    Feed(":irc.test 433 me hanako :Nickname is already in use");
    EXPECT_TRUE(ServerOf(0).Expect("NICK tar_")) << ServerOf(0).LastMismatch();
}

// The channel's view exists and takes lines although the server view is the active one. After
// dave's NICK his QUIT arrives under david, so the quit line reaches this view only if the member
// was renamed in the channel.
TEST_F(SessionTest, ChannelEventsGoToTheChannelViewWithTheirValues)
{
    Register();
    JoinChannel("#a", "@me bob carol");
    TRecordingView* view = ViewOf(Channel(u"#a"));
    ASSERT_NE(view, nullptr);
    Feed(":dave!d@pc.example JOIN :#a");
    Feed(":bob!b@h PART #a :later");
    Feed(":me!user@local KICK #a carol :reason");
    Feed(":me!user@local MODE #a +o dave");
    Feed(":dave!d@pc.example TOPIC #a :new topic");
    Feed(":dave!d@pc.example NICK :david");
    Feed(":david!d@pc.example QUIT :gone");
    WideString text = view->Text();
    EXPECT_THAT(WideToUtf8(text), HasSubstr("dave"));
    EXPECT_THAT(WideToUtf8(text), HasSubstr("me has Kicked carol out from #a (reason)"));
    EXPECT_THAT(WideToUtf8(text), HasSubstr("+o dave"));
    EXPECT_THAT(WideToUtf8(text), HasSubstr("new topic"));
    EXPECT_THAT(WideToUtf8(text), HasSubstr("david"));
    EXPECT_THAT(WideToUtf8(text), HasSubstr("gone"));
    EXPECT_EQ(Session->Caption(), Registered); // the server view is shown
}

TEST_F(SessionTest, LinesOffScreenAreCopiedToThePaneButNickLinesNever)
{
    Register();
    JoinChannel("#a", "@me bob");
    JoinChannel("#b", "@me bob");
    List->SetActive(0, u"#a");
    // Empties what the joins may have left, so that the pane holds only what the lines below put
    // there.
    Pane.Clear();
    Feed(":bob!b@h PRIVMSG #a :on screen");
    EXPECT_TRUE(Pane.IsEmpty());
    Feed(":bob!b@h PRIVMSG #b :elsewhere");
    EXPECT_THAT(WideToUtf8(Pane.Text()), HasSubstr("elsewhere"));
    Pane.Clear();
    // bob is a member of both channels, and #b is off screen, so any other kind of line would be
    // expected in the pane. The change of nickname is written to the view of #b and is not copied.
    Feed(":bob!b@h NICK :robert");
    EXPECT_TRUE(Pane.IsEmpty());
    EXPECT_THAT(WideToUtf8(ViewOf(Channel(u"#b"))->Text()), HasSubstr("robert"));
}

TEST_F(SessionTest, PrivateMessageCreatesItsViewOnceAndRaisesTheNotice)
{
    Register();
    JoinChannel("#a", "@me bob");
    // The counts are taken after the join, so that the view and member changes of #a do not mix
    // with those of the talk.
    std::size_t views = Host.Created.size();
    MembersChanges = 0;
    Feed(":bob!b@h PRIVMSG me :hello there");
    TIRCUser* bob = Session->FindUser(u"bob");
    ASSERT_NE(ViewOf(bob), nullptr);
    EXPECT_EQ(Host.Created.size(), views + 1);
    EXPECT_EQ(MembersChanges, 1);
    EXPECT_THAT(PrivateMessages, ElementsAre("0|bob"));
    EXPECT_THAT(WideToUtf8(ViewOf(bob)->Text()), HasSubstr("hello there"));
    EXPECT_THAT(WideToUtf8(Pane.Text()), HasSubstr("hello there"));
    List->SetActive(0, u"bob");
    EXPECT_EQ(List->ActiveView, ViewOf(bob));
    EXPECT_EQ(Session->Caption(), u"bobさんとの秘密の会話を行っています。");
    // The talk already has its view, which is now also the active one. The second line creates no
    // view and raises no notice, so both counts stay where the first message left them.
    Feed(":bob!b@h PRIVMSG me :again");
    EXPECT_EQ(PrivateMessages.size(), 1u);
    EXPECT_EQ(Host.Created.size(), views + 1);
}

TEST_F(SessionTest, ServerLinesAndErrorRepliesGoToTheServerView)
{
    Register();
    TRecordingView* server = static_cast<TRecordingView*>(Session->ExistingServerView());
    ASSERT_NE(server, nullptr);
    Feed(":irc.test NOTICE * :*** Looking up your hostname");
    Feed(":irc.test 372 me :- message of the day");
    Feed(":irc.test 401 me nobody :No such nick");
    // A refused nickname is answered by the collision rule, so its 433 is kept out of the server
    // view. The 401 just before it has no such handling and is shown as a reply.
    Feed(":irc.test 433 me taken :Nickname is already in use");
    std::string text = WideToUtf8(server->Text());
    EXPECT_THAT(text, HasSubstr("Welcome to the test network"));
    EXPECT_THAT(text, HasSubstr("Looking up your hostname"));
    EXPECT_THAT(text, HasSubstr("message of the day"));
    EXPECT_THAT(text, HasSubstr("No such nick"));
    EXPECT_THAT(text, ::testing::Not(HasSubstr("already in use")));
}

TEST_F(SessionTest, KickedMemberIsLeftOutOfTheFillTheKickCauses)
{
    testing::TRecordingMemberList members;
    ShownMembers = &members;
    Register();
    JoinChannel("#a", "@me bob carol");
    List->SetActive(0, u"#a");
    List->FillMemberList(members);
    EXPECT_THAT(members.Captions(), ElementsAre(u"bob", u"carol", u"me"));
    FillSnapshots.clear();
    Feed(":me!user@local KICK #a bob :out");
    ASSERT_FALSE(FillSnapshots.empty());
    // The first fill after the kick is checked as well as the final list, because a later fill
    // could hide that bob was still listed in the first. KickedNick must be empty again
    // afterwards, since a nickname left there would go on being filtered.
    EXPECT_THAT(FillSnapshots.front(), ElementsAre(u"carol", u"me"));
    EXPECT_THAT(members.Captions(), ElementsAre(u"carol", u"me"));
    EXPECT_TRUE(Session->KickedNick().empty());
    EXPECT_EQ(members.Items.back().ImageIndex, 0);
}

struct TCallCase {
    bool CheckCall;
    const char* Text;
    const char* Kind;
    bool Calls;
};

class CallTest : public SessionTest, public ::testing::WithParamInterface<TCallCase> {};

// A call needs the channel's own switch, a keyword in the text and no quiet word. The channel has
// to be in the setting, because the switch is stored there with the channel.
TEST_P(CallTest, KeywordInAChannelCallsByTheChannelSwitch)
{
    TKeywordList keywords;
    keywords.Add(u"taro");
    Fonts->FontData().SetCallKeyWord(keywords);
    TKeywordList quiet;
    quiet.Add(u"quiet");
    Fonts->FontData().SetUnCallKeyWord(quiet);
    AddChannel(*Session->Setting(), {"#a", 0, "", false});
    Session->Setting()->Items(0)->SetCheckCall(GetParam().CheckCall);
    Register();
    JoinChannel("#a", "@me bob");
    Feed(std::string(":bob!b@h ") + GetParam().Kind + " #a :" + GetParam().Text);
    if (GetParam().Calls) {
        // An alert reads server index, server name, channel and sender.
        EXPECT_THAT(Alerts.Calls, ElementsAre("0|test|#a|bob"));
    } else {
        EXPECT_TRUE(Alerts.Calls.empty());
    }
}

// Keywords are case-sensitive, so "Taro" does not match taro. A quiet word cancels a call that a
// keyword would raise, and a NOTICE does not call, but an action does. The literal is split after
// \x01 because the A and C of ACTION are hexadecimal digits and would be read as part of the
// escape.
INSTANTIATE_TEST_SUITE_P(Cases, CallTest,
                         ::testing::Values(TCallCase{true, "hi taro", "PRIVMSG", true},
                                           TCallCase{false, "hi taro", "PRIVMSG", false},
                                           TCallCase{true, "hi Taro", "PRIVMSG", false},
                                           TCallCase{true, "hi taro, quiet", "PRIVMSG", false},
                                           TCallCase{true, "hi taro", "NOTICE", false},
                                           TCallCase{true,
                                                     "\x01"
                                                     "ACTION waves at taro\x01",
                                                     "PRIVMSG", true}));

TEST_F(SessionTest, TheCurrentNicknameCallsWithNoKeywordSaved)
{
    ASSERT_TRUE(Fonts->FontData().CallKeyWord().Items().empty());
    ASSERT_TRUE(Fonts->FontData().IsCallOwnNick());
    Register();
    JoinChannel("#a", "@me bob");
    // The own nickname matches without regard to case but only as a whole word: "Me," calls, while
    // the "me" inside "some" and "time" does not. After the change to taro, "me?" is silent and
    // "taro:" calls, which makes two alerts in all, so the nickname is looked up when the line
    // arrives.
    Feed(":bob!b@h PRIVMSG #a :Me, look at this");
    Feed(":bob!b@h PRIVMSG #a :some time later");
    EXPECT_THAT(Alerts.Calls, ElementsAre("0|test|#a|bob"));
    Feed(":me!user@local NICK :taro");
    Feed(":bob!b@h PRIVMSG #a :me?");
    Feed(":bob!b@h PRIVMSG #a :taro: and now");
    EXPECT_THAT(Alerts.Calls, ElementsAre("0|test|#a|bob", "0|test|#a|bob"));
    EXPECT_EQ(Session->OwnNick(), u"taro");
}

TEST_F(SessionTest, MacroAnsweringWithTwoCommandsSendsAndEchoesBoth)
{
    // Both entries match the same line and run in file order. A raw PRIVMSG to a joined channel is
    // sent as an ordinary message of ours, seen in the spelling Privmsg, and is therefore echoed
    // into the channel's view.
    WriteMacroFile("answer", {MacroLine("*", "Privmsg", "#a", "*hello*", "Raw", "", "PRIVMSG #a :one"),
                              MacroLine("*", "Privmsg", "#a", "*hello*", "Raw", "", "PRIVMSG #a :two")});
    Session->Setting()->SetUseMacros({"answer"});
    Register();
    JoinChannel("#a", "@me bob");
    Feed(":bob!b@h PRIVMSG #a :hello all");
    EXPECT_THAT(SentLines(), ElementsAre("Privmsg #a :one", "Privmsg #a :two"));
    std::vector<WideString> lines = ViewOf(Channel(u"#a"))->Lines();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_THAT(WideToUtf8(lines[lines.size() - 2]), HasSubstr("one"));
    EXPECT_THAT(WideToUtf8(lines.back()), HasSubstr("two"));
}

TEST_F(SessionTest, SelfAnsweringMacroStopsAtTheBoundWithOneLine)
{
    // The sender mask * also matches ourselves, so each echoed "again" fires the macro once more
    // until MaxMacroDepth answers have gone out. The second round must send just as many: the
    // depth belongs to one incoming line and starts from zero for the next.
    WriteMacroFile("loop", {MacroLine("*", "Privmsg", "#a", "*", "Raw", "", "PRIVMSG #a :again")});
    Session->Setting()->SetUseMacros({"loop"});
    Register();
    JoinChannel("#a", "@me bob");
    for (int round = 0; round < 2; ++round) {
        Feed(":bob!b@h PRIVMSG #a :start");
        std::vector<std::string> sent = SentLines();
        EXPECT_EQ(sent.size(), static_cast<std::size_t>(MaxMacroDepth));
        EXPECT_THAT(sent, ::testing::Each("Privmsg #a :again"));
    }
    EXPECT_EQ(StoppedChainLines(), 2); // once per round
}

TEST_F(SessionTest, ManyAnswersPerLevelStopAtTheChainBudget)
{
    // Nine answers that end there and one that fires again: ten lines a level would pass the budget.
    std::vector<std::string> macros(9, MacroLine("*", "Privmsg", "#a", "start|again", "Raw", "", "PRIVMSG #a :noise"));
    macros.push_back(MacroLine("*", "Privmsg", "#a", "start|again", "Raw", "", "PRIVMSG #a :again"));
    WriteMacroFile("many", macros);
    Session->Setting()->SetUseMacros({"many"});
    Register();
    JoinChannel("#a", "@me bob");
    Feed(":bob!b@h PRIVMSG #a :start");
    // "noise" does not match the mask, so only the tenth answer of a level starts the next. Six
    // levels send 60 lines and the first four of the seventh bring the total to 64, where the
    // chain stops. The stop is reported once, however many answers are left over.
    EXPECT_EQ(SentLines().size(), 64u);
    EXPECT_EQ(StoppedChainLines(), 1);
}

TEST_F(SessionTest, MacroReplyToAPartnerEchoesIntoTheOwnNicksTalk)
{
    WriteMacroFile("reply", {MacroLine("bob", "Privmsg", "bob", "hi", "Raw", "", "PRIVMSG bob :hello bob")});
    Session->Setting()->SetUseMacros({"reply"});
    Register();
    JoinChannel("#a", "@me bob");
    Feed(":bob!b@h PRIVMSG me :hi");
    EXPECT_THAT(SentLines(), ElementsAre("Privmsg bob :hello bob"));
    // The reply is sent to bob, but its echo is placed in the view of our own nickname. The view
    // of bob, made by his message, keeps only what he wrote. Moving the echo to the partner's view
    // would change both checks.
    EXPECT_EQ(ViewOf(Session->FindUser(u"bob"))->Text().find(u"hello bob"), WideString::npos);
    TRecordingView* own = ViewOf(Session->FindUser(u"me"));
    ASSERT_NE(own, nullptr);
    EXPECT_THAT(WideToUtf8(own->Text()), HasSubstr("hello bob"));
}

// The macro would match any notice, yet nothing is sent. IRC keeps notices free of automatic
// answers so that two programs cannot go on replying to each other.
TEST_F(SessionTest, NoticeRunsNoMacros)
{
    WriteMacroFile("answer", {MacroLine("*", "Notice", "*", "*", "Raw", "", "PRIVMSG #a :reply")});
    Session->Setting()->SetUseMacros({"answer"});
    Register();
    JoinChannel("#a", "@me bob");
    Feed(":bob!b@h NOTICE #a :hello");
    EXPECT_TRUE(SentLines().empty());
}

TEST_F(SessionTest, SayShowsSendsAndRunsMacrosLineByLine)
{
    WriteMacroFile("own", {MacroLine("%me", "Privmsg", "#a", "*", "Send", "#a", "seen")});
    Session->Setting()->SetUseMacros({"own"});
    Register();
    JoinChannel("#a", "@me bob");
    List->SetActive(0, u"#a");
    TRecordingView* view = ViewOf(Channel(u"#a"));
    int before = view->LineCount();
    // Both \r\n and a lone \n end a line, and the empty line is dropped, so three messages remain.
    // %me stands for our nickname, and the macro answers each message before the next one is sent;
    // that gives six lines in turn, each of them also shown.
    List->SayToActive(skPrivMsg, u"one\r\n\r\ntwo\nthree");
    EXPECT_THAT(SentLines(), ElementsAre("Privmsg #a :one", "Notice #a :seen", "Privmsg #a :two", "Notice #a :seen",
                                         "Privmsg #a :three", "Notice #a :seen"));
    EXPECT_GE(view->LineCount() - before, 6);
    // The message from bob comes first, so that there is a talk with him to show the action in.
    Feed(":bob!b@h PRIVMSG me :hi");
    Session->Say(skAction, u"bob", u"waves");
    EXPECT_THAT(SentLines(), ElementsAre("Privmsg bob :\x01"
                                         "ACTION waves\x01"));
    EXPECT_THAT(WideToUtf8(ViewOf(Session->FindUser(u"bob"))->Text()), HasSubstr("waves"));
    // Text without a target, or for a channel we have not joined, is dropped without a line to the
    // server.
    Session->Say(skPrivMsg, u"", u"dropped");
    Session->Say(skPrivMsg, u"#nowhere", u"dropped");
    EXPECT_TRUE(SentLines().empty());
}

TEST_F(SessionTest, SayShowsEachPieceOfALongLineAsItsOwnLine)
{
    Register();
    JoinChannel("#a", "@me bob");
    List->SetActive(0, u"#a");
    TRecordingView* view = ViewOf(Channel(u"#a"));
    const int before = view->LineCount();
    WideString text;
    // Forty times twelve characters are 480, at two bytes each in JIS, which is 960 bytes before
    // any escape sequences. One IRC line cannot hold that, so at least two pieces must follow.
    for (int i = 0; i < 40; ++i)
        text += u"長い行を分けて送ります。";
    List->SayToActive(skPrivMsg, text);
    const std::vector<std::string> sent = SentLines();
    ASSERT_GE(sent.size(), 2u);
    WideString received;
    for (const std::string& line : sent) {
        // The limit of 512 bytes applies to the line as other clients receive it. The server puts
        // our prefix in front when it relays the message, so the prefix and the closing two bytes
        // CR LF are counted along with what we sent.
        EXPECT_LE(std::string_view(":me!user@local ").size() + line.size() + 2, 512u) << line;
        // Each piece is decoded by itself. A cut through a two-byte character, or a piece that
        // relied on the escape sequence of the one before, would spoil the joined text.
        received += DecodeText(cpJIS, line.substr(std::string_view("Privmsg #a :").size()));
    }
    EXPECT_EQ(received, text);
    EXPECT_EQ(view->LineCount() - before, static_cast<int>(sent.size()));
}

struct TAutoOpCase {
    const char* Names;
    std::vector<AnsiString> Masks;
    bool Given;
};

class AutoOpTest : public SessionTest, public ::testing::WithParamInterface<TAutoOpCase> {};

// Names is the member list the server sends on our join, where @ marks operators, so "@me" gives
// us the status that is needed before we can pass it on. Masks are those saved for the channel.
TEST_P(AutoOpTest, JoinerGetsOperatorStatusOnlyWhenWeAreOperatorAndAMaskMatches)
{
    AddChannel(*Session->Setting(), {"#a", 0, "", false});
    Session->Setting()->Items(0)->SetAutoOP(GetParam().Masks);
    Register();
    JoinChannel("#a", GetParam().Names);
    Feed(":alice!al@pc1.EXAMPLE JOIN :#a");
    EXPECT_THAT(WideToUtf8(ViewOf(Channel(u"#a"))->Text()), HasSubstr("alice"));
    std::vector<std::string> sent = SentLines();
    if (GetParam().Given) {
        EXPECT_THAT(sent, ElementsAre("MODE #a +o alice"));
    } else {
        EXPECT_TRUE(sent.empty());
    }
}

// The mask *.example matches pc1.EXAMPLE, so the host is compared without regard to case. An odd
// entry such as "[" must not stop the list: the next mask still matches. An empty list gives
// nobody the status.
INSTANTIATE_TEST_SUITE_P(Cases, AutoOpTest,
                         ::testing::Values(TAutoOpCase{"@me bob", {"*!*@*.example"}, true},
                                           TAutoOpCase{"me bob", {"*!*@*.example"}, false},
                                           TAutoOpCase{"@me bob", {"*!*@other"}, false},
                                           TAutoOpCase{"@me bob", {"[", "*!al@*"}, true},
                                           TAutoOpCase{"@me bob", {}, false}));

// Our own status and the joiners' after the lines real servers write; the next joiner still gets
// operator status when we hold it.
struct TAutoOpDialectCase {
    const char* Names;
    std::vector<const char*> Lines;
    bool Given;
};

class AutoOpDialectTest : public SessionTest, public ::testing::WithParamInterface<TAutoOpDialectCase> {};

TEST_P(AutoOpDialectTest, JoinersAreOppedWhileWeHoldOperatorStatus)
{
    AddChannel(*Session->Setting(), {"#a", 0, "", false});
    Session->Setting()->Items(0)->SetAutoOP({"*!*@*.example"});
    Register();
    JoinChannel("#a", GetParam().Names);
    for (const char* line : GetParam().Lines) {
        Feed(line);
    }
    // Discards what was sent during the join and the mode lines, so that only the reaction to the
    // next joiner is judged.
    SentLines();
    Feed(":alice!al@pc1.example JOIN :#a");
    std::vector<std::string> sent = SentLines();
    if (GetParam().Given) {
        EXPECT_THAT(sent, ElementsAre("MODE #a +o alice"));
    } else {
        EXPECT_TRUE(sent.empty());
    }
}

// Which name a letter applies to depends on the parameters before it: in "-k+o * me" the k takes
// the *, leaving me for o, and in "+bv-o" the third parameter is ours. Half-operator status is not
// enough. After "+qo me me" and "-o me" the q remains and still counts, so the statuses are kept
// separately and not as one flag.
INSTANTIATE_TEST_SUITE_P(
    Servers, AutoOpDialectTest,
    ::testing::Values(
        TAutoOpDialectCase{"me bob helper", {":bob!b@h MODE #a -k+o * me"}, true},
        TAutoOpDialectCase{"me bob helper", {":bob!b@h MODE #a +ho helper me"}, true},
        TAutoOpDialectCase{"me bob helper", {":bob!b@h MODE #a +Io *!*@x.example me"}, true},
        TAutoOpDialectCase{"me bob helper", {":bob!b@127.0.0.1 MODE #a +o :me"}, true},
        TAutoOpDialectCase{
            "me bob helper", {":bob!b@h MODE #a +o me", ":bob!b@h MODE #a +bv-o *!*@bad helper :me"}, false},
        TAutoOpDialectCase{"me bob helper", {":bob!b@h MODE #a +h me"}, false},
        TAutoOpDialectCase{"me bob helper", {":bob!b@h MODE #a +qo me me", ":bob!b@h MODE #a -o me"}, true},
        TAutoOpDialectCase{"~&@me %+helper bob", {":bob!b@h MODE #a -k+h * helper"}, true},
        TAutoOpDialectCase{"%me +helper bob", {":bob!b@h MODE #a -k+v * helper"}, false}));

TEST_F(SessionTest, AutoOpUsesTheServerMasksToo)
{
    AddChannel(*Session->Setting(), {"#a", 0, "", false});
    // The channel has no masks of its own here, so the match can come only from the server's list.
    // The join of bob adds no second MODE: alice!*@* does not match him, and we are not in
    // #unsaved.
    Session->Setting()->SetAutoOP({"alice!*@*"});
    Register();
    JoinChannel("#a", "@me");
    Feed(":alice!al@pc1 JOIN :#a");
    Feed(":bob!b@pc1 JOIN :#unsaved");
    EXPECT_THAT(SentLines(), ElementsAre("MODE #a +o alice"));
}

TEST_F(SessionTest, StartMessageGoesOutOnTheFirstJoinOnly)
{
    // UTF-8 is switched on because the second message has an emoji, which the default Japanese
    // code page cannot carry.
    Session->Setting()->SetUseUTF8(true);
    Register();
    Session->QueueMessage(u"#x", u"hello x");
    Session->QueueMessage(u"#y", u"hello y 👍");
    JoinChannel("#z", "@me");
    JoinChannel("#x", "@me");
    // #z has nothing queued, so its join sends nothing. The message for #x is used up by this
    // join, and the rejoin after the PART below sends nothing for it; only #y, joined for the
    // first time, still has one waiting.
    EXPECT_THAT(SentLines(), ElementsAre("Privmsg #x :hello x"));
    Feed(":me!user@local PART #x :bye");
    JoinChannel("#x", "@me");
    JoinChannel("#y", "@me");
    EXPECT_THAT(SentLines(), ElementsAre("Privmsg #y :hello y " + EncodeUTF8(u"👍")));
    EXPECT_EQ(ViewOf(Channel(u"#x"))->Text().find(u"hello x"), WideString::npos);
}

TEST_F(SessionTest, NewChannelTakesItsDefaultsOnTheFirstModeChange)
{
    AddChannel(*Session->Setting(), {"#new", 0, "", false});
    Session->Setting()->Items(0)->SetDefaultTopic("welcome");
    Session->Setting()->Items(0)->SetDefaultMode("+nt");
    Register();
    Feed(":irc.test 005 me MODES=3 :are supported by this server");
    // We join without @, so the topic and mode cannot be set yet. They go out when the server's
    // MODE line makes us operator, the topic ahead of the modes.
    JoinChannel("#new", "me");
    MembersChanges = 0;
    Feed(":irc.test MODE #new +o me");
    std::vector<std::string> sent = SentLines();
    ASSERT_EQ(sent.size(), 2u) << ::testing::PrintToString(sent);
    EXPECT_EQ(sent[0], "Topic #new :welcome");
    EXPECT_THAT(sent[1], ::testing::StartsWith("MODE #new +"));
    EXPECT_EQ(MembersChanges, 0);
}

TEST_F(SessionTest, CTCPRepliesToOurQueriesCarryTheirCodes)
{
    Register();
    // The queries must go out first, because a reply is reported only when it answers one of ours.
    // An entry in Replies reads code, server index, nickname and text: PING, VERSION and ERROR
    // have negative codes of their own, and a command without one, such as FOO, is reported as 1.
    Session->SendCTCP(u"bob", u"PING", u"0");
    Session->SendCTCP(u"bob", u"VERSION", u"");
    Session->SendCTCP(u"bob", u"ERROR", u"");
    Session->SendCTCP(u"bob", u"FOO", u"");
    Feed(":bob!b@h NOTICE me :\x01PING 0\x01");
    Feed(":bob!b@h NOTICE me :\x01VERSION Other 1.0\x01");
    Feed(":bob!b@h NOTICE me :\x01"
         "ERROR none\x01");
    Feed(":bob!b@h NOTICE me :\x01"
         "FOO bar\x01");
    EXPECT_THAT(Replies, ElementsAre("-2|0|bob|0", "-5|0|bob|Other 1.0", "-8|0|bob|none", "1|0|bob|bar"));
}

// A reply nobody asked for, a PING with another token than ours and a second reply to one query are shown
// as lines in the server view and open nothing.
TEST_F(SessionTest, UnaskedCTCPRepliesAreLinesOnly)
{
    Register();
    Session->SendCTCP(u"bob", u"PING", u"45000.5");
    Session->SendCTCP(u"bob", u"VERSION", u"");
    Feed(":eve!e@h NOTICE me :\x01PING 0\x01");
    Feed(":eve!e@h NOTICE me :\x01VERSION Fake\x01");
    // The wrong token does not use up the open PING query, so the right answer further down is
    // still accepted. The first VERSION reply does use up its query, which turns the second into a
    // plain line. Replies from eve leave the queries to bob open, since they are kept by nickname.
    Feed(":bob!b@h NOTICE me :\x01PING 0\x01");
    Feed(":bob!b@h NOTICE me :\x01VERSION Other 1.0\x01");
    Feed(":bob!b@h NOTICE me :\x01VERSION Again\x01");
    Feed(":bob!b@h NOTICE me :\x01PING 45000.5\x01");
    EXPECT_THAT(Replies, ElementsAre("-5|0|bob|Other 1.0", "-2|0|bob|45000.5"));
    const std::string text = WideToUtf8(static_cast<TRecordingView*>(Session->ExistingServerView())->Text());
    for (const char* line :
         {"CTCP PING [eve] : 0", "CTCP VERSION [eve] : Fake", "CTCP PING [bob] : 0", "CTCP VERSION [bob] : Again"}) {
        EXPECT_THAT(text, HasSubstr(line));
    }
}

TEST_F(SessionTest, WhoisNumericsAreServerReplies)
{
    Register();
    Feed(":irc.test 311 me bob b host.example * :Bob Real");
    Feed(":irc.test 318 me bob :End of WHOIS list");
    // Numerics keep their positive number as the code. For 311 the parameters are put together as
    // nick!user@host followed by the real name; 318 has nothing to add and leaves the text empty.
    EXPECT_THAT(Replies, ElementsAre("311|0|bob|bob!b@host.example Bob Real", "318|0|bob|"));
}

TEST_F(SessionTest, InvitationsWhoisChannelsAndOffersArePassedOnWithTheServerIndex)
{
    std::vector<std::string> events;
    List->OnInvited = [&](int server, const WideString& channel, const WideString& nick, bool known, int codePage) {
        events.push_back("invited " + std::to_string(server) + " " + WideToUtf8(channel) + " " + WideToUtf8(nick) +
                         " " + (known ? "known" : "unknown") + " " + std::to_string(codePage));
    };
    List->OnWhoisChannels = [&](int server, TIRCWhoisChannelList* channels) {
        events.push_back("whois " + std::to_string(server) + " " + std::to_string(channels->Count()));
    };
    List->OnDCCSend = [&](int server, TIRCUser* user, const WideString& fileName, const WideString& address,
                          std::uint16_t port, std::int64_t fileSize) {
        events.push_back("dcc " + std::to_string(server) + " " + user->Nick() + " " + WideToUtf8(fileName) + " " +
                         WideToUtf8(address) + " " + std::to_string(port) + " " + std::to_string(fileSize));
    };
    Register();
    JoinChannel("#a", "@me");
    Feed(":bob!b@h INVITE me :#secret");
    Feed(":irc.test 319 me bob :#a @#b");
    // DCC sends the IPv4 address as one decimal number with the highest byte first: 3232235777 is
    // 192·2^24 + 168·2^16 + 1·2^8 + 1, which the handler gets as 192.168.1.1.
    Feed(":bob!b@h PRIVMSG me :\x01"
         "DCC SEND file.txt 3232235777 5000 1234\x01");
    Feed(":irc.test 341 me carol #a");
    EXPECT_THAT(events, ElementsAre("invited 0 #secret bob known 20127", "whois 0 2",
                                    "dcc 0 bob file.txt 192.168.1.1 5000 1234"));
    EXPECT_THAT(WideToUtf8(ViewOf(Channel(u"#a"))->Text()), HasSubstr("carol"));
}

TEST_F(SessionTest, EndOfConnectionReleasesEveryViewAndReports)
{
    int disconnects = 0;
    List->OnSessionDisconnect = [&](TOmbrelChatServerList*, int index) { disconnects += index == 0 ? 1 : 100; };
    Register();
    JoinChannel("#a", "@me bob");
    Feed(":bob!b@h PRIVMSG me :hi");
    // A channel view is made active, so that the end of the link has to release a view that is on
    // screen. ActiveView and the active target must both be empty afterwards, or they would refer
    // to a channel that no longer exists.
    List->SetActive(0, u"#a");
    ASSERT_NE(List->ActiveView, nullptr);
    Statuses.clear();
    ServerOf(0).Close();
    ASSERT_TRUE(Pump([&] { return !Session->Connected(); }));
    EXPECT_EQ(disconnects, 1);
    EXPECT_EQ(List->ActiveView, nullptr);
    EXPECT_TRUE(Session->ActiveTarget().empty());
    std::vector<WideString> names;
    Session->JoinedChannelNames(names);
    EXPECT_TRUE(names.empty());
    EXPECT_THAT(Statuses, ElementsAre(NotConnected));
    ASSERT_EQ(Errors.size(), 1u);
    EXPECT_THAT(Errors[0], ::testing::StartsWith("0|10054|"));
    std::vector<WideString> lines = static_cast<TRecordingView*>(Session->ExistingServerView())->Lines();
    EXPECT_EQ(lines.size(), 1u); // cleared, then the ERROR line
    // The server view outlives the connection and can be shown again, unlike those of channels and
    // talks.
    List->SetActive(0, WideString());
    EXPECT_EQ(List->ActiveView, Session->ExistingServerView());
}

TEST_F(SessionTest, OwnQuitShowsAQuitLineAndNoError)
{
    Register();
    // After our own QUIT the closing of the link is expected. It leaves the quit text in the
    // server view and no entry in Errors, whereas the same Close without a QUIT is reported as an
    // error.
    Session->Quit(u"good night");
    EXPECT_TRUE(ServerOf(0).Expect("QUIT :good night"));
    ServerOf(0).Close();
    ASSERT_TRUE(Pump([&] { return !Session->Connected(); }));
    EXPECT_TRUE(Errors.empty());
    EXPECT_THAT(WideToUtf8(static_cast<TRecordingView*>(Session->ExistingServerView())->Text()),
                HasSubstr("good night"));
}

TEST_F(SessionTest, ShutdownEndsAConnectionWithoutLineOrError)
{
    Register();
    // Must be set before the link closes, because the end of the connection is handled inside
    // Pump. The view is emptied as usual, but with the program going down nothing is written to it
    // afterwards.
    List->Terminating = true;
    ServerOf(0).Close();
    ASSERT_TRUE(Pump([&] { return !Session->Connected(); }));
    EXPECT_TRUE(Errors.empty());
    EXPECT_TRUE(Session->ExistingServerView()->IsEmpty());
}

TEST_F(SessionTest, OperationsSendTheirLines)
{
    Register();
    JoinChannel("#a", "@me bob");
    // In a joined channel the kick goes out as "Kick"; for #b, which we are not in, it is sent as
    // a plain "KICK". An invitation to a name that is no channel and a PART from a channel we are
    // not in send nothing.
    Session->Kick(u"#a", u"bob", u"bye");
    Session->Kick(u"#b", u"bob", u"bye");
    Session->Invite(u"bob", u"#a");
    Session->Invite(u"bob", u"notachannel");
    Session->Whois(u"bob");
    Session->PartChannel(u"#none", u"x");
    Session->PartChannel(u"#a", u"later");
    EXPECT_THAT(SentLines(),
                ElementsAre("Kick #a bob :bye", "KICK #b bob :bye", "INVITE bob :#a", "WHOIS bob", "Part #a :later"));
    // The old content of the vector is replaced, and our own nickname is left out. bob is still
    // known although a kick and a PART were sent, because members change when the server's lines
    // arrive and this server sends none back.
    std::vector<WideString> nicks{u"stale"};
    Session->KnownNicks(nicks);
    EXPECT_THAT(nicks, ElementsAre(u"bob"));
}

} // namespace
} // namespace ombrel
