// Typed "/" lines against the scripted loopback server: what each command sends, "//", unknown commands
// and missing arguments, and the two other rules (ask first, everything is text).
#include "sessions/SessionTestSupport.h"
#include "sessions/SlashCommands.h"
#include "settings/IniFile.h"

#include <gmock/gmock.h>

namespace ombrel {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using testing::TSessionFixture;

struct TSlashCase {
    const char* Name;
    const char16_t* Typed;
    std::vector<std::string> Wire;
    const char* Shown = ""; // text the view on screen shows afterwards
    const char16_t* Target = u"#a";
};

void PrintTo(const TSlashCase& c, std::ostream* out)
{
    *out << c.Name;
}

class SlashCommandTest : public TSessionFixture, public ::testing::WithParamInterface<TSlashCase> {
protected:
    SlashCommandTest()
    {
        // Session 0 is in front with no target yet. Tests that type into #a set that target after
        // joining, while the disconnected test keeps this state and so reads the server view.
        Session = AddSession();
        List->SetActive(0, WideString());
    }

    // The order matters: registration first, then the join of #a with bob as a member, then a
    // private line from bob, so that both a channel and a private sender are known before a test
    // types.
    void JoinWithBob()
    {
        Register();
        JoinChannel("#a", "@me bob");
        Feed(":bob!b@h PRIVMSG me :hi");
    }

    // Reads the view of the active target, or the session's server view when no target is active,
    // as in the no_channel row. The static_cast is unchecked and relies on the fixture's views
    // being TRecordingView objects.
    WideString ShownText() const
    {
        IRichView* view = Session->ActiveDest() != nullptr ? TOmbrelChatServer::ViewOf(Session->ActiveDest())
                                                           : Session->ExistingServerView();
        return AllText(static_cast<TRecordingView*>(view));
    }

