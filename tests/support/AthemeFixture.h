#pragma once
// Real IRC services (Debian's atheme-services) linked to a real InspIRCd 3 for integration tests of SASL
// logins: the server from InspirCdFixture with a services link, and Atheme with NickServ (register,
// identify, cert) and SaslServ (PLAIN, EXTERNAL), its configuration, database and log in a temp folder,
// run in the foreground (as nobody when the tests run as root) and killed by its pid. Start() returns
// once the services have finished their burst, so a login works from the first client on.
#include "support/FixtureProcess.h"
#include "support/InspirCdFixture.h"

#include <cstdint>
#include <string>

namespace ombrel::testing {

class AthemeFixture {
public:
    static constexpr const char* ServicesName = "services.test";

    // Options: the server's own (modules, TLS); the services link is added to them.
    explicit AthemeFixture(TInspirCdOptions options = {});
    ~AthemeFixture() { Stop(); }
    AthemeFixture(const AthemeFixture&) = delete;
    AthemeFixture& operator=(const AthemeFixture&) = delete;

    // Starts the server, then the services, and waits (bounded) until they have linked; false with
    // Error() set otherwise, and Missing() when inspircd or atheme-services is not installed.
    bool Start();
    void Stop();
    // Ends the server and starts it again on its ports, and waits (bounded) until the services have
    // linked to it again.
    bool RestartServer();
    InspirCdFixture& Server() { return FServer; }
    const std::string& Error() const { return FError; }
    bool Missing() const { return FMissing; }
    // The services' own log (for a failing test's message).
    std::string Log() const;

    // Registers Account with Password through NickServ from a client of its own and, when Fingerprint
    // (the SHA-256 of a client certificate in hex) is given, adds it to the account for SASL EXTERNAL.
    // False with Error() set when NickServ does not confirm.
    bool RegisterAccount(const std::string& account, const std::string& password, const std::string& fingerprint = {});

private:
    bool WriteConfig();
    // Waits until the services have finished their burst for the Links-th time.
    bool WaitUntilLinked(int links, int timeoutMs);
    int Links() const;

    InspirCdFixture FServer;
    TFixtureProcess FProcess;
    std::string FDir;
    std::string FError;
    bool FMissing = false;
};

} // namespace ombrel::testing
