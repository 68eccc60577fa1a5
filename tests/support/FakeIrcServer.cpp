/*
 * Plays the server's side of one IRC link at a time: the constructor binds the port, Accept()
 * takes a client, and the other methods read from or write to that client. Without a client
 * nothing blocks: reads give no line, silence and closing count as met, and sends are dropped.
 */
#include "support/FakeIrcServer.h"

#include <stdexcept>

namespace ombrel::testing {

FakeIrcServer::FakeIrcServer(const std::string& address)
{
    if (!FListener.Listen(address, 0)) {
        throw std::runtime_error("fake server cannot listen: " + FListener.LastError().Text);
    }
}

bool FakeIrcServer::Accept(Duration timeout)
{
    // The result replaces the previous client even on a time-out, which leaves FClient null.
    FClient = FListener.Accept(static_cast<int>(timeout.count()));
    return FClient != nullptr;
}

std::optional<std::string> FakeIrcServer::ReadLine(Duration timeout)
{
    std::string line;
    if (!FClient || FClient->ReadLine(line, static_cast<int>(timeout.count())) != TReadResult::rrLine) {
        return std::nullopt;
    }
    return line;
}

bool FakeIrcServer::Expect(std::string_view line, Duration timeout)
{
    // The line is used up even when it does not match, so the next call compares the one after it.
    std::optional<std::string> got = ReadLine(timeout);
    if (got && *got == line) {
        FMismatch.clear();
        return true;
    }
    FMismatch = got ? "got \"" + *got + "\"" : std::string("no line");
    FMismatch += ", expected \"" + std::string(line) + "\"";
    return false;
}

bool FakeIrcServer::ExpectSilence(Duration wait)
{
    std::string line;
    if (!FClient) {
        return true;
    }
    TReadResult result = FClient->ReadLine(line, static_cast<int>(wait.count()));
    if (result == TReadResult::rrLine) {
        FMismatch = "got \"" + line + "\" during silence";
        return false;
    }
    // A link that fails or closes during the wait is not silence and gives false.
    return result == TReadResult::rrTimeout;
}

bool FakeIrcServer::WaitClientClosed(Duration timeout)
{
    auto deadline = std::chrono::steady_clock::now() + timeout;
    std::string line;
    while (FClient) {
        // The remaining time is worked out anew for each read, so a client that keeps sending
        // cannot stretch the wait.
        auto left = std::chrono::duration_cast<Duration>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) {
            return false;
        }
        TReadResult result = FClient->ReadLine(line, static_cast<int>(left));
        if (result == TReadResult::rrError) {
            return true;
        }
    }
    return true;
}

void FakeIrcServer::Send(std::string_view line)
{
    SendRaw(std::string(line) + "\r\n");
}

void FakeIrcServer::SendRaw(std::string_view bytes)
{
    if (FClient) {
        FClient->Write(bytes);
    }
}

void FakeIrcServer::Close()
{
    FClient.reset();
}

} // namespace ombrel::testing
