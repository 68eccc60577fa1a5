/*
 * Connects, accepts, reads and writes over Unix-domain sockets with each wait limited in time. A
 * listener binds a socket file and hands out accepted connections as streams, the same type a
 * client gets from connecting; each stream owns its handle. Reading and writing try the
 * non-blocking call first and poll only when it would block, against a deadline fixed at entry, so
 * repeated waits do not add up beyond the time allowed.
 */
#include "platform/LocalSocket.h"

#include "platform/PosixCalls.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace ombrel {

namespace {

using posix::Clock;
using posix::DeadlineIn;
using posix::ErrnoText;
using posix::RemainingMs;

// Waits for Events on the handle; false on time-out or failure. A signal counts as ready, so that the
// caller tries again and recomputes what is left of its time.
bool WaitFor(int handle, short events, int timeoutMs)
{
    pollfd entry{handle, events, 0};
    const int result = poll(&entry, 1, timeoutMs);
    return result > 0 || (result < 0 && errno == EINTR);
}

bool WouldBlock(int errnoValue)
{
    return errnoValue == EAGAIN || errnoValue == EWOULDBLOCK;
}

// False when Path does not fit a socket address (or holds a NUL, which would cut it short).
bool FillAddress(const std::string& path, sockaddr_un& address)
{
    // A path as long as sun_path is refused too, which leaves room for the closing NUL. That NUL
    // is not copied: it comes from the caller having zeroed the address.
    if (path.empty() || path.size() >= sizeof address.sun_path || path.find('\0') != std::string::npos)
        return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.data(), path.size());
    return true;
}

} // namespace

// --- TLocalStream --------------------------------------------------------------------------------

std::unique_ptr<TLocalStream> TLocalStream::Connect(const std::string& path, int timeoutMs)
{
    sockaddr_un address{};
    if (!FillAddress(path, address))
        return nullptr;
    const int handle = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (handle < 0)
        return nullptr;
    // The stream takes the handle at once, so a failed connect closes it when the pointer goes.
    std::unique_ptr<TLocalStream> stream(new TLocalStream(handle));
    // A blocking connect waits while the listener's queue is full; the send time-out bounds that wait
    // (zero would mean no bound at all).
    const int waitMs = std::max(timeoutMs, 1);
    // The time is split into seconds and microseconds: 1500 ms becomes 1 s and 500000 µs.
    const timeval limit{waitMs / 1000, (waitMs % 1000) * 1000};
    setsockopt(handle, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    int result;
    do {
        result = connect(handle, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    } while (result != 0 && errno == EINTR);
    return result == 0 ? std::move(stream) : nullptr;
}

TLocalStream::~TLocalStream()
{
    close(FHandle);
}

// Compares the peer's user id, which the kernel recorded when the connection was made, with this
// process's effective one. If the kernel cannot tell, the answer is false.
bool TLocalStream::PeerIsSameUser() const
{
    ucred peer{};
    socklen_t length = sizeof peer;
    if (getsockopt(FHandle, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0)
        return false;
    return length == sizeof peer && peer.uid == geteuid();
}

TLocalRead TLocalStream::Read(std::string& into, std::size_t maxBytes, int timeoutMs)
{
    const Clock::time_point deadline = DeadlineIn(timeoutMs);
    char chunk[16384];
    while (true) {
        // MSG_DONTWAIT keeps this call from blocking even on a client's socket, which is in
        // blocking mode; the waiting is left to poll. One call delivers at most 16384 bytes,
        // whatever larger limit is given.
        const ssize_t got = recv(FHandle, chunk, std::min(sizeof chunk, maxBytes), MSG_DONTWAIT);
        if (got > 0) {
            into.append(chunk, static_cast<std::size_t>(got));
            return TLocalRead::lrData;
        }
        // recv leaves errno untouched when it returns 0 for a closed connection, so a stale value
        // must not be consulted; 0 falls through to lrEnded.
        const int failure = got == 0 ? 0 : errno;
        if (failure == EINTR)
            continue;
        if (!WouldBlock(failure))
            return TLocalRead::lrEnded;
        // The remaining time is worked out anew on each pass, so signals and false wake-ups do not
        // extend the wait.
        const int left = RemainingMs(deadline);
        if (left == 0 || !WaitFor(FHandle, POLLIN, left))
            return TLocalRead::lrTimeout;
    }
}

std::ptrdiff_t TLocalStream::Write(std::string_view bytes, int timeoutMs)
{
    const Clock::time_point deadline = DeadlineIn(timeoutMs);
    std::size_t written = 0;
    while (written < bytes.size()) {
        // MSG_NOSIGNAL turns a write to a closed peer into an EPIPE error; without it SIGPIPE
        // would by default end the process.
        const ssize_t sent = send(FHandle, bytes.data() + written, bytes.size() - written, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (sent >= 0) {
            written += static_cast<std::size_t>(sent);
            continue;
        }
        if (errno == EINTR)
            continue;
        // A broken connection gives -1 even if earlier passes sent some bytes.
        if (!WouldBlock(errno))
            return -1;
        const int left = RemainingMs(deadline);
        // Running out of time is not a failure: the count so far is returned, possibly 0, and the
        // caller must go on from that offset.
        if (left == 0 || !WaitFor(FHandle, POLLOUT, left))
            break;
    }
    return static_cast<std::ptrdiff_t>(written);
}

// --- TLocalListener ------------------------------------------------------------------------------

TLocalListener::~TLocalListener()
{
    Close();
}

bool TLocalListener::Listen(const std::string& path, int backlog)
{
    Close();
    FErrorText.clear();
    sockaddr_un address{};
    if (!FillAddress(path, address)) {
        FErrorText = ErrnoText(ENAMETOOLONG);
        return false;
    }
    // bind refuses a path that already exists, so a leftover socket file has to go first.
    unlink(path.c_str());
    const int handle = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (handle < 0) {
        // errno is turned into text before any clean-up call, which could overwrite it.
        FErrorText = ErrnoText(errno);
        return false;
    }
    if (bind(handle, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        FErrorText = ErrnoText(errno);
        close(handle);
        return false;
    }
    // The permissions are narrowed before listen: until then connections are refused, so nobody
    // gets in while the file still has its default mode.
    if (chmod(path.c_str(), S_IRUSR | S_IWUSR) != 0 || listen(handle, backlog) != 0) {
        FErrorText = ErrnoText(errno);
        close(handle);
        unlink(path.c_str());
        return false;
    }
    // The members are set only after every step succeeded, so a failed Listen leaves the object
    // closed.
    FHandle = handle;
    FPath = path;
    return true;
}

std::unique_ptr<TLocalStream> TLocalListener::Accept()
{
    if (FHandle < 0)
        return nullptr;
    while (true) {
        // The listening socket is non-blocking, so an empty queue gives EAGAIN and hence null
        // below.
        const int handle = accept4(FHandle, nullptr, nullptr, SOCK_CLOEXEC);
        if (handle >= 0)
            return std::unique_ptr<TLocalStream>(new TLocalStream(handle));
        // A connection its client gave up on while it waited is skipped.
        if (errno != EINTR && errno != ECONNABORTED)
            return nullptr;
    }
}

void TLocalListener::Close()
{
    // Makes a second Close harmless, and keeps an object that never bound a path from unlinking
    // one.
    if (FHandle < 0)
        return;
    close(FHandle);
    FHandle = -1;
    unlink(FPath.c_str());
    FPath.clear();
}

} // namespace ombrel
