#pragma once
// A second, real IRC client for integration tests: Debian's irssi, driven headless inside its own tmux
// server (socket, HOME and irssi's --home in a temp folder). It connects to the given server, joins
// one channel whose text it recodes with the given charset, and logs the channel itself (autolog), so a
// test reads what irssi showed. Typed lines go in through tmux send-keys; the tmux server is ended by
// its own socket.
#include "support/FixtureProcess.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace ombrel::testing {

struct TIrssiOptions {
    std::uint16_t Port = 0; // the server on 127.0.0.1
    std::string Nick = "irssitest";
    std::string Channel = "#irssi"; // lowercase: irssi names its log after it
    std::string Charset = "ISO-2022-JP";
};

class IrssiClient {
public:
    explicit IrssiClient(TIrssiOptions options) : FOptions(std::move(options)) {}
    ~IrssiClient() { Stop(); }
    IrssiClient(const IrssiClient&) = delete;
    IrssiClient& operator=(const IrssiClient&) = delete;

    // Starts irssi and waits (bounded) until its channel log shows it joined; false with Error() set
    // otherwise, and Missing() when irssi or tmux is not installed.
    bool Start();
    void Stop();
    const std::string& Error() const { return FError; }
    bool Missing() const { return FMissing; }

    // Types Line (a command such as "/nick other", or text for the active window) and Enter.
    bool Type(const std::string& line);
    // Says Text (UTF-8) in the channel: irssi sends it in the channel's charset.
    bool Say(const std::string& text) { return Type("/msg " + FOptions.Channel + " " + text); }
    // Waits until irssi's log of the channel (UTF-8, irssi's own format) holds Text, at most TimeoutMs.
    bool WaitForLog(const std::string& text, int timeoutMs = 10000) const;
    std::string ChannelLog() const;
    // What irssi's window shows now (for a failing test's message).
    std::string Screen();

private:
    bool WriteConfig();
    bool RunTmux(const std::vector<std::string>& args, const std::string& outputPath = {});

    TIrssiOptions FOptions;
    std::string FDir;
    bool FStarted = false;
    std::string FError;
    bool FMissing = false;
};

} // namespace ombrel::testing
