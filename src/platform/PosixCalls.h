#pragma once
// Small pieces the platform's socket code shares: the system's error text and bounded waits.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>

namespace ombrel::posix {

inline std::string ErrnoText(int errnoValue)
{
    char buffer[256];
    // GNU strerror_r returns the text, which may or may not live in buffer.
    return strerror_r(errnoValue, buffer, sizeof buffer);
}

using Clock = std::chrono::steady_clock;

inline Clock::time_point DeadlineIn(int timeoutMs)
{
    return Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
}

// What is left of the time until Deadline, in whole milliseconds; 0 once it has passed.
inline int RemainingMs(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

} // namespace ombrel::posix
