// Dispatch throughput of a connected engine: a pregenerated channel flood (PRIVMSG in ISO-2022-JP and
// UTF-8 with JOIN/PART/NICK/QUIT churn in a channel of 5,000 members) and a NAMES burst of 10,000
// members. The baseline is decoding the same lines alone, measured in the same run.
#include "common/ChannelFlood.h"
#include "irc/ZavAVE.h"
#include "irc/ZavAVESplit.h"
#include "support/EngineHarness.h"
#include "text/CodePages.h"

#include <benchmark/benchmark.h>
#include <random>

namespace ombrel {
namespace {

using bench::Numbered;
using testing::TEngineHarness;

// Members are named m0 to m4999 both here and in the flood generator, so every PRIVMSG comes from
// someone already in the channel.
constexpr int ChannelMembers = 5000;
// A minimum: the closing PARTs come on top, which is why the item counts use flood.size().
constexpr int FloodLines = 200000;
constexpr int Outsiders = 400;

// Covers the half-open range from..to. Index 0 gets "@" and 11 gets "+"; 187 is divisible by both
// 17 and 11 and gets "@", because 17 is tested first.
std::string NamesLine(const std::string& channel, const std::vector<std::string>& nicks, std::size_t from,
                      std::size_t to)
{
    std::string line = ":irc.test 353 me = " + channel + " :";
    for (std::size_t i = from; i < to; ++i) {
        line += (i % 17 == 0 ? "@" : i % 11 == 0 ? "+" : "") + nicks[i] + " ";
    }
    return line;
}

std::vector<std::string> MakeFlood()
{
    const std::vector<std::string> texts = {
        EncodeText(cpJIS, u"こんにちは、今日はいい天気ですね。"),
        EncodeUTF8(u"了解です！それでは後ほど 👍"),
        EncodeText(cpJIS, u"ＩＲＣで日本語を話すテストです"),
        EncodeUTF8(u"ユニコードのメッセージ、ちょっと長めの文章を送ってみます。"),
    };
    // The fixed seed gives the same lines in every run, so results can be compared.
    return bench::MakeFlood({12345, FloodLines, ChannelMembers, Outsiders}, texts, "#bench");
}

// Handlers that do nothing keep the cost of calling them in the measurement without adding work of
// their own. This must run before the channel is joined, because the channel's handlers are
// attached from OnJoinChannel.
void SilenceEvents(TIRCSend& engine)
{
    engine.OnPrivMsg = [](TIRCSend*, TIRCUser*, TIRCChannel*, const WideString&) {};
    engine.OnNotice = [](TIRCSend*, TIRCUser*, TIRCChannel*, const WideString&) {};
    engine.OnJoin = [](TIRCSend*, TIRCUser*, TIRCChannel*) {};
    engine.OnPart = [](TIRCSend*, TIRCUser*, TIRCChannel*, const WideString&) {};
    engine.OnQuit = [](TIRCSend*, TIRCUser*, const WideString&) {};
    engine.OnNickChange = [](TIRCSend*, TIRCUser*, const AnsiString&, const AnsiString&) {};
    engine.OnJoinChannel = [](TIRCSend*, TIRCChannel* channel) {
        channel->OnMembersUpdate = [](TIRCChannel*, TIRCMemberChangeType) {};
        channel->OnChangeNick = [](TIRCChannel*, const AnsiString&, const AnsiString&) {};
        channel->OnQuitUser = [](TIRCChannel*, TIRCUser*, const WideString&) {};
    };
}

// Our own JOIN comes first, then the names in groups of 45, then the end marker. For 5,000 nicks
// that makes 112 NAMES lines, the last holding 5,000 - 4,995 = 5.
void FillChannel(TEngineHarness& harness, const std::string& channel, const std::vector<std::string>& nicks)
{
    harness.Feed(":me!me@local JOIN :" + channel);
    for (std::size_t from = 0; from < nicks.size(); from += 45) {
        harness.Feed(NamesLine(channel, nicks, from, std::min(nicks.size(), from + 45)));
    }
    harness.Feed(":irc.test 366 me " + channel + " :End of NAMES list");
}

// Built on first use and then shared, so the baseline and the dispatch run work on identical
// lines. Callers fetch it before their timed loop.
const std::vector<std::string>& Flood()
{
    static const std::vector<std::string> flood = MakeFlood();
    return flood;
}

void BM_DecodeOnly(benchmark::State& state)
{
    const std::vector<std::string>& flood = Flood();
    for (auto _ : state) {
        for (const std::string& line : flood) {
            // DoNotOptimize keeps the compiler from dropping a decode whose result nobody reads.
            benchmark::DoNotOptimize(DecodeReceivedLine(line, cpJIS));
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(flood.size()));
}

// The same flood as an IRCv3 server or a bouncer sends it: every line with account, msgid and server-time.
const std::vector<std::string>& TaggedFlood()
{
    static const std::vector<std::string> flood = [] {
        std::vector<std::string> tagged;
        tagged.reserve(Flood().size());
        for (std::size_t i = 0; i < Flood().size(); ++i) {
            // The offsets of 10 and 100 keep the time fields at a fixed width without zero
            // padding. For i = 950 the account is acct150, the minute 10 + 0 = 10, the second 10 +
            // 19 = 29 and the fraction 100 + 50 = 150.
            const std::size_t millis = i % 1000;
            tagged.push_back("@account=" + Numbered("acct", static_cast<int>(i % 400)) + ";msgid=Fh3Vhm7XdzXCkpMl" +
                             std::to_string(1000000 + i) + ";time=2026-12-25T05:" + std::to_string(10 + i % 50) + ":" +
                             std::to_string(10 + i % 49) + "." + std::to_string(100 + millis % 900) + "Z " +
                             Flood()[i]);
        }
        return tagged;
    }();
    return flood;
}

void RunDispatch(benchmark::State& state, const std::vector<std::string>& flood)
{
    TEngineHarness harness{{cpJIS, cpUTF8}};
    SilenceEvents(*harness.Engine);
    std::vector<std::string> members;
    for (int i = 0; i < ChannelMembers; ++i) {
        members.push_back(Numbered("m", i));
    }
    FillChannel(harness, "#bench", members);
    TIRCChannel* channel = harness.Engine->Channels()->Find(u"#bench");
    // Checked before timing, since a flood into a half-filled channel would measure something
    // else. The count has to match the listed nicks exactly, so "me", who is not in the list, must
    // not add to it.
    if (channel == nullptr || channel->Members.Count() != ChannelMembers) {
        state.SkipWithError("channel not filled");
        return;
    }
    for (auto _ : state) {
        // Each pass can replay the same lines because the flood ends by taking every outsider out
        // again. No line makes "me" leave, so the channel found above is still the one checked
        // after the loop.
        for (const std::string& line : flood) {
            harness.Feed(line);
        }
    }
    // A wrong member count or a disconnect means lines were lost or mishandled, and the timing is
    // then reported as an error.
    if (channel->Members.Count() != ChannelMembers || harness.Engine->DisconnectCode != 0) {
        state.SkipWithError("flood did not leave the channel as it found it");
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(flood.size()));
}

void BM_DispatchFlood(benchmark::State& state)
{
    RunDispatch(state, Flood());
}

void BM_DispatchFloodTagged(benchmark::State& state)
{
    RunDispatch(state, TaggedFlood());
}

void BM_NamesBurst(benchmark::State& state)
{
    std::mt19937 random(777);
    std::vector<std::string> nicks;
    for (int i = 0; i < 10000; ++i) {
        // The random part scatters the nicks so they do not arrive in sorted order, and may
        // repeat. The index after "x" makes each one unique, which the check for exactly 10,000
        // members relies on.
        nicks.push_back(Numbered("n", static_cast<int>(random() % 1000000)).append(Numbered("x", i)));
    }
    std::vector<std::string> lines;
    // 10,000 nicks give 223 NAMES lines, the last with 10 nicks; the end marker makes 224 lines
    // per burst.
    for (std::size_t from = 0; from < nicks.size(); from += 45) {
        lines.push_back(NamesLine("#burst", nicks, from, std::min(nicks.size(), from + 45)));
    }
    lines.push_back(":irc.test 366 me #burst :End of NAMES list");
    for (auto _ : state) {
        // Every burst needs an empty channel, so a new engine is built and joined with the clock
        // stopped.
        state.PauseTiming();
        auto harness = std::make_unique<TEngineHarness>(std::vector<int>{cpJIS, cpUTF8});
        SilenceEvents(*harness->Engine);
        harness->Feed(":me!me@local JOIN :#burst");
        state.ResumeTiming();
        for (const std::string& line : lines) {
            harness->Feed(line);
        }
        state.PauseTiming();
        if (harness->Engine->Channels()->Find(u"#burst")->Members.Count() != 10000) {
            state.SkipWithError("burst lost members");
        }
        // Destroyed before the clock resumes, so freeing 10,000 members is not counted.
        harness.reset();
        state.ResumeTiming();
    }
}

// A pasted 100,000-character line cut into pieces that fit one relayed line, in JIS and in UTF-8.
void BM_SplitLongPaste(benchmark::State& state)
{
    const int codePage = static_cast<int>(state.range(0));
    WideString text;
    // The size counts UTF-16 units and whole phrases are appended, so the text ends slightly above
    // 100,000. The phrase mixes full-width and half-width characters, ASCII and a surrogate pair,
    // so cuts fall among characters of different encoded lengths.
    while (text.size() < 100000) {
        text += u"吾輩は猫である。名前はまだ無い。どこで生れたかとんと見当がつかぬ。ｶﾀｶﾅ mixed with ASCII 😀 ";
    }
    for (auto _ : state) {
        const std::vector<WideString> pieces = SplitToFit(text, codePage, 400);
        benchmark::DoNotOptimize(pieces.data());
    }
}

BENCHMARK(BM_SplitLongPaste)
    ->Arg(cpJIS)
    ->Arg(cpUTF8)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_DecodeOnly)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_DispatchFlood)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_DispatchFloodTagged)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
// The iteration count is fixed because the library would otherwise choose it from the timed part
// alone, and the untimed setup could make the run very long.
BENCHMARK(BM_NamesBurst)->Unit(benchmark::kMillisecond)->Iterations(20)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace
} // namespace ombrel

BENCHMARK_MAIN();
