// Lines as real servers write them, through the dispatcher: MODE and NAMES read by what each server
// announces in 005, colon-written last arguments, several prefixes per name, addresses in NAMES, and
// message tags in front of a line.
#include "irc/ZavAVE.h"
#include "irc/ZavAVETags.h"
#include "support/EngineHarness.h"
#include "text/CodePages.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace ombrel {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::Pair;
using testing::TEngineHarness;

// What each server says of itself after the welcome (the tokens that matter here).
constexpr const char* Ngircd = ":irc.test 005 me RFC2812 IRCD=ngIRCd CHARSET=UTF-8 CASEMAPPING=ascii "
                               "PREFIX=(qaohv)~&@%+ CHANTYPES=#&+ CHANMODES=beI,k,l,imMnOPQRstVz CHANLIMIT=#&+:10 "
                               ":are supported on this server";
// The four CHANMODES groups decide who gets an argument: letters of the first two take one both
// ways, those of the third only when set, those of the fourth not at all. Here X is in the first
// and j in the third, so "+Xjo *!*@z 3:5 :taro" gives the mask to X, 3:5 to j and taro to o.
// NAMESX allows several prefixes per name in NAMES, UHNAMES allows nick!user@host there.
constexpr const char* Inspircd = ":irc.test 005 me CASEMAPPING=rfc1459 CHANMODES=IXbeg,k,Hfjl,ACKMNOPQRSTcimnprstz "
                                 "CHANTYPES=# MODES=20 NAMESX NICKLEN=30 PREFIX=(qaohv)~&@%+ TOPICLEN=307 UHNAMES "
                                 ":are supported by this server";
constexpr const char* Irc2 = ":irc.test 005 me RFC2812 PREFIX=(ov)@+ CHANTYPES=#&!+ MODES=3 CHANLIMIT=#&!+:21 "
                             "NICKLEN=15 TOPICLEN=255 CHANMODES=beIR,k,l,imnpstaqrzZ :are supported by this server";
// The letter f is in the third group, so it takes an argument when set and none when removed: "+fo
// #elsewhere taro" gives #elsewhere to f, while "-f+ov taro taro" leaves both nicks to o and v and
// taro ends with state 2.
constexpr const char* Ergo = ":irc.test 005 me CASEMAPPING=ascii CHANMODES=Ibe,k,fl,CEMRUimnstu CHANTYPES=# "
                             "PREFIX=(qaohv)~&@%+ :are supported by this server";
constexpr const char* Silent = ""; // a server that announces nothing

// Googletest builds a new fixture for each test, so what one server announced cannot reach the
// next test.
class DialectsTest : public ::testing::Test {
protected:
    TIRCSend& Engine() { return *Harness.Engine; }

    // The server's 005, then our join of Channel with the members of Names.
    TIRCChannel* Join(const char* isupport, const std::string& channel, const std::string& names)
    {
        // Without an announcement no 005 is fed at all, which leaves the engine with the rules it
        // assumes by itself.
        if (*isupport != '\0') {
            Harness.Feed(isupport);
        }
        // The order counts: the JOIN under our own nick makes the channel, the 353 fills it and
        // the 366 ends the list. The prefix has to name "me", or the line would be the join of
        // someone else.
        Harness.Feed(":me!u@h JOIN :" + channel);
        Harness.Feed(":irc.test 353 me = " + channel + " :" + names);
        Harness.Feed(":irc.test 366 me " + channel + " :End of NAMES list");
        // Takes away what the engine sent in answer to the join, so a later Sent() shows only the
        // lines a test itself caused.
        Harness.Sent();
        return Engine().Channels()->Find(Utf8ToWide(channel));
    }

    // Copies the list into plain pairs that a matcher can compare and print. State() is 0 for an
    // operator, 1 for voice, 2 for both, 3 for a half-op and -1 for no status. The order is that
    // of the list, which goes by name and not by status: "@op helper me taro" comes out as helper,
    // me, op, taro.
    static std::vector<std::pair<std::string, int>> States(const TIRCChannel& channel)
    {
        std::vector<std::pair<std::string, int>> states;
        for (int i = 0; i < channel.Members.Count(); ++i) {
            states.emplace_back(channel.Members.Items(i)->Name, channel.Members.Items(i)->State());
        }
        return states;
    }

    // UTF-8 is the one code page handed to the harness, unlike the dispatcher tests, which give
    // JIS and UTF-8.
    TEngineHarness Harness{{cpUTF8}};
};

