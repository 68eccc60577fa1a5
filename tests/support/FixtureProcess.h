#pragma once
// What the real-program fixtures share: a free loopback port, a private temp folder, and one child
// program started in the foreground, waited on with bounded loops and ended by its own pid only.
#include <cstdint>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace ombrel::testing {

// A port nothing listens on right now (0 when none could be found).
std::uint16_t FreeLoopbackPort();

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
    // Waits until Port on 127.0.0.1 accepts a connection, at most TimeoutMs; false with Error set when
    // the program exits first or the time runs out.
    bool WaitUntilListening(std::uint16_t port, int timeoutMs, std::string& error);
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
