// How fast a client may send before a real server drops it or holds its lines back. A connected engine,
// paced as given (a long line takes its longer turn), sends channel lines through SendLine; a second client counts
// what arrives and when, and a PING afterwards shows whether the sender is still connected. One row per
// pace: what arrived, how late the last line came, and the server's ERROR if it dropped the sender.
//
//   ombrel_irc_flood_limits ngircd|inspircd|irc2 LINES BYTES BURST/INTERVAL_MS...
//
// BYTES is the length of each PRIVMSG line on the wire; each pace gets its own sender and channel on the
// same server, after a settling time in which the server forgets what registration and JOIN cost.
#include "irc/ZavAVE.h"
#include "platform/MainThread.h"
#include "support/InspirCdFixture.h"
#include "support/Irc2Fixture.h"
#include "support/NgircdFixture.h"
#include "support/RawIrcPeer.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <mutex>
#include <thread>

namespace ombrel {
namespace {

using namespace std::chrono_literals;
using TClock = std::chrono::steady_clock;

// Long enough for each server's penalty counter to run down after registering and joining.
constexpr auto SettleTime = 15s;

struct TTrial {
    std::uint16_t Port = 0;
    int Number = 0;
    int Lines = 0;
    int Bytes = 0;
    TSendPace Pace;
};

struct TOutcome {
    int Arrived = 0;
    bool InOrder = true;
    bool StillConnected = false;
    double DroppedSeconds = -1; // from the first line handed over until the server dropped the sender
    std::string DropReason;
    double SendSeconds = 0;  // from the first line handed over until the pacer let the last one go
    double LastSeconds = -1; // from the first line handed over until the last arrived at the other client
    std::string ServerError; // the ERROR line the sender got, if any
};

std::string Line(const std::string& channel, int number, int bytes)
{
    std::string line = "PRIVMSG " + channel + " :" + std::to_string(number) + " ";
    const std::size_t wire = static_cast<std::size_t>(bytes) - 2; // CR LF
    line.append(line.size() < wire ? wire - line.size() : 0, static_cast<char>('a' + number % 26));
    return line;
}

// The second client: counts the channel lines that arrive, in a thread of its own.
class TCounter {
public:
    TCounter(std::uint16_t port, const std::string& nick, const std::string& channel) : FPeer(3000), FChannel(channel)
    {
        FReady = FPeer.Register(port, nick);
        FPeer.Send("JOIN " + channel);
        FReady =
            FReady && FPeer
                          .WaitFor([&](const std::string& line) {
                              return line.starts_with(":" + nick + "!") && line.find(" JOIN ") != std::string::npos;
                          })
                          .has_value();
    }

    bool Ready() const { return FReady; }

    void Start(TClock::time_point from)
    {
        FThread = std::thread([this, from] {
            const std::string mark = " PRIVMSG " + FChannel + " :";
            while (!FStop) {
                const auto line =
                    FPeer.WaitFor([&](const std::string& l) { return l.find(mark) != std::string::npos; });
                if (!line) {
                    continue;
                }
                const int number = std::atoi(line->c_str() + line->find(mark) + mark.size());
                std::lock_guard<std::mutex> guard(FLock);
                FInOrder = FInOrder && number == FArrived;
                ++FArrived;
                FLast = std::chrono::duration<double>(TClock::now() - from).count();
            }
        });
    }

    void Stop(TOutcome& outcome)
    {
        FStop = true;
        FThread.join();
        outcome.Arrived = FArrived;
        outcome.InOrder = FInOrder;
        outcome.LastSeconds = FArrived > 0 ? FLast : -1;
    }

