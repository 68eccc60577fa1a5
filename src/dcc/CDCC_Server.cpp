// The listener and the send threads.
#include "dcc/CDCC.h"
#include "dcc/DCCSocket.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ombrel {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int PollStepMs = 250; // how often a waiting thread looks at its stop request

std::string NoPeerText(int waitMs)
{
    // Whole seconds: a wait of 300000 ms is shown as 300.
    return std::string(DCCNoPeerText) + "（" + std::to_string(waitMs / 1000) + "秒）";
}

} // namespace

// --- TDCCServer -------------------------------------------------------------------------------------

TDCCServer::~TDCCServer()
{
    // The listeners must be gone before the send threads are destroyed, since they hold plain
    // pointers to them and may still start or fail one.
    FStopping = true;
    if (FListener.joinable()) {
        FListener.join();
    }
    for (std::thread& listener : FEndedListeners) {
        listener.join();
    }
    // Swapped out so that the lock is not held while each destructor waits for its thread.
    std::vector<std::unique_ptr<TDCCServerThread>> threads;
    {
        std::lock_guard<std::mutex> lock(FLock);
        threads.swap(FThreads);
    }
    threads.clear(); // each one stops and is waited for
}

TDCCServerThread* TDCCServer::AddSendThread()
{
    // This frees sends that have ended, so a pointer returned by an earlier call must not be used
    // here after its thread has ended.
    ReapEnded();
    auto thread = std::make_unique<TDCCServerThread>(*this, FMainThread);
    TDCCServerThread* result = thread.get();
    std::lock_guard<std::mutex> lock(FLock);
    FThreads.push_back(std::move(thread));
    return result;
}

void TDCCServer::Start(std::uint16_t port)
{
    {
        std::lock_guard<std::mutex> lock(FLock);
        for (auto& thread : FThreads) {
            if (thread->FSuspended) {
                thread->FSuspended = false;
                // The waiting time counts from Start, not from AddSendThread.
                thread->FWaitUntil = Clock::now() + std::chrono::milliseconds(WaitTimeoutMs);
            }
        }
    }
    // The sends were released under the lock, and the listener clears FListening under that same
    // lock after finding none waiting. Either it sees the new sends and goes on, or the flag is
    // already false here and a new listener is made.
    if (FListening) {
        return; // only the listener clears it, and only while no send waits
    }
    TSocketError error;
    int handle = dccsocket::Listen(port, error);
    if (handle < 0) {
        FailAllWaiting(error); // nobody can reach them: the port is not ours
        return;
    }
    // Read back from the socket, as a requested port of 0 lets the system choose.
    FPort = dccsocket::LocalPort(handle);
    FListening = true;
    if (FListener.joinable()) {
        // Assigning over a joinable std::thread would end the program, and joining it here could
        // block the main thread while the old listener waits for that very thread.
        FEndedListeners.push_back(std::move(FListener)); // may still be reporting to the main thread
    }
    FListener = std::thread([this, handle] { Listen(handle); });
}

void TDCCServer::FailAllWaiting(const TSocketError& error)
{
    std::vector<TDCCServerThread*> failed;
    {
        std::lock_guard<std::mutex> lock(FLock);
        for (auto& thread : FThreads) {
            if (thread->Waiting()) {
                // Claimed under the lock but reported outside it, because an event handler may
                // call AddSendThread or Start, which take the lock. The pointers stay valid
                // meanwhile, as FailWaiting marks a thread ended only after its report.
                thread->FClaimed = true;
                failed.push_back(thread.get());
            }
        }
    }
    for (TDCCServerThread* thread : failed) {
        thread->FailWaiting(error.Code, error.Text);
    }
}

void TDCCServer::ReapEnded()
{
    std::lock_guard<std::mutex> lock(FLock);
    // Erasing runs the destructor, which joins; an ended thread has nothing left to do, so the
    // wait is short.
    std::erase_if(FThreads, [](const std::unique_ptr<TDCCServerThread>& thread) { return thread->Ended(); });
}

// Runs on the listener thread. Each pass drops stopped and expired sends, reports the expired
// ones, then waits briefly for a connection and hands it to a matching send. The outer loop
// repeats when Start released a send between the last prune and the locked check below, so that no
// offer is left without a listener.
void TDCCServer::Listen(int handle)
{
    for (;;) {
        std::vector<TDCCServerThread*> expired;
        while (!FStopping && PruneWaiting(expired)) {
            ReportNoPeer(expired);
            std::string peer;
            int client = dccsocket::Accept(handle, PollStepMs, peer);
            if (client >= 0) {
                Assign(client, peer);
            }
        }
        bool ending = false;
        {
            std::lock_guard<std::mutex> lock(FLock);
            // Checked and acted on under one lock, so Start cannot slip a send in between the test
            // and the clearing of FListening.
            ending = FStopping ||
                     std::none_of(FThreads.begin(), FThreads.end(), [](auto& thread) { return thread->Waiting(); });
            if (ending) {
                dccsocket::Close(handle); // the port is free before the next send may want it
                FListening = false;
            }
        }
        ReportNoPeer(expired); // once the port is free, so that the record's word holds
        if (ending) {
            return;
        }
    }
}

