#pragma once
// A real bouncer (Debian's znc) for integration tests: its data folder (--datadir) in a temp folder,
// one user with one network whose upstream is the given server, listening without TLS on a free
// 127.0.0.1 port, in the foreground (as nobody when the tests run as root, where znc would wait 30
// seconds) and killed by its pid. It offers server-time (and znc.in/server-time-iso) to clients.
//
// A client logs in with PassLine() before NICK/USER and then sees the upstream's 001..376 relayed.
// To make the upstream reconnect, the logged-in client sends JumpLine; to move it to a restarted
// server on another port: "PRIVMSG *status :delserver 127.0.0.1 <old>", "... :addserver 127.0.0.1
// <new>", then JumpLine. Through znc, ngircd answers a first JOIN some 4 seconds late (its penalty for
// the commands znc sends on connecting).
#include "support/FixtureProcess.h"

#include <cstdint>
#include <string>
#include <utility>

namespace ombrel::testing {

class ZncFixture {
public:
    static constexpr const char* User = "tester";
    static constexpr const char* Network = "upstream";
    static constexpr const char* Password = "bouncerpass";
    static constexpr const char* JumpLine = "PRIVMSG *status :jump";

    // Upstream: the IRC server (host and port) the network connects to.
    ZncFixture(std::string upstreamHost, std::uint16_t upstreamPort)
        : FUpstreamHost(std::move(upstreamHost)), FUpstreamPort(upstreamPort)
    {
    }
    ~ZncFixture() { Stop(); }
    ZncFixture(const ZncFixture&) = delete;
    ZncFixture& operator=(const ZncFixture&) = delete;

    // Starts znc and waits (bounded) until it accepts clients; false with Error() set otherwise, and
    // Missing() when znc is not installed.
    bool Start();
    void Stop();
    std::uint16_t Port() const { return FPort; }
    const std::string& Error() const { return FError; }
    bool Missing() const { return FMissing; }
    std::string Log() const;

    // "PASS tester/upstream:bouncerpass".
    static std::string PassLine();

private:
    bool WriteConfig();

    std::string FUpstreamHost;
    std::uint16_t FUpstreamPort;
    TFixtureProcess FProcess;
    std::string FDir;
    std::uint16_t FPort = 0;
    std::string FError;
    bool FMissing = false;
};

} // namespace ombrel::testing
