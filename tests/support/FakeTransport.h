#pragma once
// An in-memory transport for the IRC engine: the test feeds the lines the engine reads and sees every
// byte it writes. Header-only so that the fuzz targets and benchmarks can use it without the test build.
#include "platform/Socket.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace ombrel::testing {

// The state both sides share; the transport itself is owned by the engine's receive thread.
struct TFakeLink {
    std::mutex Lock;
    std::condition_variable Changed;
    std::deque<std::string> Incoming;
    std::string Written;
    bool PeerClosed = false; // reads fail with 10054 once Incoming is empty
    bool TransportClosed = false;
    bool Stalled = false; // the peer takes no more bytes: writes take nothing
    bool Woken = false;
    std::string LocalAddress = "10.0.0.2";

    void Feed(std::string line)
    {
        std::lock_guard<std::mutex> guard(Lock);
        Incoming.push_back(std::move(line));
        Changed.notify_all();
    }

    void ClosePeer()
    {
        std::lock_guard<std::mutex> guard(Lock);
        PeerClosed = true;
        Changed.notify_all();
    }

    // The peer stops taking bytes, or takes them again.
    void Stall(bool stalled)
    {
        std::lock_guard<std::mutex> guard(Lock);
        Stalled = stalled;
        Changed.notify_all();
    }

    // The complete lines written so far, without CR LF; they are taken out of Written.
    std::vector<std::string> TakeLines()
    {
        std::lock_guard<std::mutex> guard(Lock);
        std::vector<std::string> lines;
        std::size_t end;
        while ((end = Written.find("\r\n")) != std::string::npos) {
            lines.push_back(Written.substr(0, end));
            Written.erase(0, end + 2);
        }
        return lines;
    }

    bool WaitTransportClosed(std::chrono::milliseconds timeout)
    {
        std::unique_lock<std::mutex> lock(Lock);
        return Changed.wait_for(lock, timeout, [&] { return TransportClosed; });
    }
};

class TFakeTransport : public ILineTransport {
public:
    explicit TFakeTransport(std::shared_ptr<TFakeLink> link) : FLink(std::move(link)) {}

    bool Connect(const std::string&, std::uint16_t) override { return true; }

    TReadResult ReadLine(std::string& line, int timeoutMs, bool wantWrite) override
    {
        std::unique_lock<std::mutex> lock(FLink->Lock);
        bool ready = FLink->Changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
            return !FLink->Incoming.empty() || FLink->PeerClosed || FLink->Woken || (wantWrite && !FLink->Stalled);
        });
        if (!FLink->Incoming.empty()) {
            line = std::move(FLink->Incoming.front());
            FLink->Incoming.pop_front();
            return TReadResult::rrLine;
        }
        if (ready && !FLink->PeerClosed) {
            FLink->Woken = false;
            return TReadResult::rrWoken;
        }
        FError = ready ? TSocketError{wsaConnectionReset, "Connection reset by peer"}
                       : TSocketError{wsaTimedOut, "Connection timed out"};
        return ready ? TReadResult::rrError : TReadResult::rrTimeout;
    }

    TWriteResult WriteSome(std::string_view bytes) override
    {
        std::lock_guard<std::mutex> guard(FLink->Lock);
        if (FLink->TransportClosed) {
            return {0, {wsaConnectionAborted, "Broken pipe"}};
        }
        if (FLink->Stalled) {
            return {};
        }
        FLink->Written.append(bytes);
        return {bytes.size(), {}};
    }

    void Wake() override
    {
        std::lock_guard<std::mutex> guard(FLink->Lock);
        FLink->Woken = true;
        FLink->Changed.notify_all();
    }

    std::string LocalAddress() const override
    {
        std::lock_guard<std::mutex> guard(FLink->Lock);
        return FLink->LocalAddress;
    }

    void Close() override
    {
        std::lock_guard<std::mutex> guard(FLink->Lock);
        FLink->TransportClosed = true;
        FLink->Changed.notify_all();
    }

    TSocketError LastError() const override { return FError; }

private:
    std::shared_ptr<TFakeLink> FLink;
    TSocketError FError;
};

} // namespace ombrel::testing
