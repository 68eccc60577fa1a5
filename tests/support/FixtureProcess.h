#pragma once
// What the real-program fixtures share: free loopback ports, a private temp folder, and one child
// program started in the foreground, waited on with bounded loops and ended by its own pid only.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace ombrel::testing {

// Count different ports nothing listens on right now (empty when they could not be found). Another
// program may still take one before ours binds it: TFixtureProcess::StartOnFreshPorts sees to that.
std::vector<std::uint16_t> FreeLoopbackPorts(std::size_t count);

// A fresh folder /tmp/<prefix>-XXXXXX (empty when it cannot be made).
std::string MakeTempFolder(const std::string& prefix);

// Removes the folder with everything in it and clears Folder.
void RemoveTempFolder(std::string& folder);

// Whether Path exists and can be run.
bool IsExecutable(const std::string& path);

// The user a program that refuses or delays to run as root runs as when the tests run as root.
constexpr unsigned NobodyId = 65534;

// When the tests run as root: gives Folder and everything in it to NobodyId, so a program started
// with asNobody can write there.
void GiveToNobodyWhenRoot(const std::string& folder);

class TFixtureProcess {
public:
    TFixtureProcess() = default;
    ~TFixtureProcess() { Stop(); }
    TFixtureProcess(const TFixtureProcess&) = delete;
    TFixtureProcess& operator=(const TFixtureProcess&) = delete;

    // Runs Argv (argv[0] is the program's path) in WorkDir with stdout and stderr into LogPath and
    // Environment (name, value) set on top of ours; with AsNobody as NobodyId when we are root.
    bool Spawn(const std::vector<std::string>& argv, const std::string& workDir, const std::string& logPath,
               const std::vector<std::pair<std::string, std::string>>& environment = {}, bool asNobody = false);
    // Writes a server's configuration for Ports and spawns it (false with Error set when it cannot).
    using TLaunch = std::function<bool(const std::vector<std::uint16_t>& ports, std::string& error)>;
    // Launches a server on Count fresh loopback ports and waits until it listens on all of them. The
    // tests run in parallel, so a port picked here can be bound by another test's server first: a
    // start whose ports do not all come up in this program within TimeoutMs is stopped and launched
    // again on fresh ports, a few times at most. False with Error set when Launch fails or no try
    // comes up.
    bool StartOnFreshPorts(std::size_t count, int timeoutMs, const TLaunch& launch, std::string& error);
    // Waits until the program itself listens on every one of Ports, at most TimeoutMs; false with
    // Error set when it exits first, another program listens on one of them, or the time runs out.
    bool WaitUntilListening(const std::vector<std::uint16_t>& ports, int timeoutMs, std::string& error);
    // Waits for the program to exit by itself, at most TimeoutMs; its exit code, or -1.
    int WaitForExit(int timeoutMs);
    bool Running();
    // SIGTERM, then SIGKILL after a second.
    void Stop();
    // Stops the program where it stands (SIGSTOP) or lets it go on (SIGCONT).
    void Freeze(bool frozen);

private:
    pid_t FPid = -1;
};

} // namespace ombrel::testing
