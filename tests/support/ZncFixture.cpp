/*
 * Runs a znc process for a test from a generated configuration in a temp folder. Start() checks
 * for the program, makes the folder and passes a launch step to StartOnFreshPorts(), which
 * supplies the port; the launch step writes the configuration and spawns znc. Its output goes to
 * stdout.log, which Log() reads and a failed start adds to the error.
 */
#include "support/ZncFixture.h"

#include "support/TempFolder.h"

#include <sstream>

namespace ombrel::testing {

namespace {

constexpr const char* ZncPath = "/usr/bin/znc";

} // namespace

std::string ZncFixture::PassLine()
{
    // User, network and password are the same constants WriteConfig() puts into the configuration,
    // so the login matches it.
    return std::string("PASS ") + User + "/" + Network + ":" + Password;
}

bool ZncFixture::WriteConfig()
{
    // ServerThrottle 0 and ConnectDelay 1: a jump to the same server reconnects within a second
    // instead of after 30, and the first connection waits 1 second instead of 5.
    std::ostringstream config;
    config << "Version = 1.8.2\n"
           << "ServerThrottle = 0\nConnectDelay = 1\n"
           << "<Listener clients>\n"
           << "\tHost = 127.0.0.1\n\tPort = " << FPort << "\n\tIPv4 = true\n\tIPv6 = false\n\tSSL = false\n"
           << "</Listener>\n"
           << "<User " << User << ">\n"
           << "\t<Pass password>\n\t\tMethod = plain\n\t\tHash = " << Password << "\n\t</Pass>\n"
           << "\tAdmin = true\n\tNick = " << User << "\n\tAltNick = " << User << "_\n"
           << "\tIdent = " << User << "\n\tRealName = OmbrelIRC bouncer test\n"
           << "\t<Network " << Network << ">\n"
           << "\t\tFloodRate = 100\n\t\tFloodBurst = 100\n"
           << "\t\tServer = " << FUpstreamHost << " " << FUpstreamPort << "\n"
           << "\t</Network>\n"
           << "</User>\n";
    WriteFile(FDir + "/configs/znc.conf", config.str());
    // WriteFile() does not report a failed write, so the file is read back and compared.
    return ReadFile(FDir + "/configs/znc.conf") == config.str();
}

bool ZncFixture::Start()
{
    if (!IsExecutable(ZncPath)) {
        FError = "znc is not installed (Debian package znc)";
        FMissing = true;
        return false;
    }
    FDir = MakeTempFolder("ombrel-znc");
    if (FDir.empty()) {
        FError = "cannot prepare the znc folder";
        return false;
    }
    // The port is part of the configuration, so the file is written here, once the port is known,
    // and before the folder changes owner and znc starts.
    const auto launch = [this](const std::vector<std::uint16_t>& ports, std::string& error) {
        FPort = ports[0];
        if (!WriteConfig()) {
            error = "cannot write its configuration";
            return false;
        }
        GiveToNobodyWhenRoot(FDir);
        if (!FProcess.Spawn({ZncPath, "--foreground", "--datadir", FDir}, FDir, FDir + "/stdout.log", {}, true)) {
            error = "fork failed";
            return false;
        }
        return true;
    };
    if (!FProcess.StartOnFreshPorts(1, 10000, launch, FError)) {
        FError = "znc: " + FError + "\n" + Log();
        return false;
    }
    return true;
}

void ZncFixture::Stop()
{
    // The process is stopped first because its data folder and log are in the folder removed next.
    FProcess.Stop();
    RemoveTempFolder(FDir);
}

std::string ZncFixture::Log() const
{
    return ReadFile(FDir + "/stdout.log");
}

} // namespace ombrel::testing
