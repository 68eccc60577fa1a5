/*
 * Runs a real irc2 server on one loopback port for a test. Start checks for the server binary and
 * m4, makes a temp folder, and passes FProcess a callback that stores the port, writes the
 * configuration and spawns the server. The server gets no file paths on its command line, so
 * everything it reads must lie in that folder, which is also its working folder.
 */
#include "support/Irc2Fixture.h"

#include "support/TempFolder.h"

#include <fstream>

namespace ombrel::testing {

namespace {

std::string BinaryPath()
{
    return std::string(Irc2Fixture::InstallDir) + "/ircd";
}

std::string MacroPath()
{
    return std::string(Irc2Fixture::InstallDir) + "/pkg/etc/ircd/ircd.m4";
}

} // namespace

bool Irc2Fixture::WriteConfig()
{
    // The fields are separated by '%' in this build. Y: class 1, ping 90s, sendq 512000, 100 clients
    // from one host; I: anyone from 127.0.0.1 without password; P: the client port.
    std::ofstream config(FDir + "/ircd.conf");
    config << "M%" << ServerName << "%%OmbrelIRC integration test server%%000A\n"
           << "A%OmbrelIRC integration test server%local%test <root@localhost>%%TestNet\n"
           << "Y%1%90%%100%512000%100.100%100.100\n"
           << "I%127.0.0.1/32%%%0%1\n"
           << "P%127.0.0.1%%%" << FPort << "%\n";
    if (FMotd) {
        WriteFile(FDir + "/ircd.motd", "OmbrelIRC integration test\n");
    }
    // The configuration is read through m4, and the server looks for its macro file by bare name,
    // so a copy has to lie beside ircd.conf.
    WriteFile(FDir + "/ircd.m4", ReadFile(MacroPath()));
    return static_cast<bool>(config);
}

bool Irc2Fixture::Start()
{
    if (!IsExecutable(BinaryPath()) || !IsExecutable("/usr/bin/m4")) {
        FError = "ircd-irc2 is not unpacked in /opt/ombrel-test/ircd-irc2 or m4 is missing (scripts/install-deps.sh)";
        FMissing = true;
        return false;
    }
    FDir = MakeTempFolder("ombrel-irc2");
    if (FDir.empty()) {
        FError = "cannot prepare the irc2 folder";
        return false;
    }
    const auto launch = [this](const std::vector<std::uint16_t>& ports, std::string& error) {
        // Stored before WriteConfig, which puts it into the P line.
        FPort = ports[0];
        if (!WriteConfig()) {
            error = "cannot write its configuration";
            return false;
        }
        if (!FProcess.Spawn({BinaryPath(), "-t", "-s", "-p", "standalone"}, FDir, FDir + "/stdout.log")) {
            error = "fork failed";
            return false;
        }
        return true;
    };
    if (!FProcess.StartOnFreshPorts(1, 10000, launch, FError)) {
        FError = "irc2: " + FError + "\n" + Log();
        return false;
    }
    return true;
}

// Ends the server before its working folder goes. Log has nothing to read after this, so Start
// copies the output into FError when it fails.
void Irc2Fixture::Stop()
{
    FProcess.Stop();
    RemoveTempFolder(FDir);
}

std::string Irc2Fixture::Log() const
{
    return ReadFile(FDir + "/stdout.log");
}

} // namespace ombrel::testing
