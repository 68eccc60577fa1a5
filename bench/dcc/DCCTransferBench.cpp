// 1 GiB over loopback: our sender and receiver (the receiver writing to /dev/null) against raw TCP that
// reads the same sizes and acknowledges every read the same way, and against plain TCP without acks.
// The file is sparse, so neither side waits for a disk.
#include "dcc/CDCC.h"

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace ombrel {
namespace {

using namespace std::chrono_literals;

// 2^30 fits in 32 bits, so the final acknowledgement equals the full count without wrapping, and
// RawSend can compare against it directly.
constexpr std::int64_t FileSize = std::int64_t{1} << 30;

// The first call creates the file and later calls return the same path. The static initialiser
// also covers the call from the RawSend thread. If no benchmark has run by the time main asks for
// the path to unlink, that call creates the file first.
const std::string& SourceFile()
{
    static const std::string path = [] {
        char name[] = "/tmp/ombrel-dcc-bench-XXXXXX";
        int file = mkstemp(name);
        // ftruncate sets the length without writing data, so reading the file yields zeros.
        if (file < 0 || ftruncate(file, FileSize) != 0) {
            std::abort();
        }
        close(file);
        return std::string(name);
    }();
    return path;
}

// A connected loopback pair: Sender gets the accepted side, Receiver the connecting one.
void SocketPair(int& sender, int& receiver)
{
    // One thread can do both ends because the kernel completes connect against the listen backlog
    // before accept is called. The bind uses port 0, so getsockname has to follow it to learn the
    // port that connect needs.
    int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    bind(listener, reinterpret_cast<sockaddr*>(&address), size);
    listen(listener, 1);
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size);
    receiver = socket(AF_INET, SOCK_STREAM, 0);
    if (connect(receiver, reinterpret_cast<sockaddr*>(&address), size) != 0) {
        std::abort();
    }
    sender = accept(listener, nullptr, nullptr);
    close(listener);
    int on = 1;
    // Without TCP_NODELAY, small writes such as the four-byte acknowledgements could be held back
    // to be merged, and the timing would show that delay.
    setsockopt(sender, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    setsockopt(receiver, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

// The baseline sender: the file in 64 KiB pieces, acknowledgements read as they come (poll), done at the
// last one (or without acks, at the end of the data).
void RawSend(int socket, bool acks)
{
    int file = open(SourceFile().c_str(), O_RDONLY);
    std::vector<char> buffer(64 * 1024);
    std::int64_t sent = 0;
    std::uint32_t acked = 0;
    char ack[4096];
    // With a non-blocking socket, send takes what fits and returns, so the loop gets back to
    // reading acknowledgements instead of waiting inside send.
    fcntl(socket, F_SETFL, O_NONBLOCK);
    while (acks ? acked != static_cast<std::uint32_t>(FileSize) || sent < FileSize : sent < FileSize) {
        // POLLOUT is dropped once all data is sent. An idle socket is nearly always writable, so
        // keeping it would make poll return at once and spin while the last acknowledgements are
        // awaited.
        pollfd entry{socket, static_cast<short>(POLLIN | (sent < FileSize ? POLLOUT : 0)), 0};
        poll(&entry, 1, 1000);
        if ((entry.revents & POLLIN) != 0) {
            ssize_t got = recv(socket, ack, sizeof ack, 0);
            if (got >= 4) {
                // Each acknowledgement carries the running total, so the newest one in the buffer
                // is enough. With 12 bytes read, 12 / 4 - 1 = 2 and the value starts at offset 8,
                // high byte first.
                const auto* last = reinterpret_cast<const unsigned char*>(ack + (got / 4 - 1) * 4);
                acked = (std::uint32_t{last[0]} << 24) | (std::uint32_t{last[1]} << 16) |
                        (std::uint32_t{last[2]} << 8) | last[3];
            }
        }
        if ((entry.revents & POLLOUT) != 0 && sent < FileSize) {
            // Reading at the offset sent makes a partial send harmless: if 20,000 of 65,536 bytes
            // were taken, the next pread starts 20,000 further on. A failed send adds 0 and the
            // same piece is read again.
            ssize_t got = pread(file, buffer.data(), buffer.size(), sent);
            ssize_t put = send(socket, buffer.data(), static_cast<std::size_t>(got), MSG_NOSIGNAL);
            sent += put > 0 ? put : 0;
        }
    }
    close(file);
    close(socket);
}

// The baseline receiver: reads of ReadSize, each acknowledged with the low 32 bits of the count.
void RawReceive(int socket, std::size_t readSize, bool acks)
{
    std::vector<char> buffer(readSize);
    std::int64_t received = 0;
    while (received < FileSize) {
        ssize_t got = recv(socket, buffer.data(), buffer.size(), 0);
        // A close or an error before the full size has arrived ends the whole program, so a short
        // transfer cannot be reported as a result.
        if (got <= 0) {
            std::abort();
        }
        received += got;
        if (acks) {
            const std::string ack = DCCAckBytes(received);
            send(socket, ack.data(), ack.size(), MSG_NOSIGNAL);
        }
    }
    close(socket);
}

void RawTcp(benchmark::State& state, bool acks)
{
    const auto readSize = static_cast<std::size_t>(state.range(0));
    // Creates the file before the timed loop starts.
    SourceFile();
    for (auto _ : state) {
        int sender = -1;
        int receiver = -1;
        SocketPair(sender, receiver);
        std::thread sending([&] { RawSend(sender, acks); });
        RawReceive(receiver, readSize, acks);
        // The round lasts until the sender is done too, which with acks means it has seen the last
        // acknowledgement.
        sending.join();
    }
    state.SetBytesProcessed(state.iterations() * FileSize);
}

void BM_RawAckedTcp(benchmark::State& state)
{
    RawTcp(state, true);
}

void BM_PlainTcp(benchmark::State& state)
{
    RawTcp(state, false);
}

void BM_EngineTransfer(benchmark::State& state)
{
    auto main = std::make_shared<TTestMainThread>();
    SourceFile();
    for (auto _ : state) {
        // Both flags are declared before the server and the receiver, so they outlive the
        // callbacks that refer to them. Construction and destruction of both ends fall within the
        // measured time.
        bool sent = false;
        bool received = false;
        TDCCServer server(main);
        server.OnSendFinished = [&](TDCCServerThread*) { sent = true; };
        server.OnSendError = [&](TDCCServerThread*) { std::abort(); };
        server.AddSendThread()->FileName = SourceFile();
        // The server is started on port 0 and the receiver takes its port from Port() afterwards,
        // so this order must stay.
        server.Start(0);
        TDCCReciever receiver(main);
        receiver.TargetFile = "/dev/null";
        receiver.FileSize = FileSize;
        receiver.PeerHost = "127.0.0.1";
        receiver.PeerPort = server.Port();
        receiver.ReadSize = static_cast<std::size_t>(state.range(0));
        receiver.OnRecvFinished = [&](TDCCReciever*) { received = true; };
        receiver.OnRecvError = [&](TDCCReciever*) { std::abort(); };
        receiver.Start();
        if (!main->PumpUntil([&] { return sent && received; }, 120s)) {
            std::abort();
        }
    }
    state.SetBytesProcessed(state.iterations() * FileSize);
}

// Real time is used because much of the work happens in other threads, which the benchmark
// thread's CPU time would miss. One iteration already moves the whole file.
BENCHMARK(BM_RawAckedTcp)->Arg(4096)->Arg(64 * 1024)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_EngineTransfer)->Arg(4096)->Arg(64 * 1024)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_PlainTcp)->Arg(64 * 1024)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace
} // namespace ombrel

// Written out instead of BENCHMARK_MAIN so that the temporary file can be removed after the last
// run.
int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    unlink(ombrel::SourceFile().c_str());
    return 0;
}
