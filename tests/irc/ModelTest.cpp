// The model on its own: member and user lists, mode texts and changes, and the MODE lines a channel sends.
#include "irc/ZavAVE.h"
#include "irc/ZavAVEText.h"
#include "records/CSongList.h"
#include "support/CaseName.h"
#include "support/EngineHarness.h"
#include "text/TextHelpers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace ombrel {
namespace {

using ::testing::ElementsAre;
using testing::TEngineHarness;

// Keeps the list's own order, so comparing the result checks sorting as well as content.
std::vector<std::string> MemberNames(const TIRCChannelMemberList& members)
{
    std::vector<std::string> names;
    for (int i = 0; i < members.Count(); ++i) {
        names.push_back(members.Items(i)->Name);
    }
    return names;
}

// Compares all 21 names with each other in both directions and with themselves. The bracket and
// underscore lie between upper and lower case letters in ASCII, so their place depends on which
// way case is folded; the byte strings test names beyond ASCII.
TEST(NameOrderTest, ListsOrderExactlyAsCompareText)
{
    const std::vector<std::string> names = {
        "",         "a",        "A",         "ab",        "aB",       "b",         "Z",
        "[",        "_",        "~",         "\x82\x60",  "\x82\x81", "\x82\x79x", "\x82",
        "\x83\x41", "\x83\x61", "a\x82\x60", "a\x82\x81", "\xe0\x40", "\xa1",      "\x82\x60\x82\x60"};
    // Only the sign of a comparison has a meaning, so the two results are reduced to -1, 0 or 1
    // first.
    auto sign = [](int order) { return (order > 0) - (order < 0); };
    for (const std::string& a : names) {
        for (const std::string& b : names) {
            EXPECT_EQ(sign(CompareNames(a, b)), sign(CompareText(a, b))) << a << " / " << b;
        }
    }
}

// AddNames strips the prefix and turns it into a flag: @ sets Op and + sets Voice. State is -1
// with neither flag, 0 for Op alone, 1 for Voice alone and 2 for both.
TEST(MemberListTest, PrefixesGiveStatesAndTheOrderIgnoresCase)
{
    TIRCChannelMemberList members;
    members.AddNames("@Alice +bob carol");
    EXPECT_THAT(MemberNames(members), ElementsAre("Alice", "bob", "carol"));
    EXPECT_EQ(members.FindItem("carol")->State(), -1);
    EXPECT_EQ(members.FindItem("ALICE")->State(), 0);
    EXPECT_EQ(members.FindItem("bob")->State(), 1);
    members.FindItem("bob")->Op = true;
    EXPECT_EQ(members.FindItem("bob")->State(), 2);
    EXPECT_TRUE(members.IsOp("alice"));
    EXPECT_FALSE(members.IsOp("carol"));
    EXPECT_FALSE(members.IsOp("nobody"));
}

// Index records arrival, not sorted position: zed is 0 although amy sorts first. The repeated zed
// uses up no number, so mid gets 2. Adding a known name returns the existing member and ignores
// the new prefix, and an empty name gives null.
TEST(MemberListTest, IndexCountsArrivalsOnceAndExistingMembersStayUnchanged)
{
    TIRCChannelMemberList members;
    members.AddNames("zed amy zed");
    TIRCChannelMember* again = members.Add("@amy");
    EXPECT_FALSE(again->Op);
    members.Add("mid");
    EXPECT_EQ(members.FindItem("zed")->Index, 0);
    EXPECT_EQ(members.FindItem("amy")->Index, 1);
    EXPECT_EQ(members.FindItem("mid")->Index, 2);
    EXPECT_EQ(members.NextIndex, 3);
    EXPECT_EQ(members.Add(""), nullptr);
    EXPECT_EQ(members.Count(), 3);
}

// Renaming b to C meets the existing c, ignoring case. The member already there stays with its own
// spelling, and the renamed one is dropped.
TEST(MemberListTest, RenameMovesOrDropsOnCollision)
{
    TIRCChannelMemberList members;
    members.AddNames("a b c");
    int index;
    ASSERT_TRUE(members.Find("a", index));
    members.Rename(index, "zz");
    EXPECT_THAT(MemberNames(members), ElementsAre("b", "c", "zz"));
    // Rename reorders the list, so an index found before it can't be reused and has to be looked
    // up again.
    ASSERT_TRUE(members.Find("b", index));
    members.Rename(index, "C");
    EXPECT_THAT(MemberNames(members), ElementsAre("c", "zz"));
}

// 7919 shares no factor with 1000, so the products modulo 1000 give each number from 0 to 999
// once, in scattered order. The last batch is added at i = 0. N5 comes with every batch but
// matches n5, so the count stays at 1000.
TEST(MemberListTest, BisectionStaysSortedForManyNames)
{
    TIRCChannelMemberList members;
    std::string names;
    for (int i = 999; i >= 0; --i) {
        names += "n" + std::to_string(i * 7919 % 1000) + " ";
        if (i % 37 == 0) { // one NAMES reply after another
            members.AddNames(names + " N5 ");
            names.clear();
        }
    }
    EXPECT_EQ(members.Count(), 1000);
    for (int i = 0; i < 1000; i += 3) {
        members.Add("x" + std::to_string(i));
    }
    for (int i = 1; i < members.Count(); ++i) {
        // Strictly less, so a name stored twice would fail here as well as a wrong order.
        EXPECT_LT(CompareText(members.Items(i - 1)->Name, members.Items(i)->Name), 0);
    }
    int index;
    EXPECT_TRUE(members.Find("N500", index));
    EXPECT_FALSE(members.Find("n1000", index));
}

// Assign replaces the old content and takes over the source's arrival counter too, so later
// additions continue from 2. Assigning a list to a single member throws, as the types don't match.
TEST(MemberListTest, AssignCopiesFlagsAndCounter)
{
    TIRCChannelMemberList source;
    source.AddNames("@a +b");
    TIRCChannelMemberList copy;
    copy.Add("old");
    copy.Assign(source);
    EXPECT_THAT(MemberNames(copy), ElementsAre("a", "b"));
    EXPECT_TRUE(copy.FindItem("a")->Op);
    EXPECT_TRUE(copy.FindItem("b")->Voice);
    EXPECT_EQ(copy.NextIndex, 2);
    TIRCChannelMember member;
    EXPECT_THROW(member.Assign(copy), EConvertError);
}

// Adding a known nick in other letter case returns the same object and leaves its user name and
// host alone.
TEST(UserListTest, AddRenameAndTakeOver)
{
    TIRCUserList users;
    TIRCUser* alice = users.Add("@alice", "u", u"h");
    ASSERT_NE(alice, nullptr);
    EXPECT_EQ(alice->Nick(), "alice");
    EXPECT_EQ(users.Add("ALICE", "other", u"x"), alice);
    EXPECT_EQ(alice->UserName, "u");
    EXPECT_EQ(alice->Address(), u"u@h");
    EXPECT_EQ(users.Add("", "", u""), nullptr);
    users.Add("bob", "", u"");
    users.Add("zed", "z", u"");

    // A change of letter case matches the user's own entry, which must not be treated as a
    // collision and removed.
    alice->SetNick("Alice");
    EXPECT_EQ(users.FindItem("alice"), alice);
    EXPECT_EQ(alice->Nick(), "Alice");

    // The old zed entry goes, and alice's object moves to its sorted place after bob. The pointer
    // stays valid and keeps its address u@h.
    alice->SetNick("zed"); // takes over a stale entry
    EXPECT_EQ(users.Count(), 2);
    EXPECT_EQ(users.FindItem("zed"), alice);
    EXPECT_EQ(users.Items(0)->Nick(), "bob");
    EXPECT_EQ(users.FindItem("zed")->Address(), u"u@h");
}

// A host comes back exactly as set, whatever its characters, and compares equal only to itself.
TEST(UserListTest, HostsComeBackAsSet)
{
    TIRCUserList users;
    TIRCUser* user = users.Add("nick", "u", u"");
    EXPECT_EQ(user->Host(), u"");
    EXPECT_TRUE(user->HostIs(u""));
    // The values cover short and long ASCII, characters beyond one byte, U+00FF as the highest
    // one-byte value, and a lone surrogate that a conversion to UTF-8 and back could lose. The
    // pair h and H shows that hosts, unlike nicks, compare with case.
    const std::u16string hosts[] = {u"h",
                                    u"a-host-longer-than-fifteen.example.jp",
                                    u"\u30DB\u30B9\u30C8.example",
                                    u"\u00FF",
                                    std::u16string(u"\xD800x"),
                                    u"H"};
    for (const std::u16string& host : hosts) {
        user->SetHost(host);
        EXPECT_EQ(user->Host(), host);
        EXPECT_EQ(user->Address(), u"u@" + host);
        for (const std::u16string& other : hosts) {
            EXPECT_EQ(user->HostIs(other), other == host) << ::testing::PrintToString(other);
        }
        EXPECT_FALSE(user->HostIs(host + u"x"));
        EXPECT_FALSE(user->HostIs(u""));
        TIRCUserList copy;
        copy.Assign(users);
        EXPECT_EQ(copy.FindItem("nick")->Host(), host);
    }
}

// Without a host there must be no trailing @.
TEST(UserListTest, AddressWithoutHostIsTheUserName)
{
    TIRCUser user;
    user.UserName = "name";
    EXPECT_EQ(user.Address(), u"name");
}

struct TModeTextCase {
    const char* Name;
    const char16_t* Text;
    const char16_t* Normalised;
    int Limit;
    const char16_t* Key;
};

// GoogleTest finds this overload by argument type and prints the case name in place of the raw
// bytes of the struct.
void PrintTo(const TModeTextCase& c, std::ostream* os)
{
    *os << c.Name;
}

class ModeTextTest : public ::testing::TestWithParam<TModeTextCase> {};

TEST_P(ModeTextTest, SetTextReadsAndTextWritesInTheFixedOrder)
{
    TIRCChannelMode mode;
    mode.SetText(GetParam().Text);
    EXPECT_EQ(mode.Text(), GetParam().Normalised);
    EXPECT_EQ(mode.UserLimit, GetParam().Limit);
    EXPECT_EQ(mode.Key, GetParam().Key);
}

// Arguments are taken in the order of the letters: in "+kl secret 5", k takes "secret" and l takes
// 5, though l is written first on output. A limit that isn't a number leaves the limit at 0 and
// drops the l, and unknown letters are skipped.
INSTANTIATE_TEST_SUITE_P(Cases, ModeTextTest,
                         ::testing::Values(TModeTextCase{"LimitAndKey", u"+ntlk 10 x", u"+tnlk 10 x", 10, u"x"},
                                           TModeTextCase{"Empty", u"", u"+", 0, u""},
                                           TModeTextCase{"AllFlags", u"+mnstip", u"+psitnm", 0, u""},
                                           TModeTextCase{"KeyBeforeLimit", u"+kl secret 5", u"+lk 5 secret", 5,
                                                         u"secret"},
                                           TModeTextCase{"LimitNotANumber", u"+l many", u"+", 0, u""},
                                           TModeTextCase{"UnknownFlags", u"+xyzn", u"+n", 0, u""}),
                         testing::TCaseName());

// The channel has to be connected before a test uses Mode(), as there is no mode object otherwise.
// The handler is attached after the names are added, so Updates starts empty.
class ChannelModelTest : public ::testing::Test {
protected:
    ChannelModelTest()
    {
        Channel = Harness.Engine->Channels()->FindOrAdd(u"#c", 0);
        Channel->SetConnected(true);
        Channel->Members.AddNames("@me Alice bob");
        Channel->OnMembersUpdate = [this](TIRCChannel*, TIRCMemberChangeType type) { Updates.push_back(type); };
    }