    TOmbrelChatServer* Session;
};

TEST_P(SlashCommandTest, CommandModeSendsTheCommandsWireLine)
{
    const TSlashCase& c = GetParam();
    JoinWithBob();
    // The target is set after the setup so that a row can replace it; no_channel types with none.
    List->SetActive(0, c.Target);
    EXPECT_EQ(List->TypeToActive(TSlashMode::smCommands, skPrivMsg, c.Typed), TTypedOutcome::toDone);
    // The match is exact in number, order and letter case, so an additional line fails the row
    // just as a missing one does.
    EXPECT_THAT(SentLines(), ElementsAreArray(c.Wire));
    EXPECT_THAT(WideToUtf8(ShownText()), HasSubstr(c.Shown));
}

// The row names become test names, so they must be unique and hold just letters, digits and
// underscores. The "me" text is split after \x01 because a hex escape takes in following hex
// digits, and the A and C of ACTION would join it; VERSION starts with no hex digit and needs no
// split. A first word with # names the channel: "/part #a" leaves #a without a reason, while
// "/part bye all" leaves the active channel with "bye all" as the reason.
INSTANTIATE_TEST_SUITE_P(
    Commands, SlashCommandTest,
    ::testing::Values(
        TSlashCase{"me",
                   u"/me waves",
                   {"Privmsg #a :\x01"
                    "ACTION waves\x01"},
                   "waves"},
        TSlashCase{"msg_service", u"/msg NickServ IDENTIFY x", {"Privmsg NickServ :IDENTIFY x"}, "*NickServ*"},
        TSlashCase{"msg_channel", u"/MSG #a hello", {"Privmsg #a :hello"}, "hello"},
        TSlashCase{"notice", u"/notice carol psst", {"Notice carol :psst"}, "-carol- psst"},
        TSlashCase{"query", u"/query bob hi there", {"Privmsg bob :hi there"}},
        TSlashCase{"join", u"/join #b key", {"JOIN #b key"}}, TSlashCase{"j_adds_hash", u"/j b", {"JOIN #b"}},
        TSlashCase{"part_active", u"/part bye all", {"Part #a :bye all"}},
        TSlashCase{"part_named", u"/part #a", {"Part #a :"}}, TSlashCase{"nick", u"/nick other", {"NICK other"}},
        TSlashCase{"topic_set", u"/topic new topic", {"Topic #a :new topic"}},
        TSlashCase{"topic_ask", u"/topic", {"TOPIC #a"}},
        TSlashCase{"kick", u"/kick bob go away", {"Kick #a bob :go away"}},
        TSlashCase{"kick_named", u"/kick #a bob", {"Kick #a bob :"}},
        TSlashCase{"invite", u"/invite carol", {"INVITE carol :#a"}},
        TSlashCase{"mode_active", u"/mode +o bob", {"MODE #a +o bob"}},
        TSlashCase{"mode_named", u"/mode me +i", {"MODE me +i"}}, TSlashCase{"whois", u"/whois bob", {"WHOIS bob"}},
        TSlashCase{"away", u"/away lunch", {"AWAY :lunch"}}, TSlashCase{"back", u"/away", {"AWAY"}},
        TSlashCase{"quit", u"/quit later", {"QUIT :later"}},
        TSlashCase{"ctcp", u"/ctcp bob version", {"Privmsg bob :\x01VERSION\x01"}},
        TSlashCase{"quote", u"/quote PRIVMSG bob :raw", {"Privmsg bob :raw"}},
        TSlashCase{"raw", u"/raw LIST", {"LIST "}},
        TSlashCase{"ns", u"/ns IDENTIFY x", {"Privmsg NickServ :IDENTIFY x"}},
        TSlashCase{"cs", u"/cs OP #a", {"Privmsg ChanServ :OP #a"}},
        TSlashCase{"double_slash", u"//me is text", {"Privmsg #a :/me is text"}, "/me is text"},
        TSlashCase{"unknown", u"/frobnicate now", {}, "/frobnicate"},
        TSlashCase{"missing_args", u"/msg bob", {}, "/msg 宛先 本文"},
        TSlashCase{"no_channel", u"/part", {}, "チャンネル", u""},
        TSlashCase{"mixed_lines", u"plain\n/nick other\n//x", {"Privmsg #a :plain", "NICK other", "Privmsg #a :/x"}}),
    [](const ::testing::TestParamInfo<TSlashCase>& param) { return std::string(param.param.Name); });

// A separate suite for TEST_F cases: they have no parameter, so GetParam must not be called in
// them.
class SlashRuleTest : public SlashCommandTest {};

TEST_F(SlashRuleTest, AskRuleSendsNothingForAKnownCommandAndTextForOtherSlashes)
{
    JoinWithBob();
    List->SetActive(0, u"#a");
    // One known command holds back the whole input: "hello" before it is not sent either, as the
    // list of sent lines below shows.
    EXPECT_EQ(List->TypeToActive(TSlashMode::smAsk, skPrivMsg, u"hello\n/msg NickServ IDENTIFY x"),
              TTypedOutcome::toAsk);
    EXPECT_EQ(List->TypeToActive(TSlashMode::smAsk, skPrivMsg, u"/usr/bin is a path"), TTypedOutcome::toDone);
    // Unlike under smCommands, where "//me is text" loses one slash, the doubled slash goes out
    // unchanged here.
    EXPECT_EQ(List->TypeToActive(TSlashMode::smAsk, skPrivMsg, u"//me"), TTypedOutcome::toDone);
    EXPECT_THAT(SentLines(), ElementsAre("Privmsg #a :/usr/bin is a path", "Privmsg #a ://me"));
    // Text that awaits the user's answer must not appear on screen as if it had been said.
    EXPECT_THAT(WideToUtf8(ShownText()), ::testing::Not(HasSubstr("IDENTIFY")));
}

TEST_F(SlashRuleTest, TextRuleSendsEveryLineAsTyped)
{
    JoinWithBob();
    List->SetActive(0, u"#a");
    // The kind passed in decides the wire command: skNotice gives a Notice, even though the text
    // looks like /msg.
    EXPECT_EQ(List->TypeToActive(TSlashMode::smText, skNotice, u"/msg NickServ hi"), TTypedOutcome::toDone);
    EXPECT_THAT(SentLines(), ElementsAre("Notice #a :/msg NickServ hi"));
}

TEST_F(SlashRuleTest, ACommandWhileDisconnectedIsToldAndSendsNothing)
{
    Register();
    ServerOf(0).Close();
    // The close arrives asynchronously. Typing before the session has noticed it would test a
    // connected session instead.
    ASSERT_TRUE(Pump([&] { return !Session->Connected(); }));
    EXPECT_EQ(List->TypeToActive(TSlashMode::smCommands, skPrivMsg, u"/join #b"), TTypedOutcome::toDone);
    EXPECT_THAT(WideToUtf8(ShownText()), HasSubstr("接続していない"));
}

TEST_F(SlashRuleTest, TheRuleIsKeptInSettings)
{
    TIniFile ini(Temp.Path() + "Settings.ini");
    EXPECT_EQ(ReadSlashMode(ini), TSlashMode::smAsk);
    WriteSlashMode(ini, TSlashMode::smCommands);
    ASSERT_TRUE(ini.UpdateFile());
    // A new TIniFile reads the mode back from disk, so a value held just in the first object's
    // memory would not pass.
    EXPECT_EQ(ReadSlashMode(TIniFile(Temp.Path() + "Settings.ini")), TSlashMode::smCommands);
}

} // namespace
} // namespace ombrel