bool TDCCServer::PruneWaiting(std::vector<TDCCServerThread*>& expired)
{
    bool waiting = false;
    std::lock_guard<std::mutex> lock(FLock);
    const auto now = Clock::now();
    for (auto& thread : FThreads) {
        if (thread->FClaimed || thread->FSuspended) {
            continue;
        }
        if (thread->Terminated()) {
            thread->FClaimed = true;
            // A send that is still waiting has no thread of its own to mark its end, so without
            // this ReapEnded would not free it.
            thread->MarkEnded();
        } else if (now >= thread->FWaitUntil) {
            // Once claimed, it can no longer be given a connection or be failed a second time.
            thread->FClaimed = true;
            expired.push_back(thread.get());
        } else {
            waiting = true;
        }
    }
    return waiting;
}

void TDCCServer::ReportNoPeer(std::vector<TDCCServerThread*>& expired)
{
    for (TDCCServerThread* thread : expired) {
        thread->FailWaiting(wsaTimedOut, NoPeerText(WaitTimeoutMs));
    }
    // The threads are marked ended by now and may be deleted at any moment, so the pointers must
    // not be kept for the next pass.
    expired.clear();
}

void TDCCServer::Assign(int socket, const std::string& peer)
{
    TDCCServerThread* taker = nullptr;
    {
        std::lock_guard<std::mutex> lock(FLock);
        // Sends are tried in the order they were added: of two offers to one peer, the first added
        // gets the first connection. A connection that matches no waiting send is closed.
        for (auto& thread : FThreads) {
            if (thread->Waiting() && (thread->ExpectedPeer.empty() || thread->ExpectedPeer == peer)) {
                thread->FClaimed = true;
                taker = thread.get();
                break;
            }
        }
    }
    if (taker == nullptr) {
        dccsocket::Close(socket);
        return;
    }
    taker->Serve(socket);
}

// --- TDCCServerThread -------------------------------------------------------------------------------

TDCCServerThread::~TDCCServerThread()
{
    // The thread must have stopped before the socket it reads and writes is closed.
    Join();
    dccsocket::Close(FSocket);
}

void TDCCServerThread::FailWaiting(int code, std::string text)
{
    SetError(code, std::move(text));
    Report([this] {
        if (FServer.OnSendError) {
            FServer.OnSendError(this);
        }
    });
    // Called from the listener or from Start, with no thread launched, so the end is marked by
    // hand. It must come last, because ReapEnded may delete this object from then on.
    MarkEnded();
}

void TDCCServerThread::Serve(int socket)
{
    // Set before the launch, as Run uses the socket from its first steps.
    FSocket = socket;
    Launch([this] { Run(); });
}

// Reads until the socket has nothing more, which gives stGoOn, or until the transfer is decided.
// Acknowledgements are a byte stream, so one may arrive split over two calls; its first bytes stay
// in FAck until the rest comes.
TDCCServerThread::TStep TDCCServerThread::ReadAcks(std::int64_t sent, std::int64_t size)
{
    for (;;) {
        // Many acknowledgements per call: the peer sends one per read, and only the newest one counts.
        char acks[4096];
        // Puts the zero to three bytes left from the last read in front, so that the groups of
        // four line up again.
        std::copy(FAck, FAck + FAckFill, acks);
        ssize_t got = recv(FSocket, acks + FAckFill, sizeof acks - FAckFill, 0);
        if (got == 0) {
            // Some peers never acknowledge and close after the last byte; a peer whose acknowledgements
            // stop short of the size closed early.
            if (sent == size && (!FAnyAck || FAcknowledged >= size)) {
                return TStep::stDone;
            }
            SetError(wsaConnectionReset, DCCClosedEarlyText);
            return TStep::stFailed;
        }
        if (got < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                return TStep::stGoOn;
            }
            if (errno == EINTR) {
                continue;
            }
            SetErrnoError(errno);
            return TStep::stFailed;
        }
        // With 3 bytes kept and 10 read, 13 are held: 12 make whole acknowledgements, the last one
        // starting at offset 8, and 1 is kept for the next read.
        const std::size_t held = FAckFill + static_cast<std::size_t>(got);
        const std::size_t whole = held / sizeof FAck * sizeof FAck;
        FAckFill = held - whole;
        std::copy(acks + whole, acks + held, FAck);
        if (whole > 0) {
            FAnyAck = true;
            const auto* last = reinterpret_cast<const unsigned char*>(acks + whole - sizeof FAck);
            const std::uint32_t ack = (std::uint32_t{last[0]} << 24) | (std::uint32_t{last[1]} << 16) |
                                      (std::uint32_t{last[2]} << 8) | std::uint32_t{last[3]};
            // The four bytes carry only the count modulo 2^32; sent supplies the upper part.
            FAcknowledged = DCCAckedCount(ack, sent);
            if (sent == size && FAcknowledged >= size) {
                return TStep::stDone;
            }
        }
    }
}

