#include "support/NgircdFixture.h"

#include "platform/Socket.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace ombrel::testing {

namespace {

constexpr const char* NgircdPath = "/usr/sbin/ngircd";

std::uint16_t FreeLoopbackPort()
{
    TTcpListener probe;
    return probe.Listen("127.0.0.1", 0) ? probe.Port() : 0;
}

} // namespace

NgircdFixture::~NgircdFixture()
{
    Stop();
}

bool NgircdFixture::WriteConfig()
{
    char dirTemplate[] = "/tmp/ombrel-ngircd-XXXXXX";
    if (mkdtemp(dirTemplate) == nullptr) {
        FError = "cannot create a temp dir";
        return false;
    }
    FDir = dirTemplate;
    // ngircd drops root rights to "nobody", which must still write its PID file here.
    chmod(FDir.c_str(), 01777);
    std::ofstream config(FDir + "/ngircd.conf");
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

bool NgircdFixture::WaitUntilListening()
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        TTcpClient probe;
        if (probe.Connect("127.0.0.1", FPort)) {
            probe.Write("QUIT\r\n");
            return true;
        }
        int status;
        if (waitpid(FPid, &status, WNOHANG) == FPid) {
            FPid = -1;
            FError = "ngircd exited at start";
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    FError = "ngircd did not start listening";
    return false;
}

bool NgircdFixture::Start()
{
    if (access(NgircdPath, X_OK) != 0) {
        FError = "ngircd is not installed (Debian package ngircd)";
        FMissing = true;
        return false;
    }
    FPort = FreeLoopbackPort();
    if (FPort == 0 || !WriteConfig()) {
        return false;
    }
    std::string configPath = FDir + "/ngircd.conf";
    FPid = fork();
    if (FPid == 0) {
        std::string logPath = FDir + "/ngircd.log";
        if (std::FILE* log = std::freopen(logPath.c_str(), "w", stdout)) {
            dup2(fileno(log), STDERR_FILENO);
        }
        execl(NgircdPath, NgircdPath, "--nodaemon", "--config", configPath.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    if (FPid < 0) {
        FError = "fork failed";
        return false;
    }
    return WaitUntilListening();
}

void NgircdFixture::Stop()
{
    if (FPid > 0) {
        kill(FPid, SIGTERM);
        int status;
        for (int attempt = 0; attempt < 100 && waitpid(FPid, &status, WNOHANG) == 0; ++attempt) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (waitpid(FPid, &status, WNOHANG) == 0) {
            kill(FPid, SIGKILL);
            waitpid(FPid, &status, 0);
        }
        FPid = -1;
    }
    if (!FDir.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(FDir, ignored);
        FDir.clear();
    }
}

} // namespace ombrel::testing
