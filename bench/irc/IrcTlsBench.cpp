// Receive throughput of a connected engine over a real loopback link, plain TCP against TLS in the same
// run, and the plain link with every line tagged: a peer thread writes a welcome and a flood of channel
// lines, the engine reads, decodes and dispatches them; a round ends once the last line was handled.
#include "irc/ZavAVE.h"
#include "platform/MainThread.h"
#include "support/LinkedTls.h"
#include "support/TempFolder.h"
#include "support/TestCertificates.h"

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace ombrel {
namespace {

using namespace std::chrono_literals;

// Times whole client sessions against a local server thread. RunFlood prepares the certificate,
// the server context and the flood text once, then runs a fresh engine per iteration against the
// one listening socket that TFloodPeer keeps. The two sides meet in a fixed order: the peer thread
// starts and waits in accept, the engine connects, the main thread is pumped until the line count
// is reached, and Quit lets the peer close. The thread borrows the text, the context and the peer,
// so it has to be joined before they go.
constexpr int FloodLines = 100000;

// Tagged: every line as an IRCv3 server or a bouncer sends it, with account, msgid and server-time.
std::string Flood(bool tagged)
{
    // The welcome is counted like the other lines, so a full round is FloodLines + 1.
    std::string bytes = ":irc.test 001 me :Welcome\r\n";
    for (int i = 0; i < FloodLines; ++i) {
        if (tagged) {
            // The offsets keep each time field at its full width: i = 1234 gives acct34, msgid
            // digits 1001234 and 05:44:19.434Z.
            bytes += "@account=acct" + std::to_string(i % 400) + ";msgid=Fh3Vhm7XdzXCkpMl" +
                     std::to_string(1000000 + i) + ";time=2026-12-25T05:" + std::to_string(10 + i % 50) + ":" +
                     std::to_string(10 + i % 49) + "." + std::to_string(100 + i % 900) + "Z ";
        }
        // The nick number is the same i % 400 as the account number, so a sender keeps one account
        // across its lines.
        bytes += ":nick" + std::to_string(i % 400) + "!user@host.example PRIVMSG #flood :" + std::to_string(i) +
                 " こんにちは、今日もいい天気ですね。the quick brown fox\r\n";
    }
    return bytes;
}

// One listening loopback socket; each round the peer accepts one link and writes the flood over it.
class TFloodPeer {
public:
    TFloodPeer()
    {
        FListener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 lets the system choose a free port; getsockname reads it back below.
        bind(FListener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        // From here on the kernel queues connections, so the engine may connect before the peer
        // thread reaches accept.
        listen(FListener, 4);
        socklen_t length = sizeof address;
        getsockname(FListener, reinterpret_cast<sockaddr*>(&address), &length);
        FPort = ntohs(address.sin_port);
    }
    ~TFloodPeer() { close(FListener); }

    std::uint16_t Port() const { return FPort; }

    // Context: null for plain TCP.
    std::thread Serve(const std::string& bytes, SSL_CTX* context)
    {
        return std::thread([this, &bytes, context] {
            const int link = accept(FListener, nullptr, nullptr);
            SSL* session = context != nullptr ? SSL_new(context) : nullptr;
            if (session != nullptr) {
                SSL_set_fd(session, link);
            }
            // At most 16384 bytes, the largest TLS record payload, go into one SSL_write, and send
            // may take less than it is offered; the loop below advances by what was taken.
            const auto write = [&](const char* data, std::size_t size) -> long {
                return session != nullptr
                           ? SSL_write(session, data, static_cast<int>(std::min<std::size_t>(size, 16384)))
                           : send(link, data, size, MSG_NOSIGNAL);
            };
            const auto read = [&](char* data, std::size_t size) -> long {
                return session != nullptr ? SSL_read(session, data, static_cast<int>(size)) : recv(link, data, size, 0);
            };
            if (session == nullptr || SSL_accept(session) == 1) {
                for (std::size_t at = 0; at < bytes.size();) {
                    const long sent = write(bytes.data() + at, bytes.size() - at);
                    if (sent <= 0) {
                        break;
                    }
                    at += static_cast<std::size_t>(sent);
                }
                // Held open until the client has read everything and quits; closed then, as a server does.
                std::string heard;
                char sink[256];
                // The whole text heard so far is searched, so a QUIT split over two reads is still
                // found. A closed or failed link ends the loop too.
                for (long got; heard.find("QUIT") == std::string::npos && (got = read(sink, sizeof sink)) > 0;) {
                    heard.append(sink, static_cast<std::size_t>(got));
                }
            }
            // SSL_free accepts null, which is the plain case. It leaves the descriptor given to
            // SSL_set_fd open, so the link is closed separately.
            SSL_free(session);
            close(link);
        });
    }

private:
    int FListener = -1;
    std::uint16_t FPort = 0;
};

void RunFlood(benchmark::State& state, bool tls, bool tagged)
{
    testing::UseLinkedTlsClients();
    testing::TTempFolder folder;
    testing::TTestAuthority authority(folder.Path());
    const testing::TCertificateFiles files = authority.Issue("server", {});
    ::setenv("SSL_CERT_FILE", authority.CertificateFile().c_str(), 1);
    SSL_CTX* context = SSL_CTX_new(TLS_server_method());
    SSL_CTX_use_certificate_file(context, files.Certificate.c_str(), SSL_FILETYPE_PEM);
    SSL_CTX_use_PrivateKey_file(context, files.Key.c_str(), SSL_FILETYPE_PEM);
    const std::string bytes = Flood(tagged);
    TFloodPeer peer;
    // Connecting and closing down are inside the timed loop, next to the flood itself.
    for (auto _ : state) {
        auto main = std::make_shared<TTestMainThread>();
        TIRCSend engine(main);
        engine.Host = u"localhost";
        engine.Port = peer.Port();
        engine.Nick = "me";
        engine.UserName = "me";
        engine.UseTLS = tls;
        int received = 0;
        engine.OnReceive = [&](TIRCSend*, const WideString&) { ++received; };
        std::thread server = peer.Serve(bytes, tls ? context : nullptr);
        engine.Connect();
        // A dropped connection ends the wait early; the second check of the count tells that case
        // and the timeout from a complete round.
        if (!main->PumpUntil([&] { return received == FloodLines + 1 || !engine.Connected(); }, 120s) ||
            received != FloodLines + 1) {
            // No return here: the teardown below still has to join the thread, since destroying a
            // joinable std::thread ends the program.
            state.SkipWithError("the flood did not arrive whole");
        }
        engine.Quit(u"");
        main->PumpUntil([&] { return !engine.Connected(); }, 10s);
        main->Shutdown();
        server.join();
    }
    state.SetItemsProcessed(state.iterations() * FloodLines);
    SSL_CTX_free(context);
    ::unsetenv("SSL_CERT_FILE");
}

void BM_PlainLinkFlood(benchmark::State& state)
{
    RunFlood(state, false, false);
}
// Wall time is used because the peer thread shares the work, which the CPU time of the benchmark's
// own thread would not show.
BENCHMARK(BM_PlainLinkFlood)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_TaggedLinkFlood(benchmark::State& state)
{
    RunFlood(state, false, true);
}
BENCHMARK(BM_TaggedLinkFlood)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_TlsLinkFlood(benchmark::State& state)
{
    RunFlood(state, true, false);
}
BENCHMARK(BM_TlsLinkFlood)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

} // namespace
} // namespace ombrel

BENCHMARK_MAIN();
