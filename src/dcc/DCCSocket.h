#pragma once
// The plain POSIX socket steps of DCC: a listener on every IPv4 interface, an accept with a time-out, a
// connect that can be given up, and polling. Every handle is non-blocking and closed on exec.
#include "platform/Socket.h"

#include <atomic>
#include <cstdint>
#include <string>

namespace ombrel::dccsocket {

// The listening handle, or -1 with Error set.
int Listen(std::uint16_t port, TSocketError& error);
std::uint16_t LocalPort(int handle);
// The next connection (its peer's address text in Peer), -1 when none came within TimeoutMs.
int Accept(int listener, int timeoutMs, std::string& peer);
// Connects to an IPv4 or IPv6 address text; -1 with Error set on failure, time-out or stop request.
int Connect(const std::string& host, std::uint16_t port, int timeoutMs, const std::atomic<bool>& stop,
            TSocketError& error);
// poll() for one handle: its returned events, 0 on time-out, -1 on error (errno set).
int Wait(int handle, short events, int timeoutMs);
void Close(int& handle);
// The pending error of a socket (SO_ERROR), or Fallback when none is pending.
int PendingError(int handle, int fallback);

} // namespace ombrel::dccsocket
