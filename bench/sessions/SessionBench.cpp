// Received lines through the whole session path: engine, session, formatter and null views, with the
// channel's member list shown. A channel flood (80 % PRIVMSG from many nicks in ISO-2022-JP and UTF-8,
// JOIN/PART/NICK/QUIT churn) in a channel of 5,000 members, and JOIN/PART churn in a channel of 10,000.
// The baseline is the engine alone dispatching the same lines, measured in the same run.
#include "common/ChannelFlood.h"
#include "display/NullView.h"
#include "macros/MTarvoMacro.h"
#include "sessions/TOmbrelChatServerList.h"
#include "settings/CConnect.h"
#include "support/EngineHarness.h"
#include "support/FakeTransport.h"
#include "support/TempFolder.h"
#include "text/CodePages.h"

#include <benchmark/benchmark.h>

namespace ombrel {
namespace {

using bench::Numbered;
using bench::Prefix;
using testing::TFakeLink;
using testing::TFakeTransport;

// Replays prepared IRC lines through a chat session and through the bare engine, to show what the
// session adds. TSessionBench brings up a session over a fake link, logs in, joins one channel and
// fills the member list; after that, lines go straight into the engine's dispatcher on the
// benchmark's thread. RunLines feeds the same lines in each iteration, so a set of lines has to
// leave the channel with the membership it started from, and the member count is checked before
// and after. The member list is supplied by the caller and decides whether updates are incremental
// or full refills.
constexpr int FloodMembers = 5000;
constexpr int FloodLines = 100000;
constexpr int FloodOutsiders = 400;
constexpr int ChurnMembers = 10000;
constexpr int ChurnLines = 1000;

// MakeModeChurn builds its targets with the same "m" prefix, so its modes hit nicks that are in
// the channel.
std::vector<std::string> MemberNicks(int count)
{
    std::vector<std::string> nicks;
    for (int i = 0; i < count; ++i) {
        nicks.push_back(Numbered("m", i));
    }
    return nicks;
}

// The own join of Channel and its NAMES reply, with some operators and voices.
std::vector<std::string> JoinLines(const std::string& channel, const std::vector<std::string>& members)
{
    std::vector<std::string> lines{":me!me@local JOIN :" + channel};
    // Forty names go into one 353 reply: 5000 members make 125 replies, 10000 make 250.
    for (std::size_t from = 0; from < members.size(); from += 40) {
        // The own nick goes into the first reply only. It is the reason the checks expect one
        // member more than the list given here.
        std::string line = ":irc.test 353 me = " + channel + " :" + (from == 0 ? "@me " : "");
        for (std::size_t i = from; i < std::min(members.size(), from + 40); ++i) {
            // The operator test comes first: member 0 gets @, member 11 gets +, and member 187,
            // divisible by both 17 and 11, gets @.
            line += (i % 17 == 0 ? "@" : i % 11 == 0 ? "+" : "") + members[i] + " ";
        }
        lines.push_back(line);
    }
    lines.push_back(":irc.test 366 me " + channel + " :End of NAMES list");
    return lines;
}

// The colour literal is split after \x03 because a hex escape takes in all hex digits that follow,
// and would swallow the 04 meant as text.
std::vector<std::string> MakeFlood()
{
    // Plain and control-coded text (bold, colour) in both wire encodings.
    const std::vector<std::string> texts = {
        EncodeText(cpJIS, u"おはようございます。今夜のオフ会は二十時からです"),
        EncodeUTF8(u"\x02重要\x02: サーバーの移転は来週の月曜日 https://example.jp/news"),
        EncodeText(cpJIS, u"\x03"
                          u"04赤い字\x03と普通の字が混ざった発言です"),
        EncodeUTF8(u"それ、いいですね😊 また後で話しましょう"),
    };
    // The channel has to be the one the flood benchmarks join, "#bench".
    return bench::MakeFlood({4711, FloodLines, FloodMembers, FloodOutsiders}, texts, "#bench");
}

// Half the lines bring outsiders in, the other half take them out again.
std::vector<std::string> MakeJoinPartChurn()
{
    std::vector<std::string> lines;
    for (int i = 0; i < ChurnLines / 2; ++i) {
        // 7919 shares no factor with 100000, so the 500 numbers are distinct yet scattered: i = 12
        // gives 95028, i = 13 wraps to 2947. The "z" prefix keeps them apart from the "m" members.
        lines.push_back(Prefix(Numbered("z", i * 7919 % 100000)) + " JOIN :#big");
    }
    for (int i = 0; i < ChurnLines / 2; ++i) {
        // The same formula as above names the same nicks, so no outsider is left once the list has
        // run.
        lines.push_back(Prefix(Numbered("z", i * 7919 % 100000)) + " PART #big :bye");
    }
    return lines;
}

// Operator status given and taken back, member by member.
std::vector<std::string> MakeModeChurn()
{
    std::vector<std::string> lines;
    for (int i = 0; i < ChurnLines / 2; ++i) {
        // Distinct members again, spread over the list: i = 1 gives 7919, i = 2 gives 15838 %
        // 10000 = 5838.
        std::string nick = Numbered("m", i * 7919 % ChurnMembers);
        // The mode given and taken is v, voice. RunLines compares member counts, not modes.
        lines.push_back(":me!me@local MODE #big +v " + nick);
        lines.push_back(":me!me@local MODE #big -v " + nick);
    }
    return lines;
}

class TNullViewHost : public ISessionViewHost {
public:
    std::unique_ptr<IRichView> CreateView(const TChatFont&) override { return std::make_unique<TNullView>(); }
    void AttachPopupMenu(IRichView&) override {}
};

// A member list that keeps only its item count.
class TNullMemberList : public IMemberListView {
public:
    int Count() const override { return FCount; }
    WideString Caption(int) const override { return {}; }
    bool Selected(int) const override { return false; }
    void Insert(int, const WideString&, int, bool) override { ++FCount; }
    void Delete(int) override { --FCount; }
    void SetImageIndex(int, int) override {}
    void Splice(const std::vector<int>& removed, const std::vector<TMemberRowInsert>& added) override
    {
        // The net change: three rows added and one removed raise the count by two.
        FCount += static_cast<int>(added.size()) - static_cast<int>(removed.size());
    }
    void Clear() override { FCount = 0; }
    void BeginUpdate() override {}
    void EndUpdate() override {}

private:
    int FCount = 0;
};

// A member list that never matches what was filled into it, so every fill starts from scratch: the
// baseline the incremental member list is measured against.
class TRefilledMemberList : public TNullMemberList {
public:
    int Count() const override { return -1; }
};

// One connected session over a fake link, showing Channel with its member list.
class TSessionBench {
public:
    TSessionBench(const std::string& channel, const std::vector<std::string>& members, TNullMemberList& shown)
        : Members(shown)
    {
        Fonts = std::make_unique<TIRCFontModule>(FFolder.File("Styles.ini"));
        // Both logs are switched off so that writing them to disk is not part of the measured
        // time.
        Fonts->FontData().SetSaveTextLog(false);
        Fonts->FontData().SetSaveHTMLLog(false);
        Fonts->SetDeactivedRich(&Pane);
        // The temporary folder has no macro files put into it, so the macro module runs without
        // macros.
        Macros.SetMacroDir(FFolder.Path());
        Setting = Settings.Add();
        Setting->SetName("bench");
        Setting->SetHandle("me");
        Setting->SetUserName("me");
        TSessionEnvironment environment;
        environment.MainThread = MainThread;
        // The transport shares the link with this object, which is how lines fed to Link reach the
        // session and how the destructor can close the peer side.
        environment.TransportFactory = [link = Link] { return std::make_unique<TFakeTransport>(link); };
        environment.FontModule = Fonts.get();
        environment.MacroModule = &Macros;
        List = std::make_unique<TOmbrelChatServerList>(std::move(environment));
        List->ViewParent = &Host;
        // Each reported change of members fills the shown list again, so that cost is part of
        // every membership line measured.
        List->OnMembersChange = [this](TOmbrelChatServerList* sender) { sender->FillMemberList(Members); };
        Session = List->Add();
        Session->SetSetting(Setting);
        Connect();
        Join(channel, members);
        // The channel can be made the active one only after Join has created it.
        List->SetActive(0, Utf8ToWide(channel));
        List->FillMemberList(Members);
    }

