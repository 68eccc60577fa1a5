// ExecuteMacros on one PRIVMSG line with two macro files of 50 macros each: most macros look for
// keywords the line does not hold, two per file answer it.
#include "macros/MTarvoMacro.h"
#include "support/TempFolder.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

using namespace ombrel;

constexpr int MacrosPerFile = 50;
constexpr std::u16string_view Line = u"こんにちは、今日はいい天気ですね hello everyone";

std::string MacroLine(int file, int index)
{
    const std::string channel = index % 3 == 0 ? "*" : "#ombrel|#other" + std::to_string(index);
    const std::string user = index % 4 == 0 ? "*" : "alice|carol" + std::to_string(index) + "*";
    if (index == 7 || index == 31)
        return "0\t\t\t*\tPrivmsg\t#ombrel\t*hello*\t0\t0\tSend\t%c\tHi %n (%d) from " + std::to_string(file) +
               "$Dic(x)\t0";
    return "0\t\t\t" + user + "\tPrivmsg\t" + channel + "\t*keyword" + std::to_string(index) + "*|?x*\t0\t0\tRaw\t\t" +
           "PRIVMSG %c :%n said %m\t0";
}

class TMacroFolder {
public:
    explicit TMacroFolder(std::filesystem::file_time_type stamp)
    {
        for (int file = 0; file < 2; ++file) {
            const std::string path = FFolder.File(std::string(1, char('a' + file)) + ".tmf");
            std::ofstream out(path, std::ios::binary);
            for (int i = 0; i < MacrosPerFile; ++i)
                out << MacroLine(file, i) << "\r\n";
            out.close();
            std::filesystem::last_write_time(path, stamp);
        }
    }
    const std::string& Dir() const { return FFolder.Path(); }

private:
    ombrel::testing::TTempFolder FFolder;
};

void RunModule(benchmark::State& state, std::filesystem::file_time_type stamp)
{
    const TMacroFolder folder(stamp);
    TTarvoMacroModule module;
    module.SetMacroDir(folder.Dir());
    const std::vector<AnsiString> useMacros{"a", "b"};
    for (auto _ : state)
        benchmark::DoNotOptimize(module.ExecuteMacros(useMacros, u"PRIVMSG", u"#ombrel", u"bob", u"me", Line));
    if (module.ExecuteMacros(useMacros, u"PRIVMSG", u"#ombrel", u"bob", u"me", Line).empty())
        state.SkipWithError("no macro fired");
    state.SetItemsProcessed(state.iterations());
}

// Files saved an hour ago: parsed once, then reused while their stamp stays.
void BM_ExecuteMacros(benchmark::State& state)
{
    RunModule(state, std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
}

// Stamps too recent to trust: both files are read and parsed for every line.
void BM_ExecuteMacrosReadingFiles(benchmark::State& state)
{
    RunModule(state, std::filesystem::file_time_type::clock::now() + std::chrono::hours(1));
}

// The baseline: matching and actions alone, on lists already in memory.
void BM_ExecuteInMemory(benchmark::State& state)
{
    TTarvoMacros lists[2];
    for (int file = 0; file < 2; ++file) {
        lists[file].UserNickName = u"me";
        for (int i = 0; i < MacrosPerFile; ++i) {
            const std::string line = MacroLine(file, i);
            lists[file].Add()->SetParams(WideString(line.begin(), line.end()));
        }
    }
    for (auto _ : state)
        for (TTarvoMacros& list : lists)
            benchmark::DoNotOptimize(list.Execute(u"PRIVMSG", u"#ombrel", u"bob", u"me", Line));
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_ExecuteInMemory);
BENCHMARK(BM_ExecuteMacros);
BENCHMARK(BM_ExecuteMacrosReadingFiles);

} // namespace

BENCHMARK_MAIN();
