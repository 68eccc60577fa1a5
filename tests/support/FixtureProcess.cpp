#include "support/FixtureProcess.h"

#include "platform/Socket.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <grp.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace ombrel::testing {

using namespace std::chrono_literals;

std::uint16_t FreeLoopbackPort()
{
    TTcpListener probe;
    return probe.Listen("127.0.0.1", 0) ? probe.Port() : 0;
}

std::string MakeTempFolder(const std::string& prefix)
{
    std::string pattern = "/tmp/" + prefix + "-XXXXXX";
    return mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
}

void RemoveTempFolder(std::string& folder)
{
    if (!folder.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
        folder.clear();
    }
}

bool IsExecutable(const std::string& path)
{
    return access(path.c_str(), X_OK) == 0;
}

void GiveToNobodyWhenRoot(const std::string& folder)
{
    if (geteuid() != 0) {
        return;
    }
    std::error_code ignored;
    lchown(folder.c_str(), NobodyId, NobodyId);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, ignored)) {
        lchown(entry.path().c_str(), NobodyId, NobodyId);
    }
}

bool TFixtureProcess::Spawn(const std::vector<std::string>& argv, const std::string& workDir,
                            const std::string& logPath,
                            const std::vector<std::pair<std::string, std::string>>& environment, bool asNobody)
{
    std::vector<char*> args;
    for (const std::string& arg : argv) {
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);
    FPid = fork();
    if (FPid == 0) {
        if (std::FILE* log = std::freopen(logPath.c_str(), "w", stdout)) {
            dup2(fileno(log), STDERR_FILENO);
        }
        for (const auto& [name, value] : environment) {
            setenv(name.c_str(), value.c_str(), 1);
        }
        const bool dropRoot = asNobody && geteuid() == 0;
        if (dropRoot && (setgroups(0, nullptr) != 0 || setgid(NobodyId) != 0 || setuid(NobodyId) != 0)) {
            _exit(126);
        }
        if (chdir(workDir.c_str()) == 0) {
            execv(args[0], args.data());
        }
        _exit(127);
    }
    return FPid > 0;
}

bool TFixtureProcess::Running()
{
    int status;
    if (FPid > 0 && waitpid(FPid, &status, WNOHANG) == FPid) {
        FPid = -1;
    }
    return FPid > 0;
}

bool TFixtureProcess::WaitUntilListening(std::uint16_t port, int timeoutMs, std::string& error)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        TTcpClient probe;
        if (probe.Connect("127.0.0.1", port)) {
            probe.Write("QUIT\r\n");
            return true;
        }
        if (!Running()) {
            error = "the program exited at start";
            return false;
        }
        std::this_thread::sleep_for(50ms);
    }
    error = "the program did not start listening in time";
    return false;
}

int TFixtureProcess::WaitForExit(int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (FPid > 0 && std::chrono::steady_clock::now() < deadline) {
        int status;
        if (waitpid(FPid, &status, WNOHANG) == FPid) {
            FPid = -1;
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        std::this_thread::sleep_for(20ms);
    }
    return -1;
}

void TFixtureProcess::Stop()
{
    if (FPid <= 0) {
        return;
    }
    kill(FPid, SIGTERM);
    kill(FPid, SIGCONT); // a frozen program takes its TERM only once it runs
    int status;
    for (int attempt = 0; attempt < 50 && waitpid(FPid, &status, WNOHANG) == 0; ++attempt) {
        std::this_thread::sleep_for(20ms);
    }
    if (waitpid(FPid, &status, WNOHANG) == 0) {
        kill(FPid, SIGKILL);
        waitpid(FPid, &status, 0);
    }
    FPid = -1;
}

} // namespace ombrel::testing

namespace ombrel::testing {

void TFixtureProcess::Freeze(bool frozen)
{
    if (FPid > 0) {
        kill(FPid, frozen ? SIGSTOP : SIGCONT);
    }
}

} // namespace ombrel::testing
