#pragma once
// DCC file exchange: the transfer records (TOmbrelIRCDCCData), the listener that serves every offer of
// this side (TDCCServer), one send thread per accepted connection (TDCCServerThread) and one receive
// thread per accepted offer (TDCCReciever). Every event reaches the main thread through IMainThread and
// is skipped once the user has stopped the thread.
#include "platform/MainThread.h"
#include "platform/Socket.h"
#include "records/CSongList.h"
#include "text/Strings.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace ombrel {

class TDCCWorker;

inline constexpr char16_t DCCSuccessText[] = u"ファイルは正常に転送されました。";
inline constexpr std::uint16_t DCCDefaultPort = 12321;
inline constexpr std::size_t DCCReadSize = 4096;

// The results that are not a socket error of the system's own.
inline constexpr int DCCErrorTooMuch = 10040; // the peer sent more than it offered
inline constexpr char DCCTooMuchText[] = "相手が申し出たサイズを超えてデータを送ってきました。";
inline constexpr char DCCClosedEarlyText[] = "相手が転送の途中で接続を閉じました。";
inline constexpr char DCCNoPeerText[] = "相手が接続してこなかったため、待ち受けをやめました。";

class TOmbrelIRCDCCData : public TSongData {
public:
    bool IsSend = false;
    WideString ServerName;
    WideString DestName;
    WideString FileName;
    WideString DestFile;
    std::int64_t Position = -1;
    std::int32_t ErrorCode = 0;
    WideString ErrorDesc;
    std::int64_t FileSize = 0;
    WideString DestHost;
    std::uint16_t DestPort = 0;
    bool Visible = false;
    bool Finished = false;
    TDCCWorker* Thread = nullptr; // not owned

    bool Started() const { return Position >= 0; }

    const char* ClassName() const override { return "TOmbrelIRCDCCData"; }
    // Copies everything but Visible, Finished and Thread.
    void AssignTo(TSongData* dest) const override;
    void LoadFromStream(std::istream& stream) override;
    void SaveToStream(std::ostream& stream) const override;
};

class TOmbrelIRCDCCDataList : public TSongDataArray {
public:
    TOmbrelIRCDCCData* Items(int index) const { return static_cast<TOmbrelIRCDCCData*>(TSongDataArray::Items(index)); }
    TOmbrelIRCDCCData* Add() { return static_cast<TOmbrelIRCDCCData*>(TSongDataArray::Add()); }
    const char* ClassName() const override { return "TOmbrelIRCDCCDataList"; }

protected:
    void AssignPropertiesTo(TSongDataArray*) const override {}
    TSongData* CreateItem(int index) override { return StoreNewItem<TOmbrelIRCDCCData>(index); }
};

// --- names and acknowledgements ---------------------------------------------------------------------

// The save name for a name that came from the network: no folder part (either delimiter), no drive, no
// leading dots, no control characters, at most 255 UTF-8 bytes (the extension kept); "received_file"
// when nothing is left. The result always names a file inside the download folder.
WideString DCCSafeFileName(std::u16string_view offered);

// The acknowledgement for a received length: its low 32 bits, most significant byte first.
std::string DCCAckBytes(std::int64_t length);
// The 64-bit count an acknowledgement stands for, given how much was sent (the ack is the count mod 2^32).
std::int64_t DCCAckedCount(std::uint32_t ack, std::int64_t sent);

// --- threads ----------------------------------------------------------------------------------------

// What the three threads share: the stop request, the record index, the result and the thread itself.
class TDCCWorker {
public:
    explicit TDCCWorker(std::shared_ptr<IMainThread> mainThread) : FMainThread(std::move(mainThread)) {}
    virtual ~TDCCWorker();
    TDCCWorker(const TDCCWorker&) = delete;
    TDCCWorker& operator=(const TDCCWorker&) = delete;

    // The stop request; the thread ends at its next check and reports nothing more.
    void Terminate() { FTerminated = true; }
    bool Terminated() const { return FTerminated; }
    // The thread has run to its end (or never will run).
    bool Ended() const { return FEnded; }

    int Index = -1;              // of the transfer record
    int ProgressIntervalMs = 16; // progress reports come at most this often (one display frame)
    int ErrorCode() const { return FError.Code; }
    WideString ErrorDesc() const { return Utf8ToWide(FError.Text); }

protected:
    void Launch(std::function<void()> body);
    // Stops the thread and waits for its end; every derived destructor calls it first.
    void Join();
    void MarkEnded() { FEnded = true; }
    // Hands Event to the main thread and waits for it; skipped once a stop was requested.
    void Report(const std::function<void()>& event);
    // True when a progress report is due: at most once per ProgressIntervalMs.
    bool ProgressDue();
    void SetError(int code, std::string text) { FError = {code, std::move(text)}; }
    void SetErrnoError(int errnoValue);
    const TSocketError& Error() const { return FError; }
    const std::atomic<bool>& StopRequest() const { return FTerminated; }

private:
    std::shared_ptr<IMainThread> FMainThread;
    std::atomic<bool> FTerminated{false};
    std::atomic<bool> FEnded{false};
    TSocketError FError;
    std::chrono::steady_clock::time_point FLastProgress{};
    std::thread FThread;
};

class TDCCServer;

