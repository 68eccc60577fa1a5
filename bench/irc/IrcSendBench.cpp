// Send throughput of a connected engine over loopback TCP to a peer that reads everything: each line goes
// through SendLine (the gate, the queue, a write that never waits, and the receive thread whenever the
// socket buffer is full). The baseline writes the same bytes with a blocking write per line, in the same
// run; a round ends once the peer has read every byte.
#include "irc/ZavAVE.h"
#include "platform/MainThread.h"
#include "platform/Socket.h"

#include <benchmark/benchmark.h>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace ombrel {
namespace {

constexpr int LinesPerRound = 20000;

std::vector<std::string> Lines()
{
    std::vector<std::string> lines;
    for (int i = 0; i < LinesPerRound; ++i) {
        lines.push_back("PRIVMSG #bench :" + std::to_string(i) + " the quick brown fox jumps over the lazy dog, " +
                        "once more and again, " + std::to_string(i * 7));
    }
    return lines;
}

// Adds two bytes per line for the CR LF, which the lines themselves do not contain.
std::size_t WireBytes(const std::vector<std::string>& lines)
{
    std::size_t total = 0;
    for (const std::string& line : lines) {
        total += line.size() + 2;
    }
    return total;
}

// The reading end: counts the bytes that arrive until the link closes.
class TDrain {
public:
    // The thread starts inside the constructor and uses the lock and the counters at once, so
    // FThread must remain the last member declared: members are initialised in declaration order.
    explicit TDrain(std::unique_ptr<TTcpClient> socket) : FSocket(std::move(socket)), FThread([this] { Run(); }) {}
    ~TDrain()
    {
        // Closing first makes the reader's next read fail, so Run returns and the join can finish.
        FSocket->Close();
        FThread.join();
    }

    // The argument is the total since the drain began, not the size of one round. A closed link
    // ends the wait early, but the result is true only if enough bytes had arrived.
    bool WaitFor(std::size_t bytes)
    {
        std::unique_lock<std::mutex> lock(FLock);
        return FArrived.wait_for(lock, std::chrono::seconds(30), [&] { return FBytes >= bytes || FClosed; }) &&
               FBytes >= bytes;
    }

private:
    void Run()
    {
        std::vector<char> buffer(1 << 16);
        for (;;) {
            const std::size_t got = FSocket->ReadBytes(buffer.data(), buffer.size(), 200);
            // The lock is taken after the read, so a waiting caller is not held up while the read
            // sits out its 200 ms.
            std::lock_guard<std::mutex> guard(FLock);
            // Zero bytes with a timeout just means an idle link, and the loop goes on. Zero for
            // any other reason is taken as the end, and waiters are woken so they don't sit out
            // their 30 seconds.
            if (got == 0 && FSocket->LastError().Code != wsaTimedOut) {
                FClosed = true;
                FArrived.notify_all();
                return;
            }
            FBytes += got;
            FArrived.notify_all();
        }
    }

    std::unique_ptr<TTcpClient> FSocket;
    std::mutex FLock;
    std::condition_variable FArrived;
    std::size_t FBytes = 0;
    bool FClosed = false;
    std::thread FThread;
};

void BM_BlockingWrite(benchmark::State& state)
{
    const std::vector<std::string> lines = Lines();
    TTcpListener listener;
    TTcpClient client;
    if (!listener.Listen("127.0.0.1", 0) || !client.Connect("127.0.0.1", listener.Port())) {
        state.SkipWithError("no loopback link");
        return;
    }
    // The connection is already complete in the listener's backlog, so the same thread can connect
    // first and accept afterwards.
    TDrain drain(listener.Accept(5000));
    std::size_t expected = 0;
    for (auto _ : state) {
        for (const std::string& line : lines) {
            client.Write(line + "\r\n");
        }
        // Grows with each round to match the drain's running count: the second round waits for
        // twice the bytes of one.
        expected += WireBytes(lines);
        if (!drain.WaitFor(expected)) {
            state.SkipWithError("the peer did not get every byte");
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * LinesPerRound);
}

void BM_SendLine(benchmark::State& state)
{
    const std::vector<std::string> lines = Lines();
    TTcpListener listener;
    if (!listener.Listen("127.0.0.1", 0)) {
        state.SkipWithError("no loopback link");
        return;
    }
    auto mainThread = std::make_shared<TTestMainThread>();
    TIRCSend engine(mainThread);
    engine.Host = u"127.0.0.1";
    engine.Port = listener.Port();
    engine.Nick = "me";
    engine.UserName = "user";
    bool connected = false;
    engine.OnConnect = [&](TIRCSend*) { connected = true; };
    engine.Connect();
    std::unique_ptr<TTcpClient> peer = listener.Accept(5000);
    std::string registration;
    // The peer is tested first because the later conditions use it. The two registration lines are
    // read off here, before the drain starts; left in the stream, they would be counted as channel
    // lines and a round could end early.
    if (!peer || !mainThread->PumpUntil([&] { return connected; }, std::chrono::seconds(10)) ||
        peer->ReadLine(registration, 5000) != TReadResult::rrLine ||
        peer->ReadLine(registration, 5000) != TReadResult::rrLine) {
        state.SkipWithError("the engine did not connect");
        return;
    }
    std::size_t expected = 0;
    {
        // The inner scope closes the peer and joins its reader thread before the main thread
        // object is shut down.
        TDrain drain(std::move(peer));
        for (auto _ : state) {
            for (const std::string& line : lines) {
                // Only the bare line is passed, while the expected total includes the line end
                // that the engine adds on the wire.
                engine.SendLine(line);
            }
            expected += WireBytes(lines);
            if (!drain.WaitFor(expected)) {
                state.SkipWithError("the peer did not get every byte");
            }
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * LinesPerRound);
    mainThread->Shutdown();
}

// Both benchmarks send the same lines and wait for the same byte totals, so their rates per line
// can be compared directly.
BENCHMARK(BM_BlockingWrite)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_SendLine)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace
} // namespace ombrel

BENCHMARK_MAIN();
