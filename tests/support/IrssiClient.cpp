/*
 * Drives a real irssi inside a private tmux server, so that a test can type into it and read what
 * it logged. Start writes irssi's configuration, opens a detached tmux session running it, and
 * waits for the join to show in the channel log. After that, Type sends keys through tmux, while
 * WaitForLog and ChannelLog read the log file and Screen captures the window. Each tmux command is
 * a short process of its own that finds the server by the socket in FDir.
 */
#include "support/IrssiClient.h"

#include "support/TempFolder.h"

#include <chrono>
#include <thread>

namespace ombrel::testing {

namespace {

using namespace std::chrono_literals;

constexpr const char* IrssiPath = "/usr/bin/irssi";
constexpr const char* TmuxPath = "/usr/bin/tmux";
constexpr const char* SessionName = "irssi";
constexpr const char* ChatNet = "test";

} // namespace

bool IrssiClient::WriteConfig()
{
    const std::string home = FDir + "/home";
    // irssi expands $tag to the chatnet and $0 to the channel, so "#irssi" is logged to
    // logs/test/#irssi.log, the path ChannelLog builds. The two must change together.
    WriteFile(home + "/config",
              "servers = ( { address = \"127.0.0.1\"; chatnet = \"" + std::string(ChatNet) + "\"; port = \"" +
                  std::to_string(FOptions.Port) + "\"; use_tls = \"no\"; autoconnect = \"yes\"; } );\n" +
                  "chatnets = { " + ChatNet + " = { type = \"IRC\"; }; };\n" + "channels = ( { name = \"" +
                  FOptions.Channel + "\"; chatnet = \"" + ChatNet + "\"; autojoin = \"yes\"; } );\n" +
                  "conversions = { \"" + ChatNet + "/" + FOptions.Channel + "\" = \"" + FOptions.Charset + "\"; };\n" +
                  "settings = {\n" + "  core = { real_name = \"irssi test\"; user_name = \"" + FOptions.Nick +
                  "\"; nick = \"" + FOptions.Nick + "\"; settings_autosave = \"no\"; };\n" +
                  "  \"fe-common/core\" = { autolog = \"yes\"; autolog_path = \"" + FDir +
                  "/logs/$tag/$0.log\"; term_charset = \"UTF-8\"; };\n" + "};\n");
    return ReadFile(home + "/config").size() > 0;
}

bool IrssiClient::RunTmux(const std::vector<std::string>& args, const std::string& outputPath)
{
    // The socket keeps this server apart from any tmux the user runs, and /dev/null keeps the
    // user's tmux settings out.
    std::vector<std::string> argv = {TmuxPath, "-S", FDir + "/sock", "-f", "/dev/null"};
    argv.insert(argv.end(), args.begin(), args.end());
    TFixtureProcess tmux;
    const std::vector<std::pair<std::string, std::string>> environment = {
        {"HOME", FDir + "/home"}, {"TERM", "xterm"}, {"LANG", "C.UTF-8"}, {"LC_ALL", "C.UTF-8"}};
    // Succeeds only if tmux exits with 0 within five seconds, so a command tmux rejects counts as
    // a failure too.
    return tmux.Spawn(argv, FDir, outputPath.empty() ? FDir + "/tmux.log" : outputPath, environment) &&
           tmux.WaitForExit(5000) == 0;
}

bool IrssiClient::Start()
{
    if (!IsExecutable(IrssiPath) || !IsExecutable(TmuxPath)) {
        FError = "irssi or tmux is not installed (Debian packages irssi and tmux)";
        FMissing = true;
        return false;
    }
    FDir = MakeTempFolder("ombrel-irssi");
    if (FOptions.Port == 0 || FDir.empty() || !WriteConfig()) {
        FError = "cannot prepare the irssi folder (or no server port given)";
        return false;
    }
    const std::string command = std::string(IrssiPath) + " --home=" + FDir + "/home";
    if (!RunTmux({"new-session", "-d", "-s", SessionName, "-x", "160", "-y", "40", command})) {
        FError = "tmux did not start irssi: " + ReadFile(FDir + "/tmux.log");
        return false;
    }
    // Set before the wait for the join: if that fails, Stop still has a tmux server to end.
    FStarted = true;
    if (!WaitForLog(" has joined " + FOptions.Channel, 15000)) {
        FError = "irssi did not join " + FOptions.Channel + "; its window:\n" + Screen();
        return false;
    }
    return true;
}

void IrssiClient::Stop()
{
    if (FStarted) {
        // Needs the socket in FDir, so it must run before the folder is removed.
        RunTmux({"kill-server"});
        FStarted = false;
    }
    RemoveTempFolder(FDir);
}

bool IrssiClient::Type(const std::string& line)
{
    // With -l the text is sent literally, so a line reading "Enter" is typed and not pressed, and
    // -- lets a line begin with a dash. The Enter key needs a second command without -l.
    return RunTmux({"send-keys", "-t", SessionName, "-l", "--", line}) &&
           RunTmux({"send-keys", "-t", SessionName, "Enter"});
}

std::string IrssiClient::ChannelLog() const
{
    return ReadFile(FDir + "/logs/" + ChatNet + "/" + FOptions.Channel + ".log");
}

bool IrssiClient::WaitForLog(const std::string& text, int timeoutMs) const
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // Searches the whole log each time, so text from before the call matches at once. The log is
    // read before the clock, so a timeout of 0 still gets one look.
    while (ChannelLog().find(text) == std::string::npos) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

std::string IrssiClient::Screen()
{
    const std::string path = FDir + "/screen.txt";
    return RunTmux({"capture-pane", "-p", "-t", SessionName}, path) ? ReadFile(path) : std::string();
}

} // namespace ombrel::testing
