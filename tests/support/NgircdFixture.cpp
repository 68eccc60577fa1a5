/*
 * Runs a real ngircd on one loopback port for a test, with a restart that keeps the port. Start
 * makes the temp folder and passes FProcess a callback that stores the port, writes the
 * configuration and calls Spawn. Restart calls Spawn alone, so it depends on the folder and
 * configuration Start left behind.
 */
#include "support/NgircdFixture.h"

#include <fstream>
#include <sys/stat.h>

namespace ombrel::testing {

namespace {

constexpr const char* NgircdPath = "/usr/sbin/ngircd";
constexpr int StartTimeoutMs = 5000;

} // namespace

NgircdFixture::~NgircdFixture()
{
    Stop();
}

bool NgircdFixture::WriteConfig()
{
    std::ofstream config(FDir + "/ngircd.conf");
    // MotdPhrase gives the MOTD text inline, so no MOTD file is needed. Ident and DNS lookups are
    // off, so a client's registration does not wait for them.
    config << "[Global]\n"
           << "Name = " << ServerName << "\n"
           << "Info = OmbrelIRC integration test server\n"
           << "AdminInfo1 = test\nAdminInfo2 = test\nAdminEMail = test@localhost\n"
           << "Listen = 127.0.0.1\n"
           << "Ports = " << FPort << "\n"
           << "MotdPhrase = integration test\n"
           << "PidFile = " << FDir << "/ngircd.pid\n"
           << "[Limits]\nMaxNickLength = 30\nPingTimeout = 300\nPongTimeout = 60\nConnectRetry = 60\n"
           << "[Options]\nPAM = no\nIdent = no\nDNS = no\n";
    return static_cast<bool>(config);
}

bool NgircdFixture::Start()
{
    if (!IsExecutable(NgircdPath)) {
        FError = "ngircd is not installed (Debian package ngircd)";
        FMissing = true;
        return false;
    }
    FDir = MakeTempFolder("ombrel-ngircd");
    if (FDir.empty()) {
        FError = "cannot create a temp dir";
        return false;
    }
    // ngircd drops root rights to "nobody", which must still write its PID file here.
    chmod(FDir.c_str(), 01777);
    const auto launch = [this](const std::vector<std::uint16_t>& ports, std::string& error) {
        // WriteConfig and Restart both read the port from here.
        FPort = ports[0];
        if (!WriteConfig()) {
            error = "cannot write its configuration";
            return false;
        }
        return Spawn(error);
    };
    if (!FProcess.StartOnFreshPorts(1, StartTimeoutMs, launch, FError)) {
        FError = "ngircd: " + FError;
        return false;
    }
    return true;
}

bool NgircdFixture::Spawn(std::string& error)
{
    if (!FProcess.Spawn({NgircdPath, "--nodaemon", "--config", FDir + "/ngircd.conf"}, FDir, FDir + "/ngircd.log")) {
        error = "fork failed";
        return false;
    }
    return true;
}

bool NgircdFixture::Restart()
{
    FProcess.Stop();
    // The wait runs only if the spawn worked, so FError holds the reason of the step that failed.
    if (!Spawn(FError) || !FProcess.WaitUntilListening({FPort}, StartTimeoutMs, FError)) {
        FError = "ngircd: " + FError;
        return false;
    }
    return true;
}

void NgircdFixture::Stop()
{
    // The server must be gone before its folder, where its PID file and log lie. The destructor
    // relies on this to clean up.
    FProcess.Stop();
    RemoveTempFolder(FDir);
}

} // namespace ombrel::testing