// One MODE line with the complete result expected of it. Each case starts from the same four
// members and the same key, so a case is read without looking at the ones before it.
struct TModeCase {
    // Serves only as the label in a failure message; the rules come from ISupport.
    const char* Server;
    const char* ISupport;
    const char* Channel;
    const char* Line;
    std::vector<std::pair<std::string, int>> States; // every member after the line, in list order
    const char* Shown;                               // the change as the view and the log get it
    // The channel key after the line. The test sets it to "old" first, so "old" means that the
    // line left it alone and an empty string that the line removed it.
    const char* Key;
};

// Googletest finds this by the type's namespace and prints a failing case with it instead of
// dumping its bytes, so it has to stay in the same namespace as TModeCase.
std::ostream& operator<<(std::ostream& out, const TModeCase& c)
{
    return out << c.Server << ": " << c.Line;
}

// The fixture already derives from Test, so only the parameter interface is added; TestWithParam
// would bring in Test a second time.
class ModeLineTest : public DialectsTest, public ::testing::WithParamInterface<TModeCase> {};

// An argument given to the wrong letter shows up in the member states or in the key. With "-k+o *
// taro", k takes the * even though it is being removed, and taro becomes operator. If k took
// nothing, o would get "*" and taro would stay at -1. The cases for a silent server also cover
// "-k+o taro", where the single argument has to go to o while the key is still removed.
TEST_P(ModeLineTest, ArgumentsGoToTheLettersTheServerGivesThem)
{
    const TModeCase& c = GetParam();
    TIRCChannel* channel = Join(c.ISupport, c.Channel, "@op helper me taro");
    // Written straight into the model, after the join because the channel does not exist before. A
    // known start value is what lets a case tell a key that was kept from one that was cleared.
    channel->Mode()->Key = u"old";
    WideString shown;
    // Has to be set before the line is fed, since the change is reported while the line is
    // handled.
    Engine().OnMode = [&](TIRCSend*, TIRCUser*, TIRCChannel*, const WideString& text) { shown = text; };
    Harness.Feed(c.Line);
    // Compares the whole list in order, so a change to a member the line did not name, or a member
    // added by mistake, fails as well.
    EXPECT_THAT(States(*channel), ElementsAreArray(c.States));
    // The text has the arguments without the colon of the last one: "+o :taro" is shown as "+o
    // taro".
    EXPECT_EQ(WideToUtf8(shown), c.Shown);
    EXPECT_EQ(WideToUtf8(channel->Mode()->Key), c.Key);
}

