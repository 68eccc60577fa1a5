#pragma once
// The lines of one connection on their way to the socket. The main thread hands each finished line over
// and goes on at once: the line is written straight away when nothing waits before it and the link takes
// it, otherwise it waits here, in order, and the receive thread writes it as the link takes more bytes.
// A link that takes nothing for too long, or lets the queue grow past its bound, fails with a clear error.
// Lines are kept one by one, so that their order, and when each may start, is decided in one place.
#include "platform/Socket.h"

#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

namespace ombrel {

// Milliseconds a link may take no byte of waiting lines before it is given up. A server or a congested
// line that stalls for a minute is as good as gone, and the user learns of it long before the server's
// own ping time-out would say so.
constexpr int DefaultSendTimeout = 60000;
// Milliseconds the receive thread keeps writing the last lines (QUIT among them) once the link ends.
constexpr int FinalFlushTimeout = 2000;

// How fast lines may leave: Burst lines at once, then one each Interval. Servers read a client's lines
// slowly once it sent a few and drop it when too much waits unread: a paste must leave no faster than they
// read. ircd-irc2 is the strictest: it reads a short line in about 2 s and a long one in up to 7 s, and drops
// a client once about 6 KB wait unread, so a long line takes a longer turn (TurnOf). Interval 0 sends at once.
struct TSendPace {
    int Burst = 5;
    std::chrono::milliseconds Interval{2200};
    // Bytes (CR LF included) a line may hold and still take one Interval; a longer one takes Interval
    // times (bytes + 80) / (ShortLineBytes + 80). At 2.2 s that is 1 s plus 1 s per 80 bytes, a little more
    // than irc2 was measured to take for every length up to 510 bytes.
    static constexpr std::size_t ShortLineBytes = 96;
    std::chrono::microseconds TurnOf(std::size_t bytes) const
    {
        const std::chrono::microseconds interval = Interval;
        if (bytes <= ShortLineBytes) {
            return interval;
        }
        using TRep = std::chrono::microseconds::rep;
        return interval * static_cast<TRep>(bytes + 80) / static_cast<TRep>(ShortLineBytes + 80);
    }
};

using TSteadyClock = std::chrono::steady_clock;
using TSteadyNow = std::function<TSteadyClock::time_point()>;

class TIRCSendQueue {
public:
    // Bytes that may wait beyond what the system's socket buffer already holds. 256 KiB is more than any
    // paste or macro burst a user sends by hand (500 lines of full IRC length) and leaves room for the
    // backlog a pacer keeps, yet a runaway macro or a server that stopped reading cannot make the client
    // hoard memory: past it the link fails, as a server drops a client whose send queue overflows.
    static constexpr std::size_t MaxQueuedBytes = 256 * 1024;

    explicit TIRCSendQueue(ILineTransport& socket, TSteadyNow now = &TSteadyClock::now)
        : FSocket(socket), FNow(std::move(now))
    {
    }
    TIRCSendQueue(const TIRCSendQueue&) = delete;
    TIRCSendQueue& operator=(const TIRCSendQueue&) = delete;

    void SetPace(TSendPace pace);
    // Main thread: queues one line (CR LF included) behind the waiting ones and writes at once what the
    // link and the pace allow when nothing waited before it. PING, PONG, QUIT, CAP and AUTHENTICATE go before
    // every line not yet begun, at once: a late PONG costs the link, a late PING mistakes a backlog for a dead
    // server, a late QUIT keeps the user online, and a paced login would hold the registration for seconds.
    // CTCP answers wait behind the other lines. Until EndLogin, CAP and AUTHENTICATE take no turn either, so
    // that a login does not use up the burst the user's first lines (the automatic JOIN) need; they are a
    // handful of short lines, far below what any server lets wait unread. Nothing happens once the link
    // failed or was closed.
    void Push(std::string bytes);
    // Main thread, once the server welcomed the client: from now on CAP and AUTHENTICATE take their turn
    // like any line, so that no command a user can type leaves unpaced.
    void EndLogin();
    // Receive thread: writes waiting lines as far as the link takes them; true while some still wait on a
    // link that has not failed.
    bool Flush();
    bool Pending() const;
    // True while a line waits for room on the link rather than for its turn.
    bool WantsRoom() const;
    // How long the receive thread may wait before the next stall check or the next line's turn, at most
    // LimitMs.
    int WaitMs(int limitMs, int stallTimeoutMs) const;
    // Receive thread, once the link ended: drops the lines not begun that still wait for their turn and
    // returns how many, so the user learns what was not sent. PONG, QUIT and a line half written stay.
    std::size_t DropUnsent();
    // The failure that ends the link: a failed write, the queue past its bound, or no byte taken for
    // StallTimeoutMs while lines wait. Once set it stays.
    std::optional<TSocketError> CheckFailure(int stallTimeoutMs);
    // Receive thread, once its loop has ended: writes the waiting lines for at most TimeoutMs, unless the
    // link failed. Lines that arrive meanwhile are dropped.
    void FlushFor(int timeoutMs);
    // Receive thread: closes the transport; nothing is written to it afterwards.
    void Close();

private:
    using Clock = TSteadyClock;

    // Urgent lines (PING, PONG, QUIT, CAP, AUTHENTICATE) go before all others and need no turn; the user's own lines go
    // before the automatic CTCP answers, so that a flood of queries does not hold up what the user types.
    enum class TPriority : std::uint8_t { lpUrgent, lpNormal, lpBackground };
    struct TLine {
        std::string Bytes;
        TPriority Priority = TPriority::lpNormal;
        bool TakesTurn = true; // false for a line of the login
    };

    void WriteWaiting();
    // True while the first line, not begun, must wait for its turn; Turn is when it comes.
    bool WaitsForTurn(Clock::time_point now, Clock::time_point* turn = nullptr) const;
    void Fail(int code, std::string text);

    mutable std::mutex FLock;
    ILineTransport& FSocket;
    TSteadyNow FNow;
    TSendPace FPace;
    // Each line begun moves it on by the line's turn, from now at the earliest; a line may begin while it
    // is less than Burst intervals ahead.
    Clock::time_point FPaceClock;
    std::deque<TLine> FLines;
    std::size_t FFrontWritten = 0; // bytes of the first line already written
    std::size_t FQueuedBytes = 0;  // bytes not yet written
    Clock::time_point FLastProgress;
    std::optional<TSocketError> FFailure;
    bool FClosed = false;
    bool FLoggedIn = false;
};

} // namespace ombrel
