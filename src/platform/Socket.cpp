/*
 * Moves bytes and CR LF lines over TCP sockets with poll-based time-outs. Receive appends what
 * recv delivers to FBuffer, TakeBufferedLine cuts lines from its unread front, and ReadLine
 * alternates the two with Wait until a line, the deadline, a wake-up or an error ends the loop.
 * ReadBytes draws on the same buffer, so lines and raw bytes can be mixed on one link.
 * TTcpListener hands each accepted connection out as a TTcpClient.
 */
#include "platform/Socket.h"

#include "platform/PosixCalls.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace ombrel {

namespace {

using posix::Clock;
using posix::DeadlineIn;
using posix::ErrnoText;
using posix::RemainingMs;

int PollRetrying(pollfd* entries, nfds_t count, int timeoutMs)
{
    for (;;) {
        int result = poll(entries, count, timeoutMs);
        if (result >= 0 || errno != EINTR) {
            return result;
        }
    }
}

// Waits until the handle is readable; 1 ready, 0 time-out, -1 error (errno set).
int WaitReadable(int handle, int timeoutMs)
{
    pollfd entry{handle, POLLIN, 0};
    return PollRetrying(&entry, 1, timeoutMs);
}

int NewWakeHandle(int& failure)
{
    int handle = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    failure = handle < 0 ? errno : 0;
    return handle;
}

std::string DottedIPv4(const sockaddr_storage& address)
{
    char text[INET_ADDRSTRLEN] = "0.0.0.0";
    if (address.ss_family == AF_INET) {
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(address).sin_addr, text, sizeof text);
    } else if (address.ss_family == AF_INET6) {
        const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address).sin6_addr;
        // An IPv4 address on an IPv6 socket appears in mapped form, with its four bytes at index
        // 12 to 15. Any other IPv6 address keeps the preset text.
        if (IN6_IS_ADDR_V4MAPPED(&v6)) {
            inet_ntop(AF_INET, &v6.s6_addr[12], text, sizeof text);
        }
    }
    return text;
}

} // namespace

int WinSockErrorNumber(int errnoValue)
{
    switch (errnoValue) {
    case ECONNABORTED:
    case EPIPE:
        return wsaConnectionAborted;
    case ECONNRESET:
        return wsaConnectionReset;
    case ETIMEDOUT:
        return wsaTimedOut;
    case ECONNREFUSED:
        return wsaConnectionRefused;
    case ENOBUFS:
        return wsaNoBufferSpace;
    case ENETUNREACH:
        return wsaNetworkUnreachable;
    case EHOSTUNREACH:
        return wsaHostUnreachable;
    default:
        // EBADF, which is 9 on Linux, becomes 10009 this way.
        return 10000 + errnoValue;
    }
}

// --- TTcpClient ----------------------------------------------------------------------------------

TTcpClient::TTcpClient() : FWakeHandle(NewWakeHandle(FWakeErrno)) {}

TTcpClient::TTcpClient(int handle) : FHandle(handle), FWakeHandle(NewWakeHandle(FWakeErrno)) {}

TTcpClient::~TTcpClient()
{
    Close();
    if (FWakeHandle >= 0) {
        close(FWakeHandle);
    }
}

void TTcpClient::SetError(int code, std::string text)
{
    FError.Code = code;
    FError.Text = std::move(text);
}

void TTcpClient::SetErrnoError(int errnoValue)
{
    SetError(WinSockErrorNumber(errnoValue), ErrnoText(errnoValue));
}

