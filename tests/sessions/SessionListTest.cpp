// The session list: which view is on screen, the member list (filled from scratch and kept in step
// incrementally), re-matching sessions after the server list was edited, and the shared switch.
#include "sessions/SessionTestSupport.h"

#include <gmock/gmock.h>
#include <random>

namespace ombrel {
namespace {

using testing::AddChannel;
using ::testing::ElementsAre;
using testing::TMemberItem;
using testing::TRecordingMemberList;
using testing::TSessionFixture;

// Tests feed server lines to sessions on scripted servers and look at what the list then shows.
// Expected works from the channel's own members, so it gives a reference that does not pass
// through the incremental updates under test.
class SessionListTest : public TSessionFixture {
protected:
    // The engine's channel of the session at that index, looked up on each call, so that no
    // pointer is kept across a part and a new join.
    TIRCChannel* Channel(int index, const char16_t* name) const
    {
        return List->Items(index)->IRC().Channels()->Find(name);
    }

    // What a fill from scratch shows: every member in member-list order, selection by caption.
    static std::vector<TMemberItem> Expected(const TIRCChannel& channel, const std::vector<WideString>& selected)
    {
        std::vector<TMemberItem> items;
        for (int i = 0; i < channel.Members.Count(); ++i) {
            const TIRCChannelMember& member = *channel.Members.Items(i);
            WideString caption = Utf8ToWide(member.Name);
            bool isSelected = std::find(selected.begin(), selected.end(), caption) != selected.end();
            // Selection goes by caption, as in the list. A selected nick that changes its name is
            // therefore expected to come back unselected.
            items.push_back({caption, member.State(), isSelected});
        }
        return items;
    }

