/*
 * Keeps the waiting lines sorted by priority and writes them as far as the link and the pace
 * allow. Push on the main thread and Flush on the receive thread both end in WriteWaiting, which
 * asks WaitsForTurn whether the front line may start. FLock guards all the state they share;
 * WriteWaiting, WaitsForTurn and Fail take no lock and expect their caller to hold it. The first
 * failure stays in FFailure, stops further queuing and writing, and reaches the caller through
 * CheckFailure.
 */
#include "irc/ZavAVESendQueue.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace ombrel {

namespace {

const char* const StalledText = "送信データをサーバーが受け取らないまま、タイムアウトしました";
const char* const OverflowText = "送信待ちのデータが上限を超えました（サーバーが受け取っていません）";

bool IsCommand(std::string_view word, std::string_view command)
{
    // Only the word is put in capitals, so command must be passed in capitals. The cast is needed
    // because toupper is undefined for negative char values.
    return word.size() == command.size() && std::equal(word.begin(), word.end(), command.begin(), [](char a, char b) {
               return std::toupper(static_cast<unsigned char>(a)) == b;
           });
}

bool IsLogin(std::string_view word)
{
    return IsCommand(word, "CAP") || IsCommand(word, "AUTHENTICATE");
}

bool IsUrgent(std::string_view word)
{
    return IsCommand(word, "PING") || IsCommand(word, "PONG") || IsCommand(word, "QUIT") || IsLogin(word);
}

// "NOTICE <nick> :\1...": an answer to a CTCP query.
bool IsCTCPAnswer(std::string_view word, std::string_view line)
{
    const std::size_t text = line.find(" :");
    return IsCommand(word, "NOTICE") && text != std::string_view::npos && text + 2 < line.size() &&
           line[text + 2] == '\x01';
}

} // namespace

void TIRCSendQueue::SetPace(TSendPace pace)
{
    std::lock_guard<std::mutex> guard(FLock);
    FPace = pace;
}

void TIRCSendQueue::Push(std::string bytes)
{
    std::lock_guard<std::mutex> guard(FLock);
    if (FClosed || FFailure) {
        return;
    }
    // Both flags describe the queue before the new line goes in; afterwards they could no longer
    // tell whether something was already waiting for room on the link.
    const bool wasEmpty = FLines.empty();
    const bool wasWaitingForTurn = WaitsForTurn(FNow());
    FQueuedBytes += bytes.size();
    const std::string_view word = std::string_view(bytes).substr(0, bytes.find_first_of(" \r"));
    const TPriority priority = IsUrgent(word)              ? TPriority::lpUrgent
                               : IsCTCPAnswer(word, bytes) ? TPriority::lpBackground
                                                           : TPriority::lpNormal;
    // Behind the lines of its own priority or a higher one and a line half written, before all others.
    auto at = FLines.begin() + (FFrontWritten > 0 ? 1 : 0);
    while (at != FLines.end() && at->Priority <= priority) {
        ++at;
    }
    const bool takesTurn = FLoggedIn || !IsLogin(word);
    // word points into bytes, which is moved away here, so the priority and the turn have to be
    // settled before this line.
    FLines.insert(at, TLine{std::move(bytes), priority, takesTurn});
    if (wasEmpty || wasWaitingForTurn) {
        // The stall time starts afresh: after a long idle spell the old time would make the new
        // line look stalled at once.
        FLastProgress = FNow();
        WriteWaiting();
    }
    // Checked after the attempt to write, so bytes the link has just taken do not count against
    // the bound.
    if (FQueuedBytes > MaxQueuedBytes) {
        Fail(wsaNoBufferSpace, OverflowText);
    }
    // The receive thread learns at once of a failure or of a line that must wait; for a line queued behind
    // others it is already waiting for room or for the next turn.
    if (FFailure || ((wasEmpty || wasWaitingForTurn) && !FLines.empty())) {
        FSocket.Wake();
    }
}

void TIRCSendQueue::EndLogin()
{
    std::lock_guard<std::mutex> guard(FLock);
    FLoggedIn = true;
}

bool TIRCSendQueue::Flush()
{
    std::lock_guard<std::mutex> guard(FLock);
    if (!FClosed && !FFailure) {
        WriteWaiting();
    }
    return !FLines.empty() && !FClosed && !FFailure;
}

// A line half written must be finished and an urgent one may start at once, so neither waits; turn
// is then left untouched, and WaitMs keeps its stall deadline.
bool TIRCSendQueue::WaitsForTurn(Clock::time_point now, Clock::time_point* turn) const
{
    if (FLines.empty() || FFrontWritten > 0 || FLines.front().Priority == TPriority::lpUrgent) {
        return false;
    }
    // With a burst of 5 and 2200 ms the clock may run 8800 ms ahead. Five short lines sent at time
    // 0 push it to 11000 ms, so the sixth may start at 2200 ms. The max makes a burst of 0 act
    // like 1.
    const Clock::time_point next = FPaceClock - FPace.Interval * std::max(FPace.Burst - 1, 0);
    if (turn != nullptr) {
        *turn = next;
    }
    return next > now;
}