    TEngineHarness Harness{{cpUTF8}};
    TIRCChannel* Channel;
    std::vector<TIRCMemberChangeType> Updates;
};

TEST_F(ChannelModelTest, ApplyModeChangeFlagsMembersMasksKeyAndLimit)
{
    Channel->Members.FindItem("bob")->Voice = true;
    // The letters take the nicks in turn, o Alice and v bob. The two member changes together raise
    // one event.
    Channel->ApplyModeChange(u"+o-v", u"Alice bob");
    EXPECT_TRUE(Channel->Members.FindItem("Alice")->Op);
    EXPECT_FALSE(Channel->Members.FindItem("bob")->Voice);
    EXPECT_THAT(Updates, ElementsAre(TIRCMemberChangeType::mctMode));

    // k, l, b and e take one argument each from the left, so the last mask is left over and
    // ignored.
    Channel->ApplyModeChange(u"+ntk+l+b+e", u"key 25 *!*@bad *!*@good *!*@fine");
    TIRCChannelMode& mode = *Channel->Mode();
    EXPECT_EQ(mode.Text(), u"+tnlk 25 key");
    EXPECT_EQ(mode.BanMask.Count(), 1);
    EXPECT_EQ(mode.BanMaskExcept.IndexOf(u"*!*@good"), 0);

    // -k takes no argument here, so the mask goes to -e, which finds the stored one regardless of
    // case.
    Channel->ApplyModeChange(u"-k-e", u"*!*@GOOD");
    EXPECT_EQ(mode.Key, u"");
    EXPECT_EQ(mode.UserLimit, 25);
    EXPECT_EQ(mode.BanMaskExcept.Count(), 0);
    Channel->ApplyModeChange(u"n-l", u"");
    EXPECT_FALSE(mode.NoOthersMessage); // the sign starts as "-"
    EXPECT_EQ(mode.UserLimit, 0);
    EXPECT_EQ(Updates.size(), 1u);
}

// The unknown nick ends the whole change at the first letter, so neither bob's voice nor the m
// after it is applied.
TEST_F(ChannelModelTest, UnknownMemberStopsTheChangeWithoutEvent)
{
    Channel->ApplyModeChange(u"+ovm", u"nobody bob");
    EXPECT_FALSE(Channel->Members.FindItem("bob")->Voice);
    EXPECT_FALSE(Channel->Mode()->Moderate);
    EXPECT_TRUE(Updates.empty());
}

struct TOpBatchCase {
    const char* Name;
    int MaxModes;
    std::vector<AnsiString> Nicks;
    std::vector<std::string> Lines;
};

void PrintTo(const TOpBatchCase& c, std::ostream* os)
{
    *os << c.Name;
}

class OpBatchTest : public ::testing::TestWithParam<TOpBatchCase> {};

TEST_P(OpBatchTest, OpSendsBatchesOfMaxModes)
{
    TEngineHarness harness{{cpUTF8}};
    TIRCChannel* channel = harness.Engine->Channels()->FindOrAdd(u"#c", 0);
    harness.Engine->MaxModes = GetParam().MaxModes;
    channel->Op(GetParam().Nicks);
    EXPECT_EQ(harness.Sent(), GetParam().Lines);
}

// A line goes out as soon as it holds MaxModes nicks, and the remainder follows even if empty.
// Three nicks with a limit of 3 therefore give a second line with a bare "+", and no nicks give
// just that line. A limit of 0 means no splitting.
INSTANTIATE_TEST_SUITE_P(Cases, OpBatchTest,
                         ::testing::Values(
                             TOpBatchCase{
                                 "OneMoreThanABatch", 3, {"a", "b", "c", "d"}, {"MODE #c +ooo a b c", "MODE #c +o d"}},
                             TOpBatchCase{"ExactlyABatch", 3, {"a", "b", "c"}, {"MODE #c +ooo a b c", "MODE #c +"}},
                             TOpBatchCase{"NoLimit", 0, {"a", "b", "c", "d", "e"}, {"MODE #c +ooooo a b c d e"}},
                             TOpBatchCase{"NoNicks", 2, {}, {"MODE #c +"}}),
                         testing::TCaseName());

TEST(OpBatchTest, DeopUsesMinus)
{
    TEngineHarness harness{{cpUTF8}};
    harness.Engine->Channels()->FindOrAdd(u"#c", 0)->Deop({"a"});
    EXPECT_THAT(harness.Sent(), ElementsAre("MODE #c -o a"));
}

// On an active mode object SetText sends MODE lines and leaves the stored modes as they were, so
// Text() is still "+".
TEST_F(ChannelModelTest, AssigningModesSendsTheDifferencesInBatches)
{
    Channel->Mode()->SetText(u"+nt"); // through the active object: only sends
    EXPECT_THAT(Harness.Sent(), ElementsAre("MODE #c +t", "MODE #c +n", "MODE #c"));
    EXPECT_EQ(Channel->Mode()->Text(), u"+");

    Harness.Engine->MaxModes = 3;
    // While inactive, the object takes the new text as its stored state without sending anything.
    // It has to be active again before SetMode.
    Channel->Mode()->SetActive(false);
    Channel->Mode()->SetText(u"+ntlk 5 old");
    Channel->Mode()->SetActive(true);
    TIRCChannelMode wanted;
    wanted.SetText(u"+smk new");
    Channel->SetMode(wanted);
    // From "+ntlk 5 old" to "+smk new" there are six differences, which fill two lines of three
    // and leave an empty "MODE #c". A sign is written only where it changes, and a replaced key is
    // sent as +k without a -k first.
    EXPECT_THAT(Harness.Sent(), ElementsAre("MODE #c +s-tn", "MODE #c +m-l+k new", "MODE #c"));

    wanted.SetText(u"+nt");
    Channel->SetConnected(false);
    Channel->SetMode(wanted); // no mode object while not connected
    EXPECT_TRUE(Harness.Sent().empty());
}

// Assigning default modes clears the key. One change doesn't fill a line of six, so no empty MODE
// line follows it.
TEST_F(ChannelModelTest, KeyIsRemovedWithoutArgument)
{
    Harness.Engine->MaxModes = 6;
    Channel->Mode()->SetActive(false);
    Channel->Mode()->Key = u"k1";
    Channel->Mode()->SetActive(true);
    Channel->SetMode(TIRCChannelMode());
    EXPECT_THAT(Harness.Sent(), ElementsAre("MODE #c -k"));
}

TEST_F(ChannelModelTest, FreeStandingModesCopyEverything)
{
    TIRCChannelMode source;
    source.SetText(u"+imlk 7 key");
    source.BanMask.Add(u"*!*@x");
    TIRCChannelMode copy;
    copy.Assign(source);
    EXPECT_EQ(copy.Text(), u"+imlk 7 key");
    EXPECT_EQ(copy.BanMask.Count(), 1);
    EXPECT_FALSE(copy.Active());
}

// A change of letter case alone still raises the event, while an unknown nick raises none, hence
// two events for three calls.
TEST_F(ChannelModelTest, RenameMemberKeepsOrChangesLetterCase)
{
    std::vector<std::pair<std::string, std::string>> renames;
    Channel->OnChangeNick = [&](TIRCChannel*, const AnsiString& from, const AnsiString& to) {
        renames.emplace_back(from, to);
    };
    Channel->RenameMember("alice", "ALICE");
    EXPECT_EQ(Channel->Members.FindItem("alice")->Name, "ALICE");
    Channel->RenameMember("bob", "zoe");
    EXPECT_EQ(Channel->Members.FindItem("bob"), nullptr);
    EXPECT_NE(Channel->Members.FindItem("zoe"), nullptr);
    Channel->RenameMember("ghost", "x");
    EXPECT_EQ(renames.size(), 2u);
    EXPECT_TRUE(Channel->IsOwnOp());
}

// Trailing spaces are trimmed from the topic sent. Without a connection SetTopic only stores the
// text, and Part sends nothing unless a rejoin is under way.
TEST_F(ChannelModelTest, PartTopicAndKickLines)
{
    Channel->SetTopic(u"hello  ");
    Channel->SetTopic(u"hello  "); // unchanged: nothing sent
    Channel->Kick(u"bob", u"bye");
    Channel->SetConnected(false);
    Channel->Part(u"gone"); // neither connected nor rejoining
    Channel->SetTopic(u"offline");
    EXPECT_THAT(Harness.Sent(), ElementsAre("Topic #c :hello", "Kick #c bob :bye"));
    EXPECT_EQ(Channel->Topic(), u"offline");
    Channel->RejoinState = rjCycleForOps;
    Channel->Part(u"again");
    EXPECT_THAT(Harness.Sent(), ElementsAre("Part #c :again"));
}

// Names match regardless of case, and finding an existing channel keeps its first code page,
// 50220, ignoring the one passed later.
TEST(ChannelListTest, FindOrAddAndRemoveOnlyThisObject)
{
    TIRCChannelList channels;
    TIRCChannel* a = channels.FindOrAdd(u"#Abc", 50220);
    EXPECT_EQ(channels.FindOrAdd(u"#aBC", 65001), a);
    EXPECT_EQ(a->AsciiCode, 50220);
    EXPECT_FALSE(a->Connected());
    EXPECT_EQ(channels.Find(u"#ABC"), a);
    // This channel has a matching name but isn't in the list, so Remove must compare objects and
    // not names.
    TIRCChannel stranger(nullptr, u"#abc");
    channels.Remove(&stranger);
    EXPECT_EQ(channels.Count(), 1);
    channels.Remove(a);
    EXPECT_EQ(channels.Count(), 0);
}

} // namespace
} // namespace ombrel
