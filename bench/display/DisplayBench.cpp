// Channel message lines through the formatter and the renderer into a view that keeps nothing, with the
// logs off and with the text and HTML logs on (each run opens, appends to and closes both files).
#include "NullView.h"
#include "display/ZIVOFontSetting.h"
#include "settings/DataFolders.h"
#include "support/TempFolder.h"

#include <benchmark/benchmark.h>
#include <string>

namespace ombrel {
namespace {

// A temp data folder for the formatter's settings and logs.
class TBenchFolder {
public:
    TBenchFolder() { SetDataFolderBase(FFolder.Path()); }
    ~TBenchFolder() { SetDataFolderBase(""); }
    std::string StylesFile() const { return FFolder.File("Styles.ini"); }

private:
    testing::TTempFolder FFolder;
};

const char16_t* const Texts[] = {
    u"こんにちは、今日はいい天気ですね",
    u"\x02"
    u"bold\x02 and \x03"
    u"4,2colour\x03 and <tags> & more",
    u"see http://example.com/ for the details of the meeting",
    u"短い",
};

void ChannelLines(benchmark::State& state, bool logsOn)
{
    const TBenchFolder folder;
    TIRCFontModule module(folder.StylesFile());
    module.FontData().SetSaveTextLog(logsOn);
    module.FontData().SetSaveHTMLLog(logsOn);
    TNullView view;
    TNullView pane;
    module.SetDeactivedRich(&pane);
    std::size_t i = 0;
    for (auto _ : state) {
        module.AddMessage(&view, u"Net", u"#bench", u"PRIVMSG", u"me", i % 3 == 0 ? u"me" : u"bob", Texts[i % 4], true,
                          i % 8 != 0);
        ++i;
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_ChannelLinesLogsOff(benchmark::State& state)
{
    ChannelLines(state, false);
}

void BM_ChannelLinesLogsOn(benchmark::State& state)
{
    ChannelLines(state, true);
}

BENCHMARK(BM_ChannelLinesLogsOff)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_ChannelLinesLogsOn)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace
} // namespace ombrel

BENCHMARK_MAIN();