// Members are op, helper, me, taro; "op" starts as operator.
INSTANTIATE_TEST_SUITE_P(Servers, ModeLineTest,
                         ::testing::Values(TModeCase{"ngircd",
                                                     Ngircd,
                                                     "#c",
                                                     ":op!u@h MODE #c -k+o * taro",
                                                     {{"helper", -1}, {"me", -1}, {"op", 0}, {"taro", 0}},
                                                     "-k+o * taro",
                                                     ""},
                                           TModeCase{"ngircd",
                                                     Ngircd,
                                                     "#c",
                                                     ":op!u@h MODE #c +ho helper taro",
                                                     {{"helper", 3}, {"me", -1}, {"op", 0}, {"taro", 0}},
                                                     "+ho helper taro",
                                                     "old"},
                                           TModeCase{"irc2",
                                                     Irc2,
                                                     "&c",
                                                     ":op!u@h MODE &c +Io *!*@x.example taro",
                                                     {{"helper", -1}, {"me", -1}, {"op", 0}, {"taro", 0}},
                                                     "+Io *!*@x.example taro",
                                                     "old"},
                                           TModeCase{"irc2",
                                                     Irc2,
                                                     "&c",
                                                     ":op!u@h MODE &c +Rv *!*@y.example taro",
                                                     {{"helper", -1}, {"me", -1}, {"op", 0}, {"taro", 1}},
                                                     "+Rv *!*@y.example taro",
                                                     "old"},
                                           TModeCase{"inspircd",
                                                     Inspircd,
                                                     "#optest",
                                                     ":hanako!h@127.0.0.1 MODE #optest +o :taro",
                                                     {{"helper", -1}, {"me", -1}, {"op", 0}, {"taro", 0}},
                                                     "+o taro",
                                                     "old"},
                                           TModeCase{"inspircd",
                                                     Inspircd,
                                                     "#optest",
                                                     ":op!u@h MODE #optest +k :secret",
                                                     {{"helper", -1}, {"me", -1}, {"op", 0}, {"taro", -1}},
                                                     "+k secret",
                                                     "secret"},
                                           TModeCase{"inspircd",
                                                     Inspircd,
                                                     "#optest",
                                                     ":op!u@h MODE #optest +Xjo *!*@z 3:5 :taro",
                                                     {{"helper", -1}, {"me", -1}, {"op", 0}, {"taro", 0}},
                                                     "+Xjo *!*@z 3:5 taro",
                                                     "old"},
                                           TModeCase{"inspircd",
                                                     Inspircd,
                                                     "#optest",
                                                     ":op!u@h MODE #optest +qa-o op op :op",
                                                     {{"helper", -1}, {"me", -1}, {"op", 0}, {"taro", -1}},
                                                     "+qa-o op op op",
                                                     "old"},
                                           TModeCase{"ergo",
                                                     Ergo,
                                                     "#c",
                                                     ":op!u@h MODE #c +fo #elsewhere taro",
                                                     {{"helper", -1}, {"me", -1}, {"op", 0}, {"taro", 0}},
                                                     "+fo #elsewhere taro",
                                                     "old"},
                                           TModeCase{"ergo",
                                                     Ergo,
                                                     "#c",
                                                     ":op!u@h MODE #c -f+ov taro taro",
                                                     {{"helper", -1}, {"me", -1}, {"op", 0}, {"taro", 2}},
                                                     "-f+ov taro taro",
                                                     "old"},
                                           TModeCase{"silent",
                                                     Silent,
                                                     "#c",
                                                     ":op!u@h MODE #c +ho helper taro",
                                                     {{"helper", 3}, {"me", -1}, {"op", 0}, {"taro", 0}},
                                                     "+ho helper taro",
                                                     "old"},
                                           TModeCase{"silent",
                                                     Silent,
                                                     "#c",
                                                     ":op!u@h MODE #c +Io *!*@x.example taro",
                                                     {{"helper", -1}, {"me", -1}, {"op", 0}, {"taro", 0}},
                                                     "+Io *!*@x.example taro",
                                                     "old"},
                                           TModeCase{"silent",
                                                     Silent,
                                                     "#c",
                                                     ":op!u@h MODE #c -k+o * taro",
                                                     {{"helper", -1}, {"me", -1}, {"op", 0}, {"taro", 0}},
                                                     "-k+o * taro",
                                                     ""},
                                           TModeCase{"silent",
                                                     Silent,
                                                     "#c",
                                                     ":op!u@h MODE #c -k+o taro",
                                                     {{"helper", -1}, {"me", -1}, {"op", 0}, {"taro", 0}},
                                                     "-k+o taro",
                                                     ""},
                                           TModeCase{"silent",
                                                     Silent,
                                                     "#c",
                                                     ":op!u@h MODE #c +Zo taro",
                                                     {{"helper", -1}, {"me", -1}, {"op", 0}, {"taro", 0}},
                                                     "+Zo taro",
                                                     "old"}));

// Follows one member down through its statuses. Owner and admin count as operator even without the
// o mode, so state 0 must last until both are gone, and only then may a lower status show.
TEST_F(DialectsTest, OwnerAndAdminStayOperatorsUntilTheirLastStatusGoes)
{
    TIRCChannel* channel = Join(Inspircd, "#c", "me ~&owner");
    // The same pointer is read after every MODE line below, so the test also relies on the member
    // being changed in place and not replaced.
    TIRCChannelMember* owner = channel->Members.FindItem("owner");
    EXPECT_EQ(owner->OtherPrefixes, "~&");
    // Op stands for the o mode alone, which this member never had. IsOp also looks at the higher
    // prefixes, so code that asks for operator rights needs IsOp and not this field.
    EXPECT_FALSE(owner->Op);
    EXPECT_TRUE(channel->Members.IsOp("owner"));
    // Takes away ~ and leaves &, which is still enough for state 0.
    Harness.Feed(":owner!o@h MODE #c -q owner");
    EXPECT_EQ(owner->State(), 0);
    // Both changes come in one line with one nick each: the last operator status goes and half-op
    // takes its place, so the state moves from 0 to 3.
    Harness.Feed(":owner!o@h MODE #c -a+h owner owner");
    EXPECT_EQ(owner->State(), 3);
    EXPECT_FALSE(channel->Members.IsOp("owner"));
    // With half-op gone nothing is left, hence -1.
    Harness.Feed(":owner!o@h MODE #c -h owner");
    EXPECT_EQ(owner->State(), -1);
}

