#pragma once
// How many CTCP queries a connection answers: a few per sender and a dozen in all within a sliding
// window, so that a flood of queries cannot make the server drop us for flooding it with answers.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>

namespace ombrel {

class TCTCPAnswerLimit {
public:
    using TClock = std::function<std::chrono::steady_clock::time_point()>;

    static constexpr std::chrono::seconds Window{10};
    static constexpr std::size_t PerSender = 3;
    static constexpr std::size_t Overall = 12;

    // Tests give a clock of their own; the default is the steady clock.
    void SetClock(TClock clock) { FClock = std::move(clock); }

    enum class TVerdict : std::uint8_t { Answer, DropQuietly, DropAndReport };
    // Sender is the nick folded to one letter case. The first refusal of a burst (none reported within
    // the window before it) is to be reported, the rest are dropped quietly.
    TVerdict Ask(const std::string& sender);

private:
    struct TAnswer {
        std::chrono::steady_clock::time_point At;
        std::string Sender;
    };

    TClock FClock = [] { return std::chrono::steady_clock::now(); };
    std::deque<TAnswer> FAnswers; // within the window, oldest first; never more than Overall
    bool FReported = false;
    std::chrono::steady_clock::time_point FReportedAt;
};

} // namespace ombrel
