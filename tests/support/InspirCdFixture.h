#pragma once
// A real InspIRCd 3 server (Debian's inspircd) for integration tests: its configuration, PID file, log
// and MOTD in a temp folder, listening on a free 127.0.0.1 port, no DNS or ident lookups, started in
// the foreground and killed by its pid.
#include "support/FixtureProcess.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace ombrel::testing {

struct TInspirCdOptions {
    // With a MOTD (375/372/376); without, the server answers 422.
    bool Motd = true;
    // Debian's connect class (recvq 8192, softsendq 8192, hardsendq 262144, threshold 10, the built-in
    // commandrate 1000 and fakelag); false: relaxed (large queues, no flood penalty). Both allow 50
    // connections from 127.0.0.1, where Debian's allows 3.
    bool DebianLimits = true;
    // Modules by their short name ("namesx", "uhnames", "cap", "ircv3", "ircv3_servertime",
    // "ircv3_echomessage", ...), loaded from /usr/lib/inspircd/modules.
    std::vector<std::string> Modules = {"namesx", "uhnames", "cap", "ircv3", "ircv3_servertime"};
    // The extra prefixes of customprefix: founder q ~, admin a &, halfop h % (PREFIX=(qaohv)~&@%+);
    // without them PREFIX=(ov)@+.
    bool ExtraPrefixes = false;
    // An oper block: OPER OperName OperPassword from any host.
    bool Oper = false;
    // PEM files of the certificate (with its chain) and key: with both, a second port speaks TLS
    // (ssl_gnutls, asking for client certificates).
    std::string TlsCertificateFile;
    std::string TlsKeyFile;
    // The name of a services server that links in on a third port (LinkPort(), LinkPassword both ways):
    // with it, spanningtree, services_account and sasl are loaded, the services server is U-lined and
    // SASL logins go to it.
    std::string ServicesName;
};

class InspirCdFixture {
public:
    static constexpr const char* ServerName = "irc.inspircd.test";
    static constexpr const char* OperName = "tester";
    static constexpr const char* OperPassword = "operpass";
    static constexpr const char* LinkPassword = "linkpass";

    InspirCdFixture() = default;
    explicit InspirCdFixture(TInspirCdOptions options) : FOptions(std::move(options)) {}
    ~InspirCdFixture() { Stop(); }
    InspirCdFixture(const InspirCdFixture&) = delete;
    InspirCdFixture& operator=(const InspirCdFixture&) = delete;

    // Starts the server with the options given at construction and waits (bounded) until it listens on
    // all its ports; false with Error() set otherwise, and Missing() when inspircd is not installed.
    bool Start();
    void Stop();
    // Ends the server and starts it again on the same ports with the same configuration.
    bool Restart();
    std::uint16_t Port() const { return FPort; }
    // The TLS port; 0 without TlsCertificateFile.
    std::uint16_t TlsPort() const { return FTlsPort; }
    // The server port the services link to; 0 without ServicesName.
    std::uint16_t LinkPort() const { return FLinkPort; }
    const std::string& Error() const { return FError; }
    bool Missing() const { return FMissing; }
    // The server's own log (for a failing test's message).
    std::string Log() const;

private:
    bool WriteConfig();
    bool Spawn(std::string& error);
    // Every port it listens on: the client port, and the TLS and link ports it has.
    std::vector<std::uint16_t> Ports() const;

    TInspirCdOptions FOptions;
    TFixtureProcess FProcess;
    std::string FDir;
    std::uint16_t FPort = 0;
    std::uint16_t FTlsPort = 0;
    std::uint16_t FLinkPort = 0;
    std::string FError;
    bool FMissing = false;
};

} // namespace ombrel::testing