void TIRCSendQueue::WriteWaiting()
{
    while (!FLines.empty()) {
        const Clock::time_point now = FNow();
        if (WaitsForTurn(now)) {
            FLastProgress = now; // the link is not to blame for a line that waits its turn
            return;
        }
        const std::string_view rest = std::string_view(FLines.front().Bytes).substr(FFrontWritten);
        const TWriteResult result = FSocket.WriteSome(rest);
        if (result.Written > 0) {
            // A line is charged once, for its full length, when its first bytes are taken; the
            // later parts of a partial write cost no further turn.
            if (FFrontWritten == 0 && FLines.front().TakesTurn) {
                // Starting from now at the earliest keeps idle time from saving up more than the
                // burst. A line of 510 bytes moves the clock by 2200 * 590 / 176 = 7375 ms.
                FPaceClock = std::max(FPaceClock, now) + FPace.TurnOf(FLines.front().Bytes.size());
            }
            FLastProgress = now;
            FQueuedBytes -= result.Written;
            FFrontWritten += result.Written;
        }
        if (result.Error.Code != 0) {
            Fail(result.Error.Code, result.Error.Text);
            return;
        }
        if (result.Written < rest.size()) {
            // FFrontWritten keeps its value, so the next call resumes in the middle of this line.
            return; // the link is full for now
        }
        FLines.pop_front();
        FFrontWritten = 0;
    }
}

bool TIRCSendQueue::Pending() const
{
    std::lock_guard<std::mutex> guard(FLock);
    return !FLines.empty();
}

bool TIRCSendQueue::WantsRoom() const
{
    std::lock_guard<std::mutex> guard(FLock);
    return !FLines.empty() && !WaitsForTurn(FNow());
}

int TIRCSendQueue::WaitMs(int limitMs, int stallTimeoutMs) const
{
    std::lock_guard<std::mutex> guard(FLock);
    if (FLines.empty()) {
        return limitMs;
    }
    const Clock::time_point now = FNow();
    Clock::time_point until = FLastProgress + std::chrono::milliseconds(stallTimeoutMs);
    WaitsForTurn(now, &until);
    // Rounded up, so that the turn has come when the wait ends.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - now).count();
    return static_cast<int>(std::clamp<long long>(left, 0, limitMs));
}

std::size_t TIRCSendQueue::DropUnsent()
{
    std::lock_guard<std::mutex> guard(FLock);
    // The rest of a half-written line must still go out, or the next line would be joined to its
    // fragment.
    const auto first = FLines.begin() + (FFrontWritten > 0 ? 1 : 0);
    // The stable partition keeps the urgent lines in their order.
    const auto kept = std::stable_partition(first, FLines.end(),
                                            [](const TLine& line) { return line.Priority == TPriority::lpUrgent; });
    const auto dropped = static_cast<std::size_t>(FLines.end() - kept);
    for (auto it = kept; it != FLines.end(); ++it) {
        FQueuedBytes -= it->Bytes.size();
    }
    FLines.erase(kept, FLines.end());
    return dropped;
}

std::optional<TSocketError> TIRCSendQueue::CheckFailure(int stallTimeoutMs)
{
    std::lock_guard<std::mutex> guard(FLock);
    // A line that waits for its turn is no sign of a stalled link, so only lines free to go are
    // timed.
    if (!FFailure && !FLines.empty() && !WaitsForTurn(FNow()) &&
        FNow() - FLastProgress >= std::chrono::milliseconds(stallTimeoutMs)) {
        Fail(wsaTimedOut, StalledText);
    }
    return FFailure;
}

void TIRCSendQueue::Fail(int code, std::string text)
{
    // The first cause wins: when a write fails inside Push and the queue is also past its bound,
    // the socket's error is the one reported.
    if (!FFailure) {
        FFailure = TSocketError{code, std::move(text)};
    }
}

void TIRCSendQueue::FlushFor(int timeoutMs)
{
    const Clock::time_point deadline = FNow() + std::chrono::milliseconds(timeoutMs);
    std::string dropped;
    for (;;) {
        // FLock is not held across this loop, because Flush, WaitMs and WantsRoom each lock it
        // themselves and a std::mutex cannot be locked twice by one thread.
        if (!Flush()) {
            return;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - FNow()).count();
        if (left <= 0) {
            return;
        }
        const int wait = WaitMs(static_cast<int>(left), timeoutMs);
        const TReadResult result = FSocket.ReadLine(dropped, wait, WantsRoom());
        if (result == TReadResult::rrTimeout || result == TReadResult::rrError) {
            return;
        }
    }
}

void TIRCSendQueue::Close()
{
    // Under the lock no Push can be in the middle of a write while the socket closes, and later
    // ones see FClosed.
    std::lock_guard<std::mutex> guard(FLock);
    FClosed = true;
    FSocket.Close();
}

} // namespace ombrel
