#pragma once
// A real irc2 2.11 server (Debian's ircd-irc2, unpacked by scripts/install-deps.sh into
// /opt/ombrel-test/ircd-irc2 because its package conflicts with ngircd's) for integration tests.
// Its compiled-in paths were rewritten to bare file names, so it reads ircd.conf and ircd.motd and
// writes its pid, tune and log files in the working folder: a temp folder here. Runs in the
// foreground (-t) without iauth (-s; ident is then tried directly and refused on loopback) in
// standalone mode on a free 127.0.0.1 port; accepts & channels, 8-bit (JIS) channel names and
// lines of 512 bytes. &LOCAL, &ERRORS, &NOTICES and the like are its own server-message channels. It still reports
// split mode, so a # channel's creator gets no @ (a & channel's does).
#include "support/FixtureProcess.h"

#include <cstdint>
#include <string>

namespace ombrel::testing {

class Irc2Fixture {
public:
    static constexpr const char* ServerName = "irc2.test.local";
    // Where install-deps.sh puts the rewritten binary and the unpacked package.
    static constexpr const char* InstallDir = "/opt/ombrel-test/ircd-irc2";

    Irc2Fixture() = default;
    // Without a MOTD the server answers 422.
    explicit Irc2Fixture(bool motd) : FMotd(motd) {}
    ~Irc2Fixture() { Stop(); }
    Irc2Fixture(const Irc2Fixture&) = delete;
    Irc2Fixture& operator=(const Irc2Fixture&) = delete;

    // Starts the server and waits (bounded) until it accepts connections; false with Error() set
    // otherwise, and Missing() when it or m4 (which reads its configuration) is not installed.
    bool Start();
    void Stop();
    std::uint16_t Port() const { return FPort; }
    const std::string& Error() const { return FError; }
    bool Missing() const { return FMissing; }
    std::string Log() const;

private:
    bool WriteConfig();

    bool FMotd = true;
    TFixtureProcess FProcess;
    std::string FDir;
    std::uint16_t FPort = 0;
    std::string FError;
    bool FMissing = false;
};

} // namespace ombrel::testing
