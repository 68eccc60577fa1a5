/*
 * Runs one child program and judges from the kernel's tables under /proc whether it is ready,
 * without connecting to it. StartOnFreshPorts() picks ports, has the callback spawn the program,
 * and polls until the listening sockets on those ports belong to it; otherwise it stops the
 * program and tries other ports. FPid carries the state: above zero it is a child not yet
 * collected, and it returns to -1 once waitpid has collected it, so later signals cannot reach a
 * stranger that got the same pid.
 */
#include "support/FixtureProcess.h"

#include "platform/Socket.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <list>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace ombrel::testing {

using namespace std::chrono_literals;

namespace {

constexpr int StartTries = 3;
constexpr const char* ListenState = "0A"; // TCP_LISTEN in the kernel's socket tables

// While polling, phNobody means to wait on, whereas phOther ends the attempt because the port is
// lost.
enum class TPortHolder { phNobody, phThisProgram, phOther };

// The inodes of the sockets listening on Port (on any address), from the kernel's socket tables.
std::vector<std::string> ListeningInodes(std::uint16_t port)
{
    std::vector<std::string> inodes;
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        std::ifstream rows(table);
        std::string row;
        std::getline(rows, row); // the heading
        while (std::getline(rows, row)) {
            std::istringstream fields(row);
            std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
            fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
            // The local column is address:port in hex, such as 0100007F:1F90, where 1F90 is port
            // 8080. The address is ignored.
            const std::size_t colon = local.rfind(':');
            if (state == ListenState && colon != std::string::npos &&
                std::strtoul(local.c_str() + colon + 1, nullptr, 16) == port) {
                inodes.push_back(inode);
            }
        }
    }
    return inodes;
}

// Whether process Pid has one of the sockets Inodes open.
bool HoldsSocket(pid_t pid, const std::vector<std::string>& inodes)
{
    std::error_code error;
    std::filesystem::directory_iterator entry("/proc/" + std::to_string(pid) + "/fd", error);
    // Without the right to look into a program that changed its user, a listener is taken for its own.
    if (error == std::errc::permission_denied || error == std::errc::operation_not_permitted) {
        return true;
    }
    // The error_code forms matter because the process can exit or close a descriptor during the
    // walk: the loop then ends or the link reads as empty, and nothing is thrown.
    for (; !error && entry != std::filesystem::directory_iterator(); entry.increment(error)) {
        std::error_code unreadable;
        const std::string target = std::filesystem::read_symlink(entry->path(), unreadable).string();
        for (const std::string& inode : inodes) {
            if (target == "socket:[" + inode + "]") {
                return true;
            }
        }
    }
    return false;
}

TPortHolder HolderOf(std::uint16_t port, pid_t pid)
{
    const std::vector<std::string> inodes = ListeningInodes(port);
    if (inodes.empty()) {
        return TPortHolder::phNobody;
    }
    // One match is enough when several sockets listen on the port, for example one for IPv4 and
    // one for IPv6.
    return HoldsSocket(pid, inodes) ? TPortHolder::phThisProgram : TPortHolder::phOther;
}

} // namespace

std::vector<std::uint16_t> FreeLoopbackPorts(std::size_t count)
{
    // Every probe stays bound until the last one is, so the ports differ.
    std::list<TTcpListener> probes;
    std::vector<std::uint16_t> ports;
    while (ports.size() < count) {
        TTcpListener& probe = probes.emplace_back();
        // Port 0 lets the system choose. One failed probe drops the ports found so far, so the
        // caller gets all of them or none.
        if (!probe.Listen("127.0.0.1", 0)) {
            return {};
        }
        ports.push_back(probe.Port());
    }
    return ports;
}