bool TTcpClient::Connect(const std::string& host, std::uint16_t port)
{
    // A client can be connected again: the old link and its unread bytes go first, so none of them
    // can be taken for the new server's lines.
    Close();
    FError = {};
    if (FWakeHandle < 0) {
        SetErrnoError(FWakeErrno);
        return false;
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    std::string service = std::to_string(port);
    int resolved = getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
    if (resolved != 0) {
        SetError(wsaHostNotFound, resolved == EAI_SYSTEM ? ErrnoText(errno) : gai_strerror(resolved));
        return false;
    }
    int lastErrno = ECONNREFUSED;
    // Each address gets its own socket because the family may differ. When all of them fail, the
    // errno of the last one tried is reported.
    for (addrinfo* entry = found; entry != nullptr; entry = entry->ai_next) {
        int handle = socket(entry->ai_family, entry->ai_socktype | SOCK_CLOEXEC, entry->ai_protocol);
        if (handle < 0) {
            lastErrno = errno;
            continue;
        }
        int result;
        do {
            result = connect(handle, entry->ai_addr, entry->ai_addrlen);
        } while (result < 0 && errno == EINTR);
        if (result == 0) {
            FHandle = handle;
            break;
        }
        lastErrno = errno;
        close(handle);
    }
    freeaddrinfo(found);
    if (FHandle < 0) {
        SetErrnoError(lastErrno);
        return false;
    }
    int on = 1;
    setsockopt(FHandle, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return true;
}

void TTcpClient::AppendReceived(const char* data, std::size_t size)
{
    // FScanned needs no change here, because it counts from the start of the unread bytes and not
    // of FBuffer.
    FBuffer.erase(0, FTaken);
    FTaken = 0;
    FBuffer.append(data, size);
}

void TTcpClient::Take(std::size_t count)
{
    FTaken += count;
    if (FTaken >= FBuffer.size()) {
        FBuffer.clear();
        FTaken = 0;
    }
    FScanned = 0;
}

// Cuts one line off the unread bytes, or returns false when more must arrive. The tail of an
// over-long line is skipped first, and the search for the next line then goes on in the same call.
// Lines are copied before Take, which may clear the buffer the view points into.
bool TTcpClient::TakeBufferedLine(std::string& line)
{
    if (FDiscarding) {
        const std::size_t end = Unread().find("\r\n");
        if (end == std::string::npos) {
            // Keep a final CR: its LF may come with the next read.
            const bool keepCR = !Unread().empty() && Unread().back() == '\r';
            FBuffer.assign(keepCR ? "\r" : "");
            FTaken = 0;
            FScanned = 0;
            return false;
        }
        Take(end + 2);
        FDiscarding = false;
    }
    const std::string_view unread = Unread();
    // Starts one byte back for a CR LF split between two reads: after "abc" and a CR, FScanned is
    // 4, so the search resumes at 3 and finds the pair once the LF has arrived.
    const std::size_t from = FScanned > 0 ? FScanned - 1 : 0;
    const std::size_t end = unread.find("\r\n", from);
    // A line of exactly 65536 bytes still passes whole, as the CR LF does not count towards the
    // limit.
    if (end != std::string::npos && end <= MaxLineLength) {
        line.assign(unread.substr(0, end));
        Take(end + 2);
        return true;
    }
    if (end != std::string::npos || unread.size() > MaxLineLength) {
        line.assign(unread.substr(0, MaxLineLength));
        if (end != std::string::npos) {
            Take(end + 2);
        } else {
            // With 70000 bytes unread and no CR LF, 65536 are returned as the line; the other 4464
            // stay for the next call, which drops them.
            Take(MaxLineLength);
            FDiscarding = true;
        }
        return true;
    }
    FScanned = unread.size();
    return false;
}

// Socket data is looked at before the wake-up, so a wake-up that comes at the same time stays in
// the eventfd and ends a later wait. Room to write leads to another Receive under
// FReceiveWantsWrite, but comes back as wrWoken for wantWrite alone.
TTcpClient::TWaitResult TTcpClient::Wait(int timeoutMs, bool wantWrite)
{
    if (HoldsReceivedBytes()) {
        return TWaitResult::wrReadable;
    }
    const bool pollOut = wantWrite || FReceiveWantsWrite;
    pollfd entries[2] = {{FHandle, static_cast<short>(POLLIN | (pollOut ? POLLOUT : 0)), 0}, {FWakeHandle, POLLIN, 0}};
    int ready = PollRetrying(entries, 2, timeoutMs);
    if (ready < 0) {
        return TWaitResult::wrError;
    }
    if (ready == 0) {
        return TWaitResult::wrTimeout;
    }
    if ((entries[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
        return TWaitResult::wrReadable; // the read that follows reports a failed link
    }
    if (FReceiveWantsWrite && (entries[0].revents & POLLOUT) != 0) {
        return TWaitResult::wrReadable;
    }
    if ((entries[1].revents & POLLIN) != 0) {
        eventfd_t count;
        // Reading sets the counter back to 0, so several Wake() calls before this point end only
        // one wait.
        eventfd_read(FWakeHandle, &count);
    }
    return TWaitResult::wrWoken;
}

bool TTcpClient::Receive()
{
    char chunk[16384];
    ssize_t got;
    do {
        got = recv(FHandle, chunk, sizeof chunk, 0);
    } while (got < 0 && errno == EINTR);
    if (got < 0) {
        SetErrnoError(errno);
        return false;
    }
    if (got == 0) {
        // The peer closed the link; reported as a reset like the Windows Sockets library does.
        SetErrnoError(ECONNRESET);
        return false;
    }
    AppendReceived(chunk, static_cast<std::size_t>(got));
    return true;
}

// Watches only the socket, so Wake() does not cut a ReadBytes short.
bool TTcpClient::FillBuffer(int timeoutMs)
{
    int ready = WaitReadable(FHandle, timeoutMs);
    if (ready == 0) {
        SetErrnoError(ETIMEDOUT);
        return false;
    }
    if (ready < 0) {
        SetErrnoError(errno);
        return false;
    }
    return Receive();
}

TReadResult TTcpClient::ReadLine(std::string& line, int timeoutMs, bool wantWrite)
{
    line.clear();
    if (FHandle < 0) {
        SetErrnoError(ENOTCONN);
        return TReadResult::rrError;
    }
    // The deadline is fixed once, so a peer that sends a byte now and then cannot stretch the
    // wait. Bytes of an unfinished line survive a time-out: if PI came before it and NG with CR LF
    // after it, the next call returns PING.
    const Clock::time_point deadline = DeadlineIn(timeoutMs);
    while (!TakeBufferedLine(line)) {
        switch (Wait(RemainingMs(deadline), wantWrite)) {
        case TWaitResult::wrReadable:
            if (!Receive()) {
                return TReadResult::rrError;
            }
            break;
        case TWaitResult::wrWoken:
            return TReadResult::rrWoken;
        case TWaitResult::wrTimeout:
            SetErrnoError(ETIMEDOUT);
            return TReadResult::rrTimeout;
        case TWaitResult::wrError:
            SetErrnoError(errno);
            return TReadResult::rrError;
        }
    }
    return TReadResult::rrLine;
}

std::size_t TTcpClient::ReadBytes(char* buffer, std::size_t size, int timeoutMs)
{
    // The link is read only when nothing is buffered, so fewer bytes than asked for may come back:
    // with 10 left over from ReadLine and a size of 100, the call returns 10 at once.
    if (Unread().empty() && (FHandle < 0 || !FillBuffer(timeoutMs))) {
        return 0;
    }
    const std::size_t count = std::min(size, Unread().size());
    std::memcpy(buffer, Unread().data(), count);
    Take(count);
    return count;
}

bool TTcpClient::Write(std::string_view bytes)
{
    if (FHandle < 0) {
        return false;
    }
    while (!bytes.empty()) {
        // MSG_NOSIGNAL turns a broken link into EPIPE; without it, SIGPIPE would by default end
        // the process.
        ssize_t sent = send(FHandle, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

// A full link is not an error: if 1000 bytes are offered and 600 fit, Written is 600 and Code
// stays 0, and the caller has to offer the other 400 again. Errors go into the result and not into
// FError, which the reading thread may be writing at the same time.
TWriteResult TTcpClient::WriteSome(std::string_view bytes)
{
    TWriteResult result;
    if (FHandle < 0) {
        result.Error = {WinSockErrorNumber(ENOTCONN), ErrnoText(ENOTCONN)};
        return result;
    }
    while (result.Written < bytes.size()) {
        ssize_t sent =
            send(FHandle, bytes.data() + result.Written, bytes.size() - result.Written, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent >= 0) {
            result.Written += static_cast<std::size_t>(sent);
        } else if (errno != EINTR) {
            if (errno != EAGAIN && errno != EWOULDBLOCK) {
                result.Error = {WinSockErrorNumber(errno), ErrnoText(errno)};
            }
            break;
        }
    }
    return result;
}

void TTcpClient::Wake()
{
    if (FWakeHandle >= 0) {
        // The eventfd stays readable until Wait reads it, so a call made between two waits is not
        // lost.
        eventfd_write(FWakeHandle, 1);
    }
}

std::string TTcpClient::LocalAddress() const
{
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (FHandle < 0 || getsockname(FHandle, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        return "0.0.0.0";
    }
    return DottedIPv4(address);
}

// Can be called repeatedly, as -1 marks the closed state. FError is left alone, so LastError still
// tells why the link ended, and the wake handle stays open for the next Connect.
void TTcpClient::Close()
{
    if (FHandle >= 0) {
        close(FHandle);
        FHandle = -1;
    }
    FBuffer.clear();
    FTaken = 0;
    FScanned = 0;
    FDiscarding = false;
    FReceiveWantsWrite = false;
}

// --- TTcpListener --------------------------------------------------------------------------------

TTcpListener::~TTcpListener()
{
    Close();
}

bool TTcpListener::Listen(const std::string& address, std::uint16_t port, int backlog)
{
    Close();
    FError = {};
    sockaddr_storage bound{};
    socklen_t length;
    auto& v4 = reinterpret_cast<sockaddr_in&>(bound);
    auto& v6 = reinterpret_cast<sockaddr_in6&>(bound);
    if (address.empty() || inet_pton(AF_INET, address.c_str(), &v4.sin_addr) == 1) {
        v4.sin_family = AF_INET;
        v4.sin_port = htons(port);
        length = sizeof v4;
    } else if (inet_pton(AF_INET6, address.c_str(), &v6.sin6_addr) == 1) {
        v6.sin6_family = AF_INET6;
        v6.sin6_port = htons(port);
        length = sizeof v6;
    } else {
        FError = {wsaHostNotFound, gai_strerror(EAI_NONAME)};
        return false;
    }
    int handle = socket(bound.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int on = 1;
    // The chain stops at the first call that fails, so errno belongs to that call; it is saved
    // before close() can change it. SO_REUSEADDR lets a restarted listener bind while old
    // connections on the port are still in TIME_WAIT.
    if (handle < 0 || setsockopt(handle, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
        bind(handle, reinterpret_cast<sockaddr*>(&bound), length) != 0 || listen(handle, backlog) != 0) {
        int failure = errno;
        if (handle >= 0) {
            close(handle);
        }
        FError = {WinSockErrorNumber(failure), ErrnoText(failure)};
        return false;
    }
    FHandle = handle;
    return true;
}

std::unique_ptr<TTcpClient> TTcpListener::Accept(int timeoutMs)
{
    if (FHandle < 0) {
        FError = {WinSockErrorNumber(EBADF), ErrnoText(EBADF)};
        return nullptr;
    }
    int ready = WaitReadable(FHandle, timeoutMs);
    int handle = ready > 0 ? accept4(FHandle, nullptr, nullptr, SOCK_CLOEXEC) : -1;
    if (handle < 0) {
        // A time-out of poll does not set errno, so that case needs its own value; otherwise errno
        // comes from poll or accept4.
        int failure = ready == 0 ? ETIMEDOUT : errno;
        FError = {WinSockErrorNumber(failure), ErrnoText(failure)};
        return nullptr;
    }
    return std::unique_ptr<TTcpClient>(new TTcpClient(handle));
}

// Asks the system instead of remembering the port given to Listen, which may have been 0. The
// answer is in network byte order, hence ntohs.
std::uint16_t TTcpListener::Port() const
{
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (FHandle < 0 || getsockname(FHandle, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        return 0;
    }
    if (address.ss_family == AF_INET6) {
        return ntohs(reinterpret_cast<sockaddr_in6&>(address).sin6_port);
    }
    return ntohs(reinterpret_cast<sockaddr_in&>(address).sin_port);
}

void TTcpListener::Close()
{
    if (FHandle >= 0) {
        close(FHandle);
        FHandle = -1;
    }
}

} // namespace ombrel