    int Arrived()
    {
        std::lock_guard<std::mutex> guard(FLock);
        return FArrived;
    }

private:
    testing::TRawIrcPeer FPeer;
    std::string FChannel;
    bool FReady = false;
    std::thread FThread;
    std::atomic<bool> FStop = false;
    std::mutex FLock;
    int FArrived = 0;
    bool FInOrder = true;
    double FLast = 0;
};

bool Pump(TTestMainThread& main, const std::function<bool()>& done, std::chrono::milliseconds limit)
{
    const auto deadline = TClock::now() + limit;
    while (!done() && TClock::now() < deadline) {
        main.PumpUntil(done, 100ms);
    }
    return done();
}

TOutcome Run(const TTrial& trial)
{
    TOutcome outcome;
    const std::string channel = "#flood" + std::to_string(trial.Number);
    TCounter counter(trial.Port, "r" + std::to_string(trial.Number), channel);
    auto main = std::make_shared<TTestMainThread>();
    TIRCSend engine(main);
    engine.Host = u"127.0.0.1";
    engine.Port = trial.Port;
    engine.Nick = "s" + std::to_string(trial.Number);
    engine.UserName = engine.Nick;
    engine.SendPace = trial.Pace;
    bool registered = false;
    bool ponged = false;
    bool quitting = false;
    engine.OnReceive = [&](TIRCSend*, const WideString& line) {
        const std::string text = WideToUtf8(line);
        registered = registered || text.find(" 001 ") != std::string::npos;
        ponged = ponged || text.find("PONG") != std::string::npos;
        if (text.starts_with("ERROR") && !quitting) {
            outcome.ServerError = text;
        }
    };
    auto from = TClock::now();
    engine.OnDisconnect = [&](TIRCSend* sender) {
        if (!quitting) {
            outcome.DroppedSeconds = std::chrono::duration<double>(TClock::now() - from).count();
            outcome.DropReason = WideToUtf8(sender->DisconnectReason);
        }
    };
    engine.Connect();
    if (!counter.Ready() ||
        !Pump(
            *main, [&] { return registered || !engine.Connected(); }, 20s) ||
        !registered) {
        outcome.ServerError = counter.Ready() ? "the sender could not register" : "the counter could not register";
        main->Shutdown();
        return outcome;
    }
    engine.SendLine("JOIN " + channel);
    main->PumpFor(SettleTime);
    from = TClock::now();
    counter.Start(from);
    for (int number = 0; number < trial.Lines; ++number) {
        engine.SendLine(Line(channel, number, trial.Bytes));
    }
    // The pacer lets the last line go Lines - 1 turns after the first, less the Burst - 1 intervals it may run
    // ahead; a server may hold lines back for longer (irc2 reads one long line in five to seven seconds).
    const auto turn =
        std::chrono::duration_cast<std::chrono::milliseconds>(trial.Pace.TurnOf(static_cast<std::size_t>(trial.Bytes)));
    const auto paced =
        std::max(std::chrono::milliseconds(0), turn * (trial.Lines - 1) - trial.Pace.Interval * (trial.Pace.Burst - 1));
    const auto limit = std::max<std::chrono::milliseconds>(paced, 6s * trial.Lines) + 60s;
    Pump(
        *main, [&] { return counter.Arrived() == trial.Lines || !engine.Connected(); }, limit);
    outcome.SendSeconds = std::chrono::duration<double>(paced).count();
    if (engine.Connected()) {
        engine.SendLine("PING :still-there");
        outcome.StillConnected = Pump(
                                     *main, [&] { return ponged || !engine.Connected(); }, 30s) &&
                                 ponged;
    }
    // Whatever the server still sends after a drop has had the time of the PING to arrive.
    main->PumpFor(1s);
    counter.Stop(outcome);
    quitting = true;
    engine.Quit(u"");
    Pump(
        *main, [&] { return !engine.Connected(); }, 5s);
    main->Shutdown();
    return outcome;
}

bool ParsePace(const std::string& text, TSendPace& pace)
{
    const std::size_t slash = text.find('/');
    if (slash == std::string::npos) {
        return false;
    }
    pace.Burst = std::atoi(text.substr(0, slash).c_str());
    pace.Interval = std::chrono::milliseconds(std::atoi(text.substr(slash + 1).c_str()));
    return pace.Burst > 0 && pace.Interval.count() >= 0;
}

template <typename Fixture> int Measure(Fixture& server, const std::string& name, int argc, char** argv)
{
    if (!server.Start()) {
        std::cerr << name << ": " << server.Error() << "\n";
        return 1;
    }
    const int lines = std::atoi(argv[2]);
    const int bytes = std::atoi(argv[3]);
    std::cout << "| server | lines × bytes | burst / interval | arrived | in order | sender | last line "
                 "after | paced until | server's ERROR |\n|---|---|---|---|---|---|---|---|---|\n";
    for (int i = 4; i < argc; ++i) {
        TTrial trial{server.Port(), i, lines, bytes, {}};
        if (!ParsePace(argv[i], trial.Pace)) {
            std::cerr << "not a pace: " << argv[i] << "\n";
            return 2;
        }
        TOutcome outcome = Run(trial);
        char sender[64];
        if (outcome.DroppedSeconds >= 0) {
            std::snprintf(sender, sizeof sender, "dropped after %.1f s", outcome.DroppedSeconds);
            if (outcome.ServerError.empty()) {
                outcome.ServerError = outcome.DropReason;
            }
        } else {
            std::snprintf(sender, sizeof sender, "%s", outcome.StillConnected ? "connected" : "no PONG in 30 s");
        }
        char row[512];
        std::snprintf(row, sizeof row, "| %s | %d × %d | %d / %lld ms | %d | %s | %s | %.1f s | %.1f s | %s |\n",
                      name.c_str(), lines, bytes, trial.Pace.Burst, static_cast<long long>(trial.Pace.Interval.count()),
                      outcome.Arrived, outcome.InOrder ? "yes" : "no", sender, outcome.LastSeconds, outcome.SendSeconds,
                      outcome.ServerError.c_str());
        std::cout << row << std::flush;
    }
    return 0;
}

} // namespace
} // namespace ombrel

int main(int argc, char** argv)
{
    if (argc < 5) {
        std::cerr << "usage: ombrel_irc_flood_limits ngircd|inspircd|irc2 LINES BYTES BURST/INTERVAL_MS...\n";
        return 2;
    }
    const std::string name = argv[1];
    if (name == "ngircd") {
        ombrel::testing::NgircdFixture server;
        return ombrel::Measure(server, name, argc, argv);
    }
    if (name == "inspircd") {
        ombrel::testing::InspirCdFixture server; // Debian's connect class: recvq 8 KiB, fakelag
        return ombrel::Measure(server, name, argc, argv);
    }
    if (name == "irc2") {
        ombrel::testing::Irc2Fixture server;
        return ombrel::Measure(server, name, argc, argv);
    }
    std::cerr << "unknown server: " << name << "\n";
    return 2;
}
