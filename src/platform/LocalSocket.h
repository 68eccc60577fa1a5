#pragma once
// Unix-domain stream sockets: a listener whose connections an event loop serves without blocking, and the
// blocking client calls of the other side. Every wait is bounded by a time-out.
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace ombrel {

enum class TLocalRead {
    lrData,    // bytes were appended
    lrTimeout, // nothing arrived within the wait (or, without a wait, nothing was there)
    lrEnded,   // the peer closed the connection, or it failed
};

// One connected socket; the handle is closed when the object goes.
class TLocalStream {
public:
    // Connects to the socket at Path, waiting at most TimeoutMs while the listener's queue is full. Null
    // when nobody listens there or the queue stayed full.
    static std::unique_ptr<TLocalStream> Connect(const std::string& path, int timeoutMs);

    ~TLocalStream();
    TLocalStream(const TLocalStream&) = delete;
    TLocalStream& operator=(const TLocalStream&) = delete;

    int Handle() const { return FHandle; }
    // True when the process at the other end runs as this user.
    bool PeerIsSameUser() const;
    // Appends at most MaxBytes (more than 0), waiting at most TimeoutMs for the first of them (0: not at
    // all).
    TLocalRead Read(std::string& into, std::size_t maxBytes, int timeoutMs);
    // Writes as much of Bytes as the socket takes within TimeoutMs (0: what it takes at once); the count
    // written, or -1 when the connection failed.
    std::ptrdiff_t Write(std::string_view bytes, int timeoutMs);

private:
    explicit TLocalStream(int handle) : FHandle(handle) {}
    friend class TLocalListener;

    int FHandle;
};

// A listening socket that never blocks: Accept takes what is pending.
class TLocalListener {
public:
    TLocalListener() = default;
    ~TLocalListener();
    TLocalListener(const TLocalListener&) = delete;
    TLocalListener& operator=(const TLocalListener&) = delete;

    // Listens at Path with a socket file only this user may use. The caller makes sure no other listener
    // owns Path: whatever file is there is removed first, as one left by a process that crashed.
    bool Listen(const std::string& path, int backlog = 16);
    // The handle to watch for pending connections; -1 while not listening.
    int Handle() const { return FHandle; }
    // The next pending connection without waiting; null when none is pending.
    std::unique_ptr<TLocalStream> Accept();
    // Stops listening and removes the socket file.
    void Close();
    // The system's description of the last failure of Listen.
    const std::string& ErrorText() const { return FErrorText; }

private:
    int FHandle = -1;
    std::string FPath;
    std::string FErrorText;
};

} // namespace ombrel