    ~TSessionBench()
    {
        // The server list goes first, while the modules, the host and the main thread it was given
        // still exist. Then the peer side is closed and the transport is given up to ten seconds
        // to finish.
        List.reset();
        Link->ClosePeer();
        MainThread->Shutdown();
        Link->WaitTransportClosed(std::chrono::seconds(10));
        // Fonts holds a pointer to Pane, which is declared later and would be destroyed earlier,
        // so Fonts is released by hand.
        Fonts.reset();
    }

    // Skips the link and the receive thread, so a line is dispatched before this returns and no
    // thread switch is measured.
    void Feed(const std::string& line) { Session->IRC().DispatchLine(line); }
    // Channel 0 is the one joined in the constructor; it has to exist before this is called.
    int MemberCount() const { return Session->IRC().Channels()->Items(0)->Members.Count(); }
    bool Healthy() const { return Session->Connected() && Session->IRC().DisconnectCode == 0; }

private:
    void Connect()
    {
        Session->Connect();
        // The welcome is fed only once the session is logging in.
        MainThread->PumpUntil([&] { return Session->State() == TSessionState::ssLoggingIn; }, std::chrono::seconds(10));
        // A line through the receive thread ends the registration watchdog for the rest of the run.
        Link->Feed(":irc.test 001 me :Welcome");
        MainThread->PumpUntil([&] { return Session->State() == TSessionState::ssRegistered; },
                              std::chrono::seconds(10));
        // Announces that one MODE command may carry four changes.
        Feed(":irc.test 005 me MODES=4 :are supported");
    }

