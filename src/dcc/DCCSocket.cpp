/*
 * Opens, accepts and connects TCP sockets whose calls return at once, so waiting goes through
 * Wait, which wraps poll. A listener comes from Listen, its port from LocalPort and its
 * connections from Accept; Connect makes the outgoing side. The caller owns each returned handle
 * and gives it back through Close. Listen and Connect describe a failure in a TSocketError, while
 * Accept returns only -1.
 */
#include "dcc/DCCSocket.h"

#include "platform/PosixCalls.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace ombrel::dccsocket {

namespace {

void SetErrno(TSocketError& error, int errnoValue)
{
    error = {WinSockErrorNumber(errnoValue), posix::ErrnoText(errnoValue)};
}

std::string AddressText(const sockaddr_storage& address)
{
    // An address of another family leaves the text empty.
    char text[INET6_ADDRSTRLEN] = "";
    if (address.ss_family == AF_INET) {
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(address).sin_addr, text, sizeof text);
    } else if (address.ss_family == AF_INET6) {
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6&>(address).sin6_addr, text, sizeof text);
    }
    return text;
}

} // namespace

int Wait(int handle, short events, int timeoutMs)
{
    pollfd entry{handle, events, 0};
    for (;;) {
        int result = poll(&entry, 1, timeoutMs);
        // poll can report POLLERR or POLLHUP without being asked, so a positive result does not
        // prove that one of the requested events occurred.
        if (result > 0) {
            return entry.revents;
        }
        if (result == 0 || errno != EINTR) {
            return result;
        }
    }
}

void Close(int& handle)
{
    // Resetting the caller's handle to -1 makes a second Close harmless; without it the number
    // could by then belong to another descriptor.
    if (handle >= 0) {
        close(handle);
        handle = -1;
    }
}

int PendingError(int handle, int fallback)
{
    // Reading SO_ERROR also clears it, so the same error is not returned twice.
    int code = 0;
    socklen_t size = sizeof code;
    if (getsockopt(handle, SOL_SOCKET, SO_ERROR, &code, &size) != 0 || code == 0) {
        return fallback;
    }
    return code;
}

int Listen(std::uint16_t port, TSocketError& error)
{
    int handle = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (handle < 0) {
        SetErrno(error, errno);
        return -1;
    }
    // Allows binding a port that still has old connections in TIME_WAIT.
    int on = 1;
    setsockopt(handle, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    // Lingering is on, with a limit of 10 seconds.
    linger lingering{1, 10};
    setsockopt(handle, SOL_SOCKET, SO_LINGER, &lingering, sizeof lingering);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // Port 0 lets the system pick a free port, which LocalPort then reads back.
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    if (bind(handle, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(handle, 8) != 0) {
        SetErrno(error, errno);
        close(handle);
        return -1;
    }
    return handle;
}

std::uint16_t LocalPort(int handle)
{
    sockaddr_in address{};
    socklen_t size = sizeof address;
    if (getsockname(handle, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        return 0;
    }
    return ntohs(address.sin_port);
}

int Accept(int listener, int timeoutMs, std::string& peer)
{
    if (Wait(listener, POLLIN, timeoutMs) <= 0) {
        return -1;
    }
    sockaddr_storage address{};
    socklen_t size = sizeof address;
    // The listener does not block, so a connection that vanishes between poll and accept4 gives -1
    // here instead of a hang.
    int handle = accept4(listener, reinterpret_cast<sockaddr*>(&address), &size, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (handle >= 0) {
        peer = AddressText(address);
        int on = 1;
        setsockopt(handle, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    }
    return handle;
}

int Connect(const std::string& host, std::uint16_t port, int timeoutMs, const std::atomic<bool>& stop,
            TSocketError& error)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    // Only numeric addresses are accepted, so no name lookup can stall the call.
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    int resolved = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
    if (resolved != 0 || found == nullptr) {
        error = {wsaHostNotFound, resolved == EAI_SYSTEM ? posix::ErrnoText(errno) : gai_strerror(resolved)};
        return -1;
    }
    int handle = socket(found->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    // From here on, code is 0 while nothing has failed and otherwise holds the errno to report.
    int code = handle < 0 ? errno : 0;
    if (handle >= 0 && connect(handle, found->ai_addr, found->ai_addrlen) != 0) {
        // EINPROGRESS is the normal answer of a non-blocking connect; the outcome shows later as
        // writability plus SO_ERROR.
        code = errno == EINPROGRESS ? 0 : errno;
        const auto deadline = posix::DeadlineIn(timeoutMs);
        while (code == 0 && !stop) {
            // Waiting in slices of at most 250 ms lets a stop request be noticed soon: a 600 ms
            // time-out is waited as about 250, 250 and 100.
            int ready = Wait(handle, POLLOUT, std::min(250, posix::RemainingMs(deadline)));
            if (ready > 0) {
                code = PendingError(handle, 0);
                break;
            }
            if (ready < 0) {
                code = errno;
            } else if (posix::RemainingMs(deadline) == 0) {
                code = ETIMEDOUT;
            }
        }
        // A stop request turns even a connection just made into ECANCELED, but an earlier error
        // keeps its own code.
        code = stop && code == 0 ? ECANCELED : code;
    }
    freeaddrinfo(found);
    if (code != 0) {
        SetErrno(error, code);
        Close(handle);
        return -1;
    }
    int on = 1;
    setsockopt(handle, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return handle;
}

} // namespace ombrel::dccsocket
