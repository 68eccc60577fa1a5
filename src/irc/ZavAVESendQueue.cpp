#include "irc/ZavAVESendQueue.h"

#include <algorithm>

namespace ombrel {

namespace {

const char* const StalledText = "送信データをサーバーが受け取らないまま、タイムアウトしました";
const char* const OverflowText = "送信待ちのデータが上限を超えました（サーバーが受け取っていません）";

} // namespace

void TIRCSendQueue::Push(std::string bytes)
{
    std::lock_guard<std::mutex> guard(FLock);
    if (FClosed || FFailure) {
        return;
    }
    const bool wasEmpty = FLines.empty();
    FQueuedBytes += bytes.size();
    FLines.push_back(std::move(bytes));
    if (wasEmpty) {
        FLastProgress = Clock::now();
        WriteWaiting();
    }
    if (FQueuedBytes > MaxQueuedBytes) {
        Fail(wsaNoBufferSpace, OverflowText);
    }
    // The receive thread learns at once of a failure or of a line the link did not take; for a line queued
    // behind others it is already waiting for room.
    if (FFailure || (wasEmpty && !FLines.empty())) {
        FSocket.Wake();
    }
}

bool TIRCSendQueue::Flush()
{
    std::lock_guard<std::mutex> guard(FLock);
    if (!FClosed && !FFailure) {
        WriteWaiting();
    }
    return !FLines.empty() && !FClosed && !FFailure;
}

void TIRCSendQueue::WriteWaiting()
{
    while (!FLines.empty()) {
        const std::string_view rest = std::string_view(FLines.front()).substr(FFrontWritten);
        const TWriteResult result = FSocket.WriteSome(rest);
        if (result.Written > 0) {
            FLastProgress = Clock::now();
            FQueuedBytes -= result.Written;
            FFrontWritten += result.Written;
        }
        if (result.Error.Code != 0) {
            Fail(result.Error.Code, result.Error.Text);
            return;
        }
        if (result.Written < rest.size()) {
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

int TIRCSendQueue::WaitMs(int limitMs, int stallTimeoutMs) const
{
    std::lock_guard<std::mutex> guard(FLock);
    if (FLines.empty()) {
        return limitMs;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          FLastProgress + std::chrono::milliseconds(stallTimeoutMs) - Clock::now())
                          .count();
    return static_cast<int>(std::clamp<long long>(left, 0, limitMs));
}

std::optional<TSocketError> TIRCSendQueue::CheckFailure(int stallTimeoutMs)
{
    std::lock_guard<std::mutex> guard(FLock);
    if (!FFailure && !FLines.empty() && Clock::now() - FLastProgress >= std::chrono::milliseconds(stallTimeoutMs)) {
        Fail(wsaTimedOut, StalledText);
    }
    return FFailure;
}

void TIRCSendQueue::Fail(int code, std::string text)
{
    if (!FFailure) {
        FFailure = TSocketError{code, std::move(text)};
    }
}

void TIRCSendQueue::FlushFor(int timeoutMs)
{
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    std::string dropped;
    for (;;) {
        if (!Flush()) {
            return;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            return;
        }
        const TReadResult result = FSocket.ReadLine(dropped, static_cast<int>(left), true);
        if (result == TReadResult::rrTimeout || result == TReadResult::rrError) {
            return;
        }
    }
}

void TIRCSendQueue::Close()
{
    std::lock_guard<std::mutex> guard(FLock);
    FClosed = true;
    FSocket.Close();
}

} // namespace ombrel