// Sends one file to the one peer whose connection the listener assigned to it.
class TDCCServerThread : public TDCCWorker {
public:
    TDCCServerThread(TDCCServer& server, std::shared_ptr<IMainThread> mainThread)
        : TDCCWorker(std::move(mainThread)), FServer(server)
    {
    }
    ~TDCCServerThread() override;

    std::string FileName;     // full path of the file to send (UTF-8)
    std::string ExpectedPeer; // the peer's address text; empty: any peer
    std::int64_t Acknowledged() const { return FAcknowledged; }

private:
    friend class TDCCServer;
    bool Waiting() const { return !FSuspended && !FClaimed && !Terminated(); }
    // Takes the accepted connection and starts sending.
    void Serve(int socket);
    // The listener gave up waiting (time-out, port not usable): the record gets Error.
    void FailWaiting(int code, std::string text);
    void Run();
    enum class TStep { stGoOn, stDone, stFailed };
    TStep ReadAcks(std::int64_t sent, std::int64_t size);
    void Finish(bool succeeded);

    TDCCServer& FServer;
    int FSocket = -1;
    bool FSuspended = true; // made but not yet offered (Start): no connection goes to it; under the lock
    bool FClaimed = false;  // served or given up; under the server's lock
    std::atomic<std::int64_t> FAcknowledged{0};
    std::chrono::steady_clock::time_point FWaitUntil;
    char FAck[4] = {};
    std::size_t FAckFill = 0;
    bool FAnyAck = false;
};

// The listening socket for all our offers: it serves each connection once, to the first send thread that
// waits for one, and stops listening (freeing the port) when no send waits any more.
class TDCCServer {
public:
    using TSendEvent = std::function<void(TDCCServerThread*)>;
    using TProgressEvent = std::function<void(TDCCServerThread*, std::int64_t)>;

    explicit TDCCServer(std::shared_ptr<IMainThread> mainThread) : FMainThread(std::move(mainThread)) {}
    ~TDCCServer();
    TDCCServer(const TDCCServer&) = delete;
    TDCCServer& operator=(const TDCCServer&) = delete;

    // A new send thread, owned by this server, suspended until Start: its fields can be set meanwhile.
    TDCCServerThread* AddSendThread();
    // Lets the suspended send threads wait for their peers, and listens on Port (0: any free port) when not
    // listening already: a listening server keeps its port.
    // When the port cannot be had, every waiting send ends with the system's error. Main thread only.
    void Start(std::uint16_t port);
    // Listening for at least one waiting send.
    bool Listening() const { return FListening; }
    std::uint16_t Port() const { return FPort; }

    TProgressEvent OnSendProgress;
    TSendEvent OnSendFinished;
    TSendEvent OnSendError;
    int WaitTimeoutMs = 5 * 60 * 1000; // how long an offer waits for its peer
    int SendTimeoutMs = 5000;          // how long a running send waits for the peer to read or acknowledge
    std::size_t SendChunk = 64 * 1024;

private:
    friend class TDCCServerThread;
    void Listen(int handle);
    void FailAllWaiting(const TSocketError& error);
    // Drops the waiting sends that were stopped or whose time ran out (those go to Expired); true when any
    // send still waits.
    bool PruneWaiting(std::vector<TDCCServerThread*>& expired);
    void ReportNoPeer(std::vector<TDCCServerThread*>& expired);
    void Assign(int socket, const std::string& peer);
    void ReapEnded();

    std::shared_ptr<IMainThread> FMainThread;
    std::mutex FLock; // guards FThreads
    std::vector<std::unique_ptr<TDCCServerThread>> FThreads;
    std::atomic<bool> FListening{false};
    std::atomic<bool> FStopping{false};
    std::atomic<std::uint16_t> FPort{0};
    std::thread FListener;
    std::vector<std::thread> FEndedListeners;
};

// Receives one offered file into TargetFile, taking no more than the offered size.
class TDCCReciever : public TDCCWorker {
public:
    using TEvent = std::function<void(TDCCReciever*)>;
    using TProgressEvent = std::function<void(TDCCReciever*, std::int64_t)>;

    explicit TDCCReciever(std::shared_ptr<IMainThread> mainThread) : TDCCWorker(std::move(mainThread)) {}
    ~TDCCReciever() override;

    std::string TargetFile; // UTF-8 path
    std::int64_t FileSize = 0;
    std::string PeerHost; // IPv4 or IPv6 address text
    std::uint16_t PeerPort = 0;
    int ConnectTimeoutMs = 30000;
    int CloseWaitMs = 2000; // after the last byte: how long to watch for bytes beyond the offer
    std::size_t ReadSize = DCCReadSize;

    TProgressEvent OnRecvProgress;
    TEvent OnRecvFinished;
    TEvent OnRecvError;

    // Connects, creates the target file and receives, all in the receiver's own thread.
    void Start();

private:
    void Run();
    bool Connect();
    bool OpenTarget();
    bool ReceiveAll();
    // Writes the bytes held back; reads are gathered into blocks so that a 4096-byte read costs no write.
    bool WritePending();
    bool SendAck(std::int64_t length);
    bool ExpectClose();
    // A reset before the last byte is the peer closing early, said as such.
    void SetReadError(int errnoValue);
    void Fail();

    int FSocket = -1;
    int FFile = -1;
    std::int64_t FReceived = 0; // acknowledged: written or held
    static constexpr std::size_t WriteBlock = 256 * 1024;
    std::vector<char> FPending;
    std::size_t FHeld = 0;
};

} // namespace ombrel