    void Join(const std::string& channel, const std::vector<std::string>& members)
    {
        for (const std::string& line : JoinLines(channel, members)) {
            Feed(line);
        }
        Link->TakeLines();
    }

    TNullMemberList& Members;
    testing::TTempFolder FFolder;
    std::shared_ptr<TTestMainThread> MainThread = std::make_shared<TTestMainThread>();
    std::shared_ptr<TFakeLink> Link = std::make_shared<TFakeLink>();
    std::unique_ptr<TIRCFontModule> Fonts;
    TTarvoMacroModule Macros;
    TNullView Pane;
    TNullViewHost Host;
    TIRCConnectServerList Settings;
    TIRCConnectServer* Setting = nullptr;
    std::unique_ptr<TOmbrelChatServerList> List;
    TOmbrelChatServer* Session = nullptr;
};

const std::vector<std::string>& Flood()
{
    // Built on the first call and kept, so both flood benchmarks replay identical lines.
    static const std::vector<std::string> flood = MakeFlood();
    return flood;
}

void RunLines(benchmark::State& state, TSessionBench& bench, const std::vector<std::string>& lines, int members)
{
    // The count includes the own nick: 5001 for 5000 members. Without this check a failed join
    // would be timed as a very fast run.
    if (bench.MemberCount() != members + 1) {
        state.SkipWithError("member list not filled");
        return;
    }
    for (auto _ : state) {
        for (const std::string& line : lines) {
            bench.Feed(line);
        }
    }
    if (bench.MemberCount() != members + 1 || !bench.Healthy()) {
        state.SkipWithError("the lines did not leave the channel as they found it");
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(lines.size()));
}

void BM_EngineOnlyFlood(benchmark::State& state)
{
    // Both encodings used by the flood texts are given to the engine.
    testing::TEngineHarness harness{{cpJIS, cpUTF8}};
    // The same join as in the session benchmark, so the engine tracks an equally large channel.
    for (const std::string& line : JoinLines("#bench", MemberNicks(FloodMembers))) {
        harness.Feed(line);
    }
    for (auto _ : state) {
        for (const std::string& line : Flood()) {
            harness.Feed(line);
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(Flood().size()));
}

// Lines into a channel of Members members whose member list is Shown.
void RunShown(benchmark::State& state, TNullMemberList& shown, const char* channel, int members,
              const std::vector<std::string>& lines)
{
    // The bench keeps a reference to the shown list, which therefore belongs to the caller and
    // outlives it.
    TSessionBench bench(channel, MemberNicks(members), shown);
    RunLines(state, bench, lines, members);
}

void BM_SessionFlood(benchmark::State& state)
{
    TNullMemberList shown;
    RunShown(state, shown, "#bench", FloodMembers, Flood());
    // Compares the view's own count with the channel, to catch splices that lost or doubled a row.
    if (shown.Count() != FloodMembers + 1) {
        state.SkipWithError("member list out of step");
    }
}

void BM_SessionJoinPartChurn(benchmark::State& state)
{
    TNullMemberList shown;
    RunShown(state, shown, "#big", ChurnMembers, MakeJoinPartChurn());
    if (shown.Count() != ChurnMembers + 1) {
        state.SkipWithError("member list out of step");
    }
}

void BM_SessionModeChurn(benchmark::State& state)
{
    TNullMemberList shown;
    RunShown(state, shown, "#big", ChurnMembers, MakeModeChurn());
}

void BM_SessionJoinPartChurnRefilled(benchmark::State& state)
{
    TRefilledMemberList shown;
    // There is no check of the shown count here, because this list reports -1 at all times.
    RunShown(state, shown, "#big", ChurnMembers, MakeJoinPartChurn());
}

BENCHMARK(BM_EngineOnlyFlood)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_SessionFlood)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_SessionJoinPartChurn)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_SessionModeChurn)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_SessionJoinPartChurnRefilled)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace
} // namespace ombrel

BENCHMARK_MAIN();
