#pragma once
// A scripted IRC server on a loopback port for protocol tests: it accepts one client, expects lines,
// sends lines, stays silent or closes. Every wait is bounded.
#include "platform/Socket.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace ombrel::testing {

class FakeIrcServer {
public:
    using Duration = std::chrono::milliseconds;
    static constexpr Duration DefaultWait{5000};

    // Listens on 127.0.0.1 (or the given loopback address) at a free port.
    explicit FakeIrcServer(const std::string& address = "127.0.0.1");
    std::uint16_t Port() const { return FListener.Port(); }

    bool Accept(Duration timeout = DefaultWait);
    // The next line from the client without CR LF, or nullopt on time-out or a closed link.
    std::optional<std::string> ReadLine(Duration timeout = DefaultWait);
    // True when the next line equals Line; otherwise LastMismatch() tells what came instead.
    bool Expect(std::string_view line, Duration timeout = DefaultWait);
    // True when the client sends nothing for the whole wait.
    bool ExpectSilence(Duration wait);
    // True when the client closed the link within the wait (lines before the close are skipped).
    bool WaitClientClosed(Duration timeout = DefaultWait);
    const std::string& LastMismatch() const { return FMismatch; }

    void Send(std::string_view line); // CR LF appended
    void SendRaw(std::string_view bytes);
    void Close();

private:
    TTcpListener FListener;
    std::unique_ptr<TTcpClient> FClient;
    std::string FMismatch;
};

} // namespace ombrel::testing