    // #big, us and 40 members (every seventh voiced), on screen in Members with m20 and m7 selected.
    void ShowBigChannel(TRecordingMemberList& members)
    {
        AddSession();
        Register();
        std::string names = "@me";
        for (int i = 0; i < 40; ++i) {
            // The voiced members are m0, m7, m14, m21, m28 and m35, so m7 starts with a status and
            // m20 without one.
            names += " " + std::string(i % 7 == 0 ? "+" : "") + "m" + std::to_string(i);
        }
        JoinChannel("#big", names);
        // The channel is made active before the fill, because the fill shows whatever target is
        // active.
        List->SetActive(0, u"#big");
        ShownMembers = &members;
        List->FillMemberList(members);
        members.Select(u"m20");
        members.Select(u"m7");
    }
};

TEST_F(SessionListTest, SetActiveShowsTheTargetsViewAndHidesTheOldOne)
{
    AddSession("zero");
    TOmbrelChatServer* session = AddSession("one");
    // #b is saved in the settings but never joined, so it is a known channel without a view.
    AddChannel(*session->Setting(), {"#b", 0, "", false});
    Register(1);
    JoinChannel("#a", "@me bob", 1);
    List->SetActive(0, WideString());
    auto* zeroView = static_cast<TRecordingView*>(List->Items(0)->ExistingServerView());
    ASSERT_NE(zeroView, nullptr);
    EXPECT_TRUE(zeroView->Visible());
    EXPECT_EQ(List->ActiveView, zeroView);

    List->SetActive(1, u"#a");
    TRecordingView* channelView = ViewOf(Channel(1, u"#a"));
    EXPECT_EQ(List->ActiveView, channelView);
    EXPECT_TRUE(channelView->Visible());
    EXPECT_FALSE(zeroView->Visible());
    EXPECT_EQ(Host.PopupGiven.back(), channelView);

    List->SetActive(1, u"#b");
    // Selecting a channel that has no view must clear the screen and the target instead of leaving
    // the view of #a up.
    EXPECT_EQ(List->ActiveView, nullptr);
    EXPECT_TRUE(session->ActiveTarget().empty());
    EXPECT_FALSE(channelView->Visible());

    // There are two sessions, so index 5 is out of range and has to act as no selection at all: no
    // view, no session, empty caption.
    List->SetActive(5, u"#a");
    EXPECT_EQ(List->ActiveView, nullptr);
    EXPECT_EQ(List->Active(), nullptr);
    EXPECT_TRUE(List->Caption().empty());
}

TEST_F(SessionListTest, URLClicksOfTheShownViewReachTheList)
{
    AddSession();
    std::vector<WideString> clicked;
    // The handler is set on the list, before any view is shown. The click starts in the view and
    // has to be passed on through the list.
    List->OnURLClick = [&](IRichView*, const WideString& url) { clicked.push_back(url); };
    List->SetActive(0, WideString());
    static_cast<TRecordingView*>(List->ActiveView)->ClickURL(u"http://example.jp/");
    EXPECT_THAT(clicked, ElementsAre(u"http://example.jp/"));
}

TEST_F(SessionListTest, StatusAndMembersEventsOnlyForWhatIsOnScreen)
{
    AddSession("zero");
    AddSession("one");
    Register(1);
    JoinChannel("#a", "@me bob", 1);
    List->SetActive(0, WideString());
    // Joining and activating have already raised events, so the records are emptied here to hold
    // only what the next two lines cause.
    Statuses.clear();
    MembersChanges = 0;
    // Session 0 is on screen, and these lines go to a channel of session 1. Both change that
    // channel, yet neither may raise an event for the screen.
    Feed(":bob!b@h TOPIC #a :hidden topic", 1);
    Feed(":carol!c@h JOIN :#a", 1);
    EXPECT_TRUE(Statuses.empty());
    EXPECT_EQ(MembersChanges, 0);
    List->SetActive(1, u"#a");
    Feed(":bob!b@h TOPIC #a :shown topic", 1);
    Feed(":dave!d@h JOIN :#a", 1);
    EXPECT_THAT(Statuses, ElementsAre(u"shown topic"));
    // Only a lower bound, as the exact number of events for one join is not what this test pins
    // down.
    EXPECT_GE(MembersChanges, 1);
    EXPECT_EQ(List->Caption(), u"shown topic");
}

TEST_F(SessionListTest, FillListsPrivatePartnersWithoutIconsWhenNoChannelIsShown)
{
    AddSession();
    Register();
    JoinChannel("#a", "@me bob carol");
    // carol writes before alice, but the list is expected in the order of names. bob shares the
    // channel without having written in private, so he must not appear.
    Feed(":carol!c@h PRIVMSG me :psst");
    Feed(":alice!a@h PRIVMSG me :hi");
    List->SetActive(0, WideString());
    TRecordingMemberList members;
    // An entry put in beforehand, selected and with an icon. The fill has to keep the selection of
    // carol while her icon goes, from 0 to -1.
    members.Insert(0, u"carol", 0, true);
    int handlerCalls = 0;
    members.OnSelectionChange = [&](IMemberListView*) { ++handlerCalls; };
    List->FillMemberList(members);
    EXPECT_THAT(members.Items, ElementsAre(TMemberItem{u"alice", -1, false}, TMemberItem{u"carol", -1, true}));
    EXPECT_EQ(members.Depth, 0);
    // The handler is still set after the fill, yet the count at the end is 0: refilling changes
    // rows and selection without reporting it as a choice of the user.
    ASSERT_TRUE(members.OnSelectionChange);
    // With index -1 no session is active, and the fill then empties the list and takes the handler
    // off too.
    List->SetActive(-1, WideString());
    List->FillMemberList(members);
    EXPECT_TRUE(members.Items.empty());
    EXPECT_FALSE(members.OnSelectionChange);
    EXPECT_EQ(handlerCalls, 0);
}

TEST_F(SessionListTest, IncrementalMemberListMatchesAFillFromScratch)
{
    TRecordingMemberList members;
    ShowBigChannel(members);
    // Taken after the first fill. The comparison at the end then proves that no later line emptied
    // the list and rebuilt it.
    int clears = members.Clears;
    // Among these are a rename that differs only in case, a rename to m14, which is already there,
    // and x1 and X2, whose order must not depend on case.
    const std::vector<std::string> lines = {
        ":x1!x@h JOIN :#big",
        ":m3!m@h PART #big :bye",
        ":me!user@local MODE #big +o m5",
        ":me!user@local MODE #big +v-v x1 m0",
        ":m7!m@h NICK :m7b",
        ":me!user@local KICK #big m9 :out",
        ":m11!m@h QUIT :gone",
        ":m12!m@h NICK :M12",
        ":m13!m@h NICK :m14",
        ":X2!x@h JOIN :#big",
        ":me!user@local MODE #big +ov m20 m21",
    };
    for (const std::string& line : lines) {
        int inserts = members.Inserts;
        int deletes = members.Deletes;
        Feed(line);
        // m7 becomes m7b in the fifth line. Its caption is then no longer among the selected ones,
        // so from there on only m20 is expected to be selected.
        std::vector<TMemberItem> expected = Expected(*Channel(0, u"#big"), {u"m20", u"m7"});
        EXPECT_EQ(members.Items.size(), expected.size()) << line;
        // Stops at the shorter list, so a difference in size is reported above and does not lead
        // to reading past the end.
        for (std::size_t i = 0; i < std::min(expected.size(), members.Items.size()); ++i) {
            EXPECT_EQ(members.Items[i], expected[i]) << line << " at " << i;
        }
        // A rename can move a row, which costs one delete and one insert. More than two means that
        // rows were rebuilt which the line did not touch.
        EXPECT_LE(members.Inserts - inserts + members.Deletes - deletes, 2) << line;
    }
    EXPECT_EQ(members.Clears, clears);
    EXPECT_EQ(members.Depth, 0);

    TRecordingMemberList fresh;
    fresh.Items = members.Items; // the same selection to keep
    List->FillMemberList(fresh);
    // The kept list is also compared with a real fill, not only with Expected, so the two ways of
    // filling cannot drift apart.
    EXPECT_EQ(fresh.Items, members.Items);
}

// Lines read in one go fill the list once, after the last: the same nicks joining, leaving, renamed and
// kicked within them end as a fill from scratch would show them.
TEST_F(SessionListTest, OneFillAfterABurstMatchesAFillFromScratch)
{
    TRecordingMemberList members;
    ShowBigChannel(members);
    const std::vector<std::string> lines = {
        ":x1!x@h JOIN :#big",
        ":x1!x@h PART #big :bye",
        ":x1!x@h JOIN :#big",
        ":me!user@local MODE #big +o x1",
        ":m3!m@h NICK :M3",
        ":M3!m@h NICK :m3x",
        ":m4!m@h PART #big :bye",
        ":m7!m@h PART #big :bye",
        ":m7!m@h JOIN :#big",
        ":me!user@local KICK #big m10 :out",
        ":me!user@local KICK #big m9 :out",
        ":m9!m@h JOIN :#big",
        ":m12!m@h NICK :M12",
        ":M12!m@h PART #big :bye",
        ":m12!m@h JOIN :#big",
        ":m13!m@h QUIT :gone",
        ":y2!y@h JOIN :#big",
        ":y2!y@h NICK :m13",
        ":m20!m@h NICK :a20",
        ":a20!m@h NICK :m20",
    };
    std::string burst;
    for (const std::string& line : lines) {
        burst += line + "\r\n";
    }
    const int fills = MembersChanges;
    const int inserts = members.Inserts;
    const int deletes = members.Deletes;
    const int splices = members.Splices;
    // Received counts the lines handled so far. Waiting for this total makes sure the whole burst
    // has been worked through before anything is compared.
    const int target = Received + static_cast<int>(lines.size());
    // All lines go out in a single send, so that they can be read in one go; line by line, each
    // could bring a fill of its own.
    ServerOf(0).SendRaw(burst);
    ASSERT_TRUE(Pump([&] { return Received >= target; }));
    // m7 and m20 are expected to be still selected, although m7 left and came back and m20 had
    // another name for a while. Only a list that never showed the steps in between can keep them.
    EXPECT_EQ(members.Items, Expected(*Channel(0, u"#big"), {u"m20", u"m7"}));
    EXPECT_EQ(MembersChanges - fills, 1);
    // In one change: x1 and m3x come, m3, m4 and m10 go; the rest end as they began.
    EXPECT_EQ(members.Splices - splices, 1);
    // x1 comes, goes and comes again but counts once. m3 becomes M3 and then m3x, which is one
    // insert and one delete. m13 quits and y2 takes the name, so that row stays.
    EXPECT_EQ(members.Inserts - inserts, 2);
    EXPECT_EQ(members.Deletes - deletes, 3);
    EXPECT_EQ(members.Depth, 0);
}

TEST_F(SessionListTest, MemberListShowsNamesWithoutPrefixesAndTheHighestStatus)
{
    AddSession();
    Register();
    // This line must come before the join, because it tells which prefix belongs to which mode: ~
    // to q, & to a, @ to o, % to h and + to v.
    Feed(":irc.test 005 me PREFIX=(qaohv)~&@%+ CHANMODES=beI,k,l,imnst :are supported");
    JoinChannel("#c", "@+hanako ~&owner %saburo me!user@local +jiro!j@h");
    List->SetActive(0, u"#c");
    TRecordingMemberList members;
    ShownMembers = &members;
    List->FillMemberList(members);
    // The @ alone or ~& gives 0, + gives 1, @ with + gives 2, % gives 3 and no prefix -1. Several
    // prefixes and the address after the nick must not end up in the caption.
    EXPECT_THAT(members.Items, ElementsAre(TMemberItem{u"hanako", 2}, TMemberItem{u"jiro", 1}, TMemberItem{u"me", -1},
                                           TMemberItem{u"owner", 0}, TMemberItem{u"saburo", 3}));
    Feed(":saburo!s@h PART #c :bye");
    // owner loses q but still has a, and so stays at 0. jiro is named with a colon as the last
    // argument and goes from voice to half-op, 1 to 3.
    Feed(":owner!o@h MODE #c -q+h owner :jiro");
    EXPECT_THAT(members.Items, ElementsAre(TMemberItem{u"hanako", 2}, TMemberItem{u"jiro", 3}, TMemberItem{u"me", -1},
                                           TMemberItem{u"owner", 0}));
}

TEST_F(SessionListTest, NamesListAndRejoinRefillTheShownList)
{
    AddSession();
    Register();
    JoinChannel("#a", "@me bob");
    List->SetActive(0, u"#a");
    TRecordingMemberList members;
    ShownMembers = &members;
    List->FillMemberList(members);
    // A NAMES reply nobody joined for, with two nicks the channel did not have. The shown list has
    // to follow it without a call to FillMemberList.
    Feed(":irc.test 353 me = #a :carol +dave");
    Feed(":irc.test 366 me #a :End of NAMES list");
    EXPECT_EQ(members.Items, Expected(*Channel(0, u"#a"), {}));
    Feed(":me!user@local PART #a :bye");
    JoinChannel("#a", "@me erin");
    List->SetActive(0, u"#a");
    List->FillMemberList(members);
    // After the part and the new join the channel is looked up again, so the list is compared with
    // the members of the new stay.
    EXPECT_EQ(members.Items, Expected(*Channel(0, u"#a"), {}));
}

TEST_F(SessionListTest, RebuildKeepsTheSessionsOfRemainingServers)
{
    AddSession("A");
    TOmbrelChatServer* b = AddSession("B");
    TOmbrelChatServer* c = AddSession("C");
    Register(1);
    Register(2);
    TIRCConnectServerList edited;
    // The edits are made on a copy, as Rebuild needs the old and the new list side by side to tell
    // which sessions go on.
    edited.Assign(&Settings);
    edited.Delete(0);
    edited.Items(0)->SetName("b"); // names match ignoring case
    List->Rebuild(Settings, edited);
    ASSERT_EQ(List->Count(), 2);
    // The pointers are compared, not the names: the same session objects must go on, with their
    // connections open, though both have moved up by one.
    EXPECT_EQ(List->Items(0), b);
    EXPECT_EQ(List->Items(1), c);
    EXPECT_TRUE(b->Connected());
    EXPECT_TRUE(c->Connected());
    // The settings belong to the lasting list and not to edited, a local of this test that the
    // sessions must not point into.
    EXPECT_EQ(b->Setting(), Settings.Items(0));
    EXPECT_EQ(c->Setting(), Settings.Items(1));
    EXPECT_EQ(Settings.Items(0)->Name(), "b");
    EXPECT_EQ(b->Index(), 0);

    TIRCConnectServerList grown;
    grown.Assign(&Settings);
    grown.Add()->SetName("D");
    List->Rebuild(Settings, grown);
    ASSERT_EQ(List->Count(), 3);
    EXPECT_EQ(List->Items(1), c);
    // The added server gets a session at the end, which is not connected by the rebuild itself.
    EXPECT_FALSE(List->Items(2)->Connected());
    EXPECT_EQ(List->Items(2)->Setting(), Settings.Items(2));
}

TEST_F(SessionListTest, RebuildEndsTheConnectionOfARemovedServer)
{
    AddSession("A");
    AddSession("B");
    // The parting message is set before the list is copied and A is deleted, so it can only come
    // from the setting that is going away.
    Settings.Items(0)->SetOutMessage("see you");
    Register(0);
    TIRCConnectServerList edited;
    edited.Assign(&Settings);
    edited.Delete(0);
    List->Rebuild(Settings, edited);
    EXPECT_EQ(List->Count(), 1);
    // The session is gone from the list, but its QUIT still has to reach the server with the
    // message of its own setting.
    EXPECT_TRUE(ServerOf(0).Expect("QUIT :see you")) << ServerOf(0).LastMismatch();
}

TEST_F(SessionListTest, CycleWhenAloneReachesEveryEngine)
{
    AddSession("A");
    // Set between the two sessions on purpose: A was there before and B comes after, and both
    // engines must have the value.
    List->SetCycleWhenAlone(true);
    AddSession("B");
    EXPECT_TRUE(List->Items(0)->IRC().CycleWhenAlone);
    EXPECT_TRUE(List->Items(1)->IRC().CycleWhenAlone);
    List->SetCycleWhenAlone(false);
    EXPECT_FALSE(List->Items(0)->IRC().CycleWhenAlone);
    EXPECT_FALSE(List->Items(1)->IRC().CycleWhenAlone);
}

} // namespace
} // namespace ombrel