// IsOwnOp must be false for % and true for any operator status, not just for o.
TEST_F(DialectsTest, HalfOpIsNoOperatorForOurOwnStatus)
{
    TIRCChannel* channel = Join(Ngircd, "#c", "%me bob");
    EXPECT_FALSE(channel->IsOwnOp());
    // We never get o here; the q mode by itself turns IsOwnOp to true.
    Harness.Feed(":bob!b@h MODE #c +q me");
    EXPECT_TRUE(channel->IsOwnOp());
}

struct TNamesCase {
    const char* Server;
    const char* ISupport;
    // The text after the colon of the 353 reply, with prefixes and addresses as the server writes
    // them.
    const char* Names;
    // In list order, and with the bare nicks; the test also looks up these names in the user list.
    std::vector<std::pair<std::string, int>> States;
};

std::ostream& operator<<(std::ostream& out, const TNamesCase& c)
{
    return out << c.Server << ": " << c.Names;
}

class NamesTest : public DialectsTest, public ::testing::WithParamInterface<TNamesCase> {};

// A prefix or an address left on a name would give a wrong nick in two places, the channel's
// members and the engine's users, so both are checked.
TEST_P(NamesTest, EveryPrefixIsTakenOffAndTheHighestShows)
{
    const TNamesCase& c = GetParam();
    TIRCChannel* channel = Join(c.ISupport, "#c", c.Names);
    EXPECT_THAT(States(*channel), ElementsAreArray(c.States));
    for (const auto& [nick, state] : c.States) {
        // Looks the user up by the bare nick, which fails if "@+hanako" was stored as "+hanako".
        EXPECT_NE(Engine().Users()->FindItem(nick), nullptr) << nick;
    }
    // Our own nick is counted too, as it stands in each case. An equal count rules out a second
    // entry for the same person under an unstripped name.
    EXPECT_EQ(Engine().Users()->Count(), static_cast<int>(c.States.size()));
}

// The highest prefix decides: "~&@owner" gives 0, and "%+saburo" gives 3 because half-op outranks
// voice. Only @ with + has a state of its own, 2. In the silent case no PREFIX was announced, yet
// ~ and % still have to come off.
INSTANTIATE_TEST_SUITE_P(
    Servers, NamesTest,
    ::testing::Values(TNamesCase{"ngircd",
                                 Ngircd,
                                 "@hanako +jiro %saburo shiro me",
                                 {{"hanako", 0}, {"jiro", 1}, {"me", -1}, {"saburo", 3}, {"shiro", -1}}},
                      TNamesCase{"inspircd namesx",
                                 Inspircd,
                                 "@+hanako ~&@owner %+saburo me",
                                 {{"hanako", 2}, {"me", -1}, {"owner", 0}, {"saburo", 3}}},
                      TNamesCase{"inspircd uhnames",
                                 Inspircd,
                                 "@hanako!h@a.example me!u@h %saburo!s@b.example",
                                 {{"hanako", 0}, {"me", -1}, {"saburo", 3}}},
                      TNamesCase{"irc2", Irc2, "@taro +jiro me", {{"jiro", 1}, {"me", -1}, {"taro", 0}}},
                      TNamesCase{"silent",
                                 Silent,
                                 "@+hanako %saburo ~owner me",
                                 {{"hanako", 2}, {"me", -1}, {"owner", 0}, {"saburo", 3}}}));

TEST_F(DialectsTest, AddressesInNamesGiveUserAndHost)
{
    Join(Inspircd, "#c", "@hanako!h@a.example me");
    TIRCUser* hanako = Engine().Users()->FindItem("hanako");
    EXPECT_EQ(hanako->UserName, "h");
    EXPECT_EQ(hanako->Host(), u"a.example");
}

// If the % had stayed on the name, the PART of saburo would match no member and the entry would
// remain in the list.
TEST_F(DialectsTest, PartOfAHalfOpLeavesNoGhost)
{
    TIRCChannel* channel = Join(Ngircd, "#c", "@me %saburo +jiro");
    Harness.Feed(":saburo!s@h PART #c :bye");
    Harness.Feed(":jiro!j@h QUIT :later");
    // Exactly one member may be left; the state 0 shows that our own status was not touched by the
    // others leaving.
    EXPECT_THAT(States(*channel), ElementsAre(Pair("me", 0)));
}

// Under the irc2 rules % is no prefix, so "%saburo" would be taken as a nick. The 001 must drop
// those rules, and Join with a silent server feeds no 005 that could hide a failure to do so.
TEST_F(DialectsTest, ANewWelcomeForgetsTheLastServersRules)
{
    Harness.Feed(Irc2);
    Harness.Feed(":irc.test 001 me :Welcome back");
    TIRCChannel* channel = Join(Silent, "#c", "me %saburo");
    EXPECT_THAT(States(*channel), ElementsAre(Pair("me", -1), Pair("saburo", 3)));
}

