// Speed of code-page detection, and of detection plus decoding, over the mixed chat corpus; uchardet
// (with iconv for its decoding) is the baseline in the same run.
#include "ChatCorpus.h"
#include "UchardetBaseline.h"
#include "text/CodePages.h"

#include <benchmark/benchmark.h>
#include <iconv.h>
#include <map>
#include <string>

namespace {

using namespace ombrel;
using namespace ombrel::bench;

// Built once and shared, so all benchmarks run over identical lines.
const std::vector<TCorpusLine>& Corpus()
{
    static const auto corpus = BuildChatCorpus(4000);
    return corpus;
}

std::int64_t CorpusBytes()
{
    std::int64_t bytes = 0;
    for (const auto& line : Corpus())
        bytes += static_cast<std::int64_t>(line.Bytes.size());
    return bytes;
}

template <class Body> void OverCorpus(benchmark::State& state, Body body)
{
    // Fetched before the timed loop, so reading the dictionaries and building the corpus is not
    // measured. One iteration is a pass over the whole corpus, hence the byte count below.
    const auto& corpus = Corpus();
    for (auto _ : state)
        for (const auto& line : corpus)
            body(line.Bytes);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * CorpusBytes());
}

void BM_DetectOurs(benchmark::State& state)
{
    OverCorpus(state, [](const std::string& line) { benchmark::DoNotOptimize(DetectCodePage(line)); });
}

void BM_DetectUchardet(benchmark::State& state)
{
    // Created outside the loop, so its construction is not timed and one detector serves all
    // lines.
    TUchardet uchardet;
    OverCorpus(state, [&](const std::string& line) { benchmark::DoNotOptimize(uchardet.Detect(line)); });
}

void BM_DetectDecodeOurs(benchmark::State& state)
{
    OverCorpus(state, [](const std::string& line) {
        TReceivedText text = DecodeReceivedLine(line, cpUTF8);
        benchmark::DoNotOptimize(text.Text.data());
    });
}

// uchardet names a charset; iconv (one cached descriptor per name) decodes to UTF-16.
class TIconvDecoder {
public:
    ~TIconvDecoder()
    {
        // A failed iconv_open is cached as -1 and must not be closed.
        for (auto& [name, descriptor] : FDescriptors)
            if (descriptor != reinterpret_cast<iconv_t>(-1))
                iconv_close(descriptor);
    }

    std::u16string Decode(const char* charset, const std::string& bytes)
    {
        // An empty charset name is decoded as UTF-8. added is true only for a new name, so
        // iconv_open runs once per name, even when it fails.
        auto [it, added] = FDescriptors.try_emplace(*charset ? charset : "UTF-8");
        if (added)
            it->second = iconv_open("UTF-16LE", it->first.c_str());
        // Room for one UTF-16 unit per input byte and one more, cut to the real length at the end.
        std::u16string out(bytes.size() + 1, u'\0');
        if (it->second == reinterpret_cast<iconv_t>(-1))
            return {};
        // Returns the reused descriptor to its initial state, because an ISO-2022-JP line may have
        // ended in the middle of a shifted run.
        iconv(it->second, nullptr, nullptr, nullptr, nullptr);
        char* in = const_cast<char*>(bytes.data());
        std::size_t inLeft = bytes.size();
        char* target = reinterpret_cast<char*>(out.data());
        std::size_t targetLeft = out.size() * sizeof(char16_t);
        // iconv moves both pointers and both counts itself, so after an error the next call goes
        // on behind the skipped byte and keeps what was already written.
        while (inLeft > 0 && iconv(it->second, &in, &inLeft, &target, &targetLeft) == static_cast<std::size_t>(-1)) {
            ++in; // skip what it cannot read, as our decoder does
            --inLeft;
        }
        out.resize((target - reinterpret_cast<char*>(out.data())) / sizeof(char16_t));
        return out;
    }

private:
    std::map<std::string, iconv_t> FDescriptors;
};

void BM_DetectDecodeUchardet(benchmark::State& state)
{
    TUchardet uchardet;
    TIconvDecoder decoder;
    OverCorpus(state, [&](const std::string& line) {
        // Detect has to come first, because LastName is not given the line.
        uchardet.Detect(line);
        benchmark::DoNotOptimize(decoder.Decode(uchardet.LastName(), line).data());
    });
}

} // namespace

// Nine repetitions each, with only the aggregates such as mean, median and deviation reported.
BENCHMARK(BM_DetectOurs)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(BM_DetectUchardet)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(BM_DetectDecodeOurs)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(BM_DetectDecodeUchardet)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK_MAIN();