std::string MakeTempFolder(const std::string& prefix)
{
    std::string pattern = "/tmp/" + prefix + "-XXXXXX";
    // mkdtemp replaces the X characters in place, so pattern holds the real name afterwards. The
    // folder is open to its owner only, which is why a program run as another user needs
    // GiveToNobodyWhenRoot().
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

// Reaches only what is in the folder at the time, so call it after the files are written. lchown
// changes a symbolic link itself and leaves its target alone.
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

// True means only that the fork worked. A child that cannot enter WorkDir or run the program exits
// with 127, and with 126 when it cannot give up root; Running() or WaitForExit() notices that
// later. An earlier child must be stopped first, as its pid is overwritten here.
bool TFixtureProcess::Spawn(const std::vector<std::string>& argv, const std::string& workDir,
                            const std::string& logPath,
                            const std::vector<std::pair<std::string, std::string>>& environment, bool asNobody)
{
    std::vector<char*> args;
    for (const std::string& arg : argv) {
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    // execv finds the end of the arguments by this null pointer.
    args.push_back(nullptr);
    FPid = fork();
    if (FPid == 0) {
        // Opened before root is given up, so the log may lie where NobodyId cannot write. An
        // earlier log at the same path is emptied.
        if (std::FILE* log = std::freopen(logPath.c_str(), "w", stdout)) {
            dup2(fileno(log), STDERR_FILENO);
        }
        for (const auto& [name, value] : environment) {
            setenv(name.c_str(), value.c_str(), 1);
        }
        const bool dropRoot = asNobody && geteuid() == 0;
        // The user id has to go last: after setuid the process no longer has the right to change
        // its groups.
        if (dropRoot && (setgroups(0, nullptr) != 0 || setgid(NobodyId) != 0 || setuid(NobodyId) != 0)) {
            _exit(126);
        }
        if (chdir(workDir.c_str()) == 0) {
            execv(args[0], args.data());
        }
        // _exit skips the exit handlers and unflushed output that the child copied from the test
        // program.
        _exit(127);
    }
    return FPid > 0;
}

bool TFixtureProcess::Running()
{
    int status;
    // Asking also collects a child that has ended and drops its status, so a later WaitForExit()
    // returns -1.
    if (FPid > 0 && waitpid(FPid, &status, WNOHANG) == FPid) {
        FPid = -1;
    }
    return FPid > 0;
}

bool TFixtureProcess::StartOnFreshPorts(std::size_t count, int timeoutMs, const TLaunch& launch, std::string& error)
{
    for (int attempt = 0; attempt < StartTries; ++attempt) {
        const std::vector<std::uint16_t> ports = FreeLoopbackPorts(count);
        if (ports.empty()) {
            error = "no free loopback port";
            return false;
        }
        // A launch that fails is not repeated; only a program that does not come up on its ports
        // gets another try. TimeoutMs applies to each try, so three tries at 10000 can take 30
        // seconds.
        if (!launch(ports, error)) {
            return false;
        }
        if (WaitUntilListening(ports, timeoutMs, error)) {
            return true;
        }
        Stop();
    }
    error += " (" + std::to_string(StartTries) + " starts on fresh ports)";
    return false;
}

bool TFixtureProcess::WaitUntilListening(const std::vector<std::uint16_t>& ports, int timeoutMs, std::string& error)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (!Running()) {
            error = "the program exited at start";
            return false;
        }
        bool listening = true;
        for (const std::uint16_t port : ports) {
            const TPortHolder holder = HolderOf(port, FPid);
            if (holder == TPortHolder::phOther) {
                error = "another program listens on port " + std::to_string(port);
                return false;
            }
            // All ports must be held in the same round: with one up and one still free, the loop
            // sleeps and checks both again.
            listening = listening && holder == TPortHolder::phThisProgram;
        }
        if (listening) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            error = "the program did not start listening in time";
            return false;
        }
        std::this_thread::sleep_for(50ms);
    }
}

// -1 stands for a time-out, an end by signal, or no child at all. After a time-out the program is
// still running and FPid still names it.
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
    // Fifty rounds of 20 ms give the program about a second to end by itself.
    for (int attempt = 0; attempt < 50 && waitpid(FPid, &status, WNOHANG) == 0; ++attempt) {
        std::this_thread::sleep_for(20ms);
    }
    // If the loop has already collected the child, waitpid returns -1 here rather than 0, and no
    // SIGKILL is sent to the old pid.
    if (waitpid(FPid, &status, WNOHANG) == 0) {
        kill(FPid, SIGKILL);
        waitpid(FPid, &status, 0);
    }
    FPid = -1;
}

} // namespace ombrel::testing

namespace ombrel::testing {

// Running() stays true for a frozen program, since waitpid reports stopped children only when
// asked to.
void TFixtureProcess::Freeze(bool frozen)
{
    if (FPid > 0) {
        kill(FPid, frozen ? SIGSTOP : SIGCONT);
    }
}

} // namespace ombrel::testing
