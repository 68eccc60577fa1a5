#pragma once
// A plain IRC client for end-to-end tests: registers as a nick, answers PINGs, and waits for lines with
// bounded waits. Every line read is kept, so a check can also look back at what has already come.
#include "platform/Socket.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ombrel::testing {

class TRawIrcPeer {
public:
    explicit TRawIrcPeer(int waitMs) : FWaitMs(waitMs) {}

    // PassLine, when given, goes first (a bouncer's "PASS user/network:password").
    bool Register(std::uint16_t port, const std::string& nick, const std::string& passLine = {})
    {
        if (!FSocket.Connect("127.0.0.1", port)) {
            return false;
        }
        if (!passLine.empty()) {
            Send(passLine);
        }
        Send("NICK " + nick);
        Send("USER " + nick + " 0 * :" + nick);
        return WaitFor([](const std::string& line) { return line.find(" 001 ") != std::string::npos; }).has_value();
    }

    void Send(const std::string& line) { FSocket.Write(line + "\r\n"); }

    // The first line after the last one a wait returned that Match accepts, within the wait.
    template <typename Match> std::optional<std::string> WaitFor(Match match)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(FWaitMs);
        while (true) {
            for (; FNext < FLines.size(); ++FNext) {
                if (match(FLines[FNext])) {
                    return FLines[FNext++];
                }
            }
            if (std::chrono::steady_clock::now() >= deadline) {
                return std::nullopt;
            }
            ReadArrived(200);
        }
    }

    // Whether any line read so far, returned by a wait or not, is one Match accepts; reads what has
    // arrived first, without waiting for more.
    template <typename Match> bool Saw(Match match)
    {
        ReadArrived(10);
        return std::any_of(FLines.begin(), FLines.end(), match);
    }

private:
    void ReadArrived(int firstWaitMs)
    {
        std::string line;
        for (int wait = firstWaitMs; FSocket.ReadLine(line, wait) == TReadResult::rrLine; wait = 0) {
            if (line.rfind("PING ", 0) == 0) {
                Send("PONG " + line.substr(5));
            } else {
                FLines.push_back(line);
            }
        }
    }

    int FWaitMs;
    TTcpClient FSocket;
    std::vector<std::string> FLines;
    std::size_t FNext = 0;
};

} // namespace ombrel::testing