// One loop does both directions: wait for the socket, take in acknowledgements, send at most one
// piece, then check the time limit and the progress interval. An empty file sends nothing and is
// done when the peer closes or acknowledges.
void TDCCServerThread::Run()
{
    int file = open(FileName.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info {};
    if (file < 0 || fstat(file, &info) != 0) {
        SetErrnoError(errno); // the file vanished or cannot be read: the peer is not kept waiting
        if (file >= 0) {
            close(file);
        }
        dccsocket::Close(FSocket);
        Finish(false);
        return;
    }
    // Fixed for the whole transfer: bytes added to the file later are not sent.
    const std::int64_t size = info.st_size;
    std::vector<char> buffer(std::max<std::size_t>(FServer.SendChunk, 1));
    std::size_t held = 0;
    std::size_t written = 0;
    std::int64_t sent = 0;
    auto lastActivity = Clock::now();
    TStep step = TStep::stGoOn;
    while (step == TStep::stGoOn && !Terminated()) {
        // Writability is asked for only while bytes remain; otherwise an idle socket would be
        // ready at once and the loop would spin until the last acknowledgement.
        const short events = static_cast<short>(POLLIN | (sent < size ? POLLOUT : 0));
        int ready = dccsocket::Wait(FSocket, events, PollStepMs);
        if (ready < 0) {
            SetErrnoError(errno);
            step = TStep::stFailed;
            break;
        }
        // Hang-ups and errors go through ReadAcks too, because its recv tells a normal close from
        // a failure.
        if ((ready & (POLLIN | POLLHUP | POLLERR)) != 0) {
            const std::int64_t before = FAcknowledged;
            step = ReadAcks(sent, size);
            // Only a changed count is activity; repeating the same acknowledgement does not extend
            // the time limit.
            if (FAcknowledged != before) {
                lastActivity = Clock::now();
            }
        }
        if (step == TStep::stGoOn && (ready & POLLOUT) != 0 && sent < size) {
            // The file is read again only when the buffer is used up, so sent is then also the
            // file offset to read from. For 100000 bytes and a chunk of 65536, the second read
            // asks for 34464.
            if (written == held) {
                const auto want = static_cast<std::size_t>(
                    std::min<std::int64_t>(static_cast<std::int64_t>(buffer.size()), size - sent));
                ssize_t got = pread(file, buffer.data(), want, sent);
                if (got <= 0) {
                    // A read of 0 bytes sets no errno, so a code is supplied.
                    SetErrnoError(got == 0 ? EIO : errno); // the file shrank or cannot be read
                    step = TStep::stFailed;
                    break;
                }
                held = static_cast<std::size_t>(got);
                written = 0;
            }
            // Without MSG_NOSIGNAL a closed connection would raise SIGPIPE, which ends the process
            // by default; with it, send fails with EPIPE. A short write leaves the rest in the
            // buffer for the next pass.
            ssize_t put = send(FSocket, buffer.data() + written, held - written, MSG_NOSIGNAL);
            if (put < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
                SetErrnoError(errno);
                step = TStep::stFailed;
                break;
            }
            if (put > 0) {
                written += static_cast<std::size_t>(put);
                sent += put;
                lastActivity = Clock::now();
            }
        }
        // Applies after the last byte as well: a peer that neither acknowledges nor closes ends
        // the send with a time-out.
        if (step == TStep::stGoOn && Clock::now() - lastActivity > std::chrono::milliseconds(FServer.SendTimeoutMs)) {
            SetErrnoError(ETIMEDOUT);
            step = TStep::stFailed;
        }
        if (step == TStep::stGoOn && ProgressDue()) {
            const std::int64_t acknowledged = FAcknowledged;
            Report([this, acknowledged] {
                if (FServer.OnSendProgress) {
                    FServer.OnSendProgress(this, acknowledged);
                }
            });
        }
    }
    close(file);
    // Closed before the result is reported, so the peer does not wait for the main thread to see
    // the end of the connection.
    dccsocket::Close(FSocket);
    if (step == TStep::stDone) {
        // A peer that closed without acknowledging anything leaves the count at 0, although the
        // whole file went out.
        FAcknowledged = size;
    }
    // Still stGoOn here means the loop ended on a stop request, which is not reported.
    if (step != TStep::stGoOn) {
        Finish(step == TStep::stDone);
    }
}

void TDCCServerThread::Finish(bool succeeded)
{
    Report([this, succeeded] {
        const TDCCServer::TSendEvent& event = succeeded ? FServer.OnSendFinished : FServer.OnSendError;
        if (event) {
            event(this);
        }
    });
}

} // namespace ombrel
