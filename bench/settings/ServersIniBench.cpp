// Servers.ini with Range(0) servers of Range(1) channels each (about 30 keys per server and 9 per
// channel): one save over the file, and one load of it.
#include "platform/Credentials.h"
#include "settings/CConnect.h"
#include "support/TempFolder.h"

#include <benchmark/benchmark.h>
#include <string>

namespace {

using namespace ombrel;

// Measures saving and loading of a server list through a file in a temporary folder. Fill builds
// the list in memory before timing starts, the load benchmark also writes the file once
// beforehand, and both use a credentials store held in memory.
void Fill(TIRCConnectServerList& list, int servers, int channels)
{
    for (int n = 0; n < servers; ++n) {
        TIRCConnectServer* server = list.Add();
        server->SetName("server" + std::to_string(n));
        server->SetServer("irc" + std::to_string(n) + ".example");
        server->SetPort(6667);
        server->SetAutoOP({"*!*@*.example", "friend!*@*"});
        for (int c = 0; c < channels; ++c)
            server->Add()->SetName("#channel" + std::to_string(c));
    }
}

void SaveServers(benchmark::State& state)
{
    ombrel::testing::TTempFolder folder;
    TIRCConnectServerList list;
    Fill(list, static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    TMemoryCredentials credentials;
    // The first pass creates the file; later passes save over the one already there.
    for (auto _ : state)
        benchmark::DoNotOptimize(list.SaveToIni(folder.File("Servers.ini"), credentials));
}

void LoadServers(benchmark::State& state)
{
    ombrel::testing::TTempFolder folder;
    TIRCConnectServerList list;
    Fill(list, static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    TMemoryCredentials credentials;
    list.SaveToIni(folder.File("Servers.ini"), credentials);
    for (auto _ : state) {
        // A new list per pass, so a load starts from an empty one.
        TIRCConnectServerList loaded;
        loaded.LoadFromIni(folder.File("Servers.ini"), credentials);
        benchmark::DoNotOptimize(loaded.Count());
    }
}

} // namespace

// These make 200, 8000 and 4000 channels in total: a small file, many servers, and few servers
// with long channel lists.
BENCHMARK(SaveServers)->Args({10, 20})->Args({400, 20})->Args({4, 1000})->Unit(benchmark::kMillisecond);
BENCHMARK(LoadServers)->Args({10, 20})->Args({400, 20})->Args({4, 1000})->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