// The tags have to be gone before prefix and command are read, for lines with a prefix and for
// those without one.
TEST_F(DialectsTest, TaggedLinesAreHandledAsWithoutTags)
{
    Join(Silent, "#c", "me bob");
    std::vector<std::string> messages;
    // The channel is null for a private message; the "-" keeps such a line apart from one to a
    // channel.
    Engine().OnPrivMsg = [&](TIRCSend*, TIRCUser* user, TIRCChannel* channel, const WideString& text) {
        messages.push_back(user->Nick() + " " + (channel != nullptr ? WideToUtf8(channel->Name()) : "-") + " " +
                           WideToUtf8(text));
    };
    Harness.Feed("@time=2026-12-25T03:00:00.000Z;msgid=x :bob!b@h PRIVMSG #c :text");
    // Text in another encoding behind a tag must still be recognised and decoded.
    Harness.Feed("@msgid=y :bob!b@h PRIVMSG #c :" + EncodeText(cpJIS, u"日本語"));
    // This line has no prefix, so the command follows the tags directly. The PONG repeats the
    // parameter and nothing of the tag.
    Harness.Feed("@time=2026-12-25T03:00:01.000Z PING :tagged");
    EXPECT_THAT(messages, ElementsAre("bob #c text", "bob #c 日本語"));
    EXPECT_THAT(Harness.Sent(), ElementsAre("PONG :tagged"));
    // A line the dispatcher gives up on is recorded as dcLineFailed, so dcNone shows that all
    // three were handled.
    EXPECT_EQ(Engine().DisconnectCode, dcNone);
}

struct TTagCase {
    const char* Line;
    // In the order of the line, with values already unescaped.
    std::vector<std::pair<std::string, std::string>> Tags;
    // What must be left in the caller's view for the dispatcher to read.
    const char* Rest;
};

// Needs no engine, since the tags are parsed from a view alone.
class MessageTagsTest : public ::testing::TestWithParam<TTagCase> {};

TEST_P(MessageTagsTest, TagsAreTakenOffAndUnescaped)
{
    // TakeFrom moves the start of this view past the tags, so it has to be a variable. The text
    // itself is a literal and is not changed.
    std::string_view line = GetParam().Line;
    TMessageTags tags = TMessageTags::TakeFrom(line);
    std::vector<std::pair<std::string, std::string>> found;
    for (const TMessageTag& tag : tags.Items()) {
        found.emplace_back(tag.Key, tag.Value);
    }
    EXPECT_THAT(found, ElementsAreArray(GetParam().Tags));
    EXPECT_EQ(line, GetParam().Rest);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, MessageTagsTest,
    ::testing::Values(TTagCase{":a!b@c PRIVMSG #c :@not a tag", {}, ":a!b@c PRIVMSG #c :@not a tag"},
                      TTagCase{"@time=2026-12-25T03:00:00.000Z;msgid=x :n!u@h PRIVMSG #c :text",
                               {{"time", "2026-12-25T03:00:00.000Z"}, {"msgid", "x"}},
                               ":n!u@h PRIVMSG #c :text"},
                      TTagCase{"@a=semi\\:colon\\sspace\\\\back\\r\\n;b;c=;+d=x\\y\\   PING :z",
                               {{"a", "semi;colon space\\back\r\n"}, {"b", ""}, {"c", ""}, {"+d", "xy"}},
                               "PING :z"},
                      TTagCase{"@;=v;k=1", {{"k", "1"}}, ""}));

// Find gives the last value of a repeated key, so k=1 followed by k=2 reads as 2.
TEST(MessageTagsFindTest, TheLastOfARepeatedKeyCounts)
{
    std::string_view line = "@k=1;time=t;k=2 PING x";
    TMessageTags tags = TMessageTags::TakeFrom(line);
    EXPECT_EQ(tags.Find("k"), "2");
    EXPECT_EQ(tags.Find("time"), "t");
    // A missing key is nullopt, which callers can tell from a tag that is present with an empty
    // value.
    EXPECT_EQ(tags.Find("msgid"), std::nullopt);
    std::string_view escaped = "@k=a\\sb\\:c PING x";
    EXPECT_EQ(TMessageTags::TakeFrom(escaped).Find("k"), "a b;c");
}

} // namespace
} // namespace ombrel
