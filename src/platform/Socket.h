#pragma once
// TCP client and listener: blocking connects, reads with time-outs, and writes that either wait or take only
// what the link accepts at once. Errors carry the Windows Sockets numbers the rest of the system
// interprets (connection-error dialog, DisconnectCode) and the system's own description.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace ombrel {

// Windows Sockets error numbers that errno and getaddrinfo failures are mapped to.
constexpr int wsaConnectionAborted = 10053; // also a broken pipe
constexpr int wsaConnectionReset = 10054;   // also a connection the peer closed
constexpr int wsaNoBufferSpace = 10055;     // also a send queue past its bound
constexpr int wsaTimedOut = 10060;
constexpr int wsaConnectionRefused = 10061;
constexpr int wsaNetworkUnreachable = 10051;
constexpr int wsaHostUnreachable = 10065;
constexpr int wsaHostNotFound = 11001;

struct TSocketError {
    int Code = 0;     // 0 while nothing failed
    std::string Text; // the system's description (UTF-8)
};

// The Windows Sockets number for an errno value; unmapped values become 10000 + errno.
int WinSockErrorNumber(int errnoValue);

// A server certificate the link refused, as the user is shown it before deciding to trust it.
struct TCertificateInfo {
    std::string Subject;
    std::string Issuer;
    std::string NotBefore; // "YYYY-MM-DD HH:MM:SS UTC"
    std::string NotAfter;
    std::string Fingerprint; // SHA-256 of the DER form, upper-case hex pairs joined by ':'
    std::string Problem;     // why the check failed
};

// rrWoken: the wait ended early because the link can take bytes again or Wake() was called.
enum class TReadResult { rrLine, rrTimeout, rrError, rrWoken };

// What a write that never waits achieved.
struct TWriteResult {
    std::size_t Written = 0; // bytes the link took; fewer than offered when it is full for now
    TSocketError Error;      // Code above 0 once the link has failed
};

// What the IRC engine needs of a connection, so that another transport (an encrypted one, a test double)
// can take the place of plain TCP. Connect, ReadLine and LastError belong to the reading thread; WriteSome
// may run on another thread at the same time, but never together with Close (the caller keeps them
// apart); Wake may be called from any thread while the transport exists.
class ILineTransport {
public:
    virtual ~ILineTransport() = default;

    virtual bool Connect(const std::string& host, std::uint16_t port) = 0;
    // Reads one line ending in CR LF (the terminator removed), waiting at most TimeoutMs for it. A line
    // longer than MaxLineLength bytes is cut there and the rest of it, up to its CR LF, is dropped. The
    // wait ends early with rrWoken when Wake() is called or, with WantWrite, when the link can take bytes.
    virtual TReadResult ReadLine(std::string& line, int timeoutMs, bool wantWrite) = 0;
    // Writes what the link takes at once, without waiting.
    virtual TWriteResult WriteSome(std::string_view bytes) = 0;
    // Ends the reading thread's current wait, or its next one when it is not waiting.
    virtual void Wake() = 0;
    // The local address as dotted IPv4 text ("0.0.0.0" when unknown or not IPv4).
    virtual std::string LocalAddress() const = 0;
    virtual void Close() = 0;
    // The error of the last failed Connect or ReadLine (a time-out is 10060).
    virtual TSocketError LastError() const = 0;
    // After a Connect that failed because the server's certificate did not pass the checks: that certificate.
    virtual std::optional<TCertificateInfo> RejectedCertificate() const { return std::nullopt; }

    static constexpr std::size_t MaxLineLength = 64 * 1024;
};

class TTcpClient : public ILineTransport {
public:
    TTcpClient();
    ~TTcpClient() override;
    TTcpClient(const TTcpClient&) = delete;
    TTcpClient& operator=(const TTcpClient&) = delete;

    // Connects by host name or address text, trying IPv4 and IPv6 addresses in the resolver's order.
    bool Connect(const std::string& host, std::uint16_t port) override;
    TReadResult ReadLine(std::string& line, int timeoutMs, bool wantWrite) override;
    TReadResult ReadLine(std::string& line, int timeoutMs) { return ReadLine(line, timeoutMs, false); }
    // Reads up to Size bytes (buffered bytes first); returns the count, 0 on time-out or error.
    std::size_t ReadBytes(char* buffer, std::size_t size, int timeoutMs);
    // Writes all bytes, waiting as long as the link needs; false when it failed.
    bool Write(std::string_view bytes);
    TWriteResult WriteSome(std::string_view bytes) override;
    void Wake() override;
    std::string LocalAddress() const override;
    void Close() override;
    TSocketError LastError() const override { return FError; }

protected:
    enum class TWaitResult { wrReadable, wrWoken, wrTimeout, wrError };
    // Waits for readable data, the wake-up or (with WantWrite) room to write; errno tells an error. While
    // FReceiveWantsWrite is set, room to write counts as readable: the byte layer needs it to go on reading.
    TWaitResult Wait(int timeoutMs, bool wantWrite);
    // The byte layer under the line reader: appends what the link has to the buffer (possibly nothing yet);
    // false on error (LastError says which). An encrypted link replaces it.
    virtual bool Receive();
    // Bytes the byte layer holds that the socket no longer shows as readable; Wait does not block then.
    virtual bool HoldsReceivedBytes() { return false; }
    void AppendReceived(const char* data, std::size_t size);
    int Handle() const { return FHandle; }
    void SetError(int code, std::string text);
    void SetErrnoError(int errnoValue);

    bool FReceiveWantsWrite = false;

private:
    friend class TTcpListener;
    explicit TTcpClient(int handle);

    // Waits for readable data and appends it to FBuffer; false on time-out or error (FError says which).
    bool FillBuffer(int timeoutMs);
    bool TakeBufferedLine(std::string& line);
    // The received bytes not yet taken, and taking Count of them off their front.
    std::string_view Unread() const { return std::string_view(FBuffer).substr(FTaken); }
    void Take(std::size_t count);

    int FHandle = -1;
    int FWakeHandle = -1; // an eventfd for Wake; it lives as long as the object, so Wake never races Close
    int FWakeErrno = 0;   // why it could not be made; Connect reports it
    // Lines are taken from the front by moving FTaken on; the taken bytes are dropped only when more
    // arrive, so that a chunk of many lines is not shifted once per line.
    std::string FBuffer;
    std::size_t FTaken = 0;
    std::size_t FScanned = 0; // bytes of Unread() already searched for CR LF
    bool FDiscarding = false; // inside the dropped tail of an over-long line
    TSocketError FError;
};

class TTcpListener {
public:
    TTcpListener() = default;
    ~TTcpListener();
    TTcpListener(const TTcpListener&) = delete;
    TTcpListener& operator=(const TTcpListener&) = delete;

    // Binds to Address (numeric IPv4 or IPv6 text; empty = every IPv4 interface) and Port (0 = any free
    // port) and listens.
    bool Listen(const std::string& address, std::uint16_t port, int backlog = 8);
    // The next connection, or null on time-out (error 10060) or failure.
    std::unique_ptr<TTcpClient> Accept(int timeoutMs);
    std::uint16_t Port() const;
    void Close();
    TSocketError LastError() const { return FError; }

private:
    int FHandle = -1;
    TSocketError FError;
};

} // namespace ombrel
