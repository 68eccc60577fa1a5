#pragma once
// A real IRC server (Debian's ngircd) for integration tests: started in the foreground on a free
// loopback port with its configuration, PID file and MOTD in a temp dir, and killed by its pid.
#include "support/FixtureProcess.h"

#include <cstdint>
#include <string>

namespace ombrel::testing {

class NgircdFixture {
public:
    static constexpr const char* ServerName = "irc.test.local";

    NgircdFixture() = default;
    ~NgircdFixture();
    NgircdFixture(const NgircdFixture&) = delete;
    NgircdFixture& operator=(const NgircdFixture&) = delete;

    // Starts the server and waits until it accepts connections; false with Error() set otherwise,
    // and Missing() when ngircd is not installed (support/RequiredProgram.h says what a test does then).
    bool Start();
    void Stop();
    // Ends the server and starts it again on the same port with the same configuration.
    bool Restart();
    // A server that stops answering without closing anything, and its return.
    void Freeze(bool frozen) { FProcess.Freeze(frozen); }
    std::uint16_t Port() const { return FPort; }
    const std::string& Error() const { return FError; }
    bool Missing() const { return FMissing; }

private:
    bool WriteConfig();
    bool Spawn(std::string& error);

    std::string FDir;
    std::uint16_t FPort = 0;
    TFixtureProcess FProcess;
    std::string FError;
    bool FMissing = false;
};

} // namespace ombrel::testing
