// The receive thread: connect, create the file, take the offered bytes with an acknowledgement each.
#include "dcc/CDCC.h"
#include "dcc/DCCSocket.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace ombrel {

namespace {

constexpr int PollStepMs = 250;
constexpr int AckWaitMs = 5000; // a sender that reads no acknowledgements for this long has failed

} // namespace

TDCCReciever::~TDCCReciever()
{
    Join();
    dccsocket::Close(FSocket);
    if (FFile >= 0) {
        close(FFile);
    }
}

void TDCCReciever::Start()
{
    Launch([this] { Run(); });
}

void TDCCReciever::Run()
{
    const bool received = Connect() && OpenTarget() && ReceiveAll();
    dccsocket::Close(FSocket);
    if (FFile >= 0) {
        close(FFile);
        FFile = -1;
    }
    if (received) {
        Report([this] {
            if (OnRecvFinished) {
                OnRecvFinished(this);
            }
        });
    } else {
        Fail();
    }
}

bool TDCCReciever::Connect()
{
    TSocketError error;
    FSocket = dccsocket::Connect(PeerHost, PeerPort, ConnectTimeoutMs, StopRequest(), error);
    if (FSocket < 0) {
        SetError(error.Code, error.Text);
    }
    return FSocket >= 0;
}

bool TDCCReciever::OpenTarget()
{
    FFile = open(TargetFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (FFile < 0) {
        SetErrnoError(errno);
    }
    return FFile >= 0;
}

bool TDCCReciever::ReceiveAll()
{
    const std::size_t readSize = std::max<std::size_t>(ReadSize, 1);
    FPending.resize(std::max(readSize, WriteBlock));
    FHeld = 0;
    // Whatever came before a failure or a stop stays in the file.
    auto keep = [this] {
        const TSocketError error = Error();
        WritePending();
        SetError(error.Code, error.Text);
        return false;
    };
    while (FReceived < FileSize) {
        if (Terminated()) {
            return keep();
        }
        if (FPending.size() - FHeld < readSize && !WritePending()) {
            return false;
        }
        // Never more than the offer: bytes beyond it stay unread and are found by ExpectClose.
        const auto want =
            static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(readSize), FileSize - FReceived));
        // Read first and wait only when nothing is there: one system call less per read while data flows.
        ssize_t got = recv(FSocket, FPending.data() + FHeld, want, 0);
        if (got == 0) {
            SetError(wsaConnectionReset, DCCClosedEarlyText);
            return keep();
        }
        if (got < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
                if (dccsocket::Wait(FSocket, POLLIN, PollStepMs) < 0 && errno != EINTR) {
                    SetReadError(errno);
                    return keep();
                }
                continue;
            }
            SetReadError(errno);
            return keep();
        }
        FHeld += static_cast<std::size_t>(got);
        FReceived += got;
        if (!SendAck(FReceived)) {
            return keep();
        }
        if (FReceived < FileSize && ProgressDue()) {
            const std::int64_t length = FReceived;
            Report([this, length] {
                if (OnRecvProgress) {
                    OnRecvProgress(this, length);
                }
            });
        }
    }
    return WritePending() && ExpectClose();
}

bool TDCCReciever::WritePending()
{
    for (std::size_t done = 0; done < FHeld;) {
        ssize_t put = write(FFile, FPending.data() + done, FHeld - done);
        if (put < 0 && errno != EINTR) {
            SetErrnoError(errno); // disk full, quota: the system's own words
            FHeld = 0;
            return false;
        }
        done += static_cast<std::size_t>(std::max<ssize_t>(put, 0));
    }
    FHeld = 0;
    return true;
}

bool TDCCReciever::SendAck(std::int64_t length)
{
    const std::string ack = DCCAckBytes(length);
    std::size_t done = 0;
    while (done < ack.size()) {
        ssize_t put = send(FSocket, ack.data() + done, ack.size() - done, MSG_NOSIGNAL);
        if (put > 0) {
            done += static_cast<std::size_t>(put);
            continue;
        }
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put < 0 && (errno == EPIPE || errno == ECONNRESET)) {
            return true; // the peer is gone: the next read says how the transfer ended
        }
        if (put < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            SetErrnoError(errno);
            return false;
        }
        if (dccsocket::Wait(FSocket, POLLOUT, AckWaitMs) <= 0) {
            SetErrnoError(ETIMEDOUT);
            return false;
        }
    }
    return true;
}

bool TDCCReciever::ExpectClose()
{
    // A sender closes once it has its last acknowledgement; anything else it sends is beyond its offer.
    for (int waited = 0; waited < CloseWaitMs && !Terminated(); waited += PollStepMs) {
        int ready = dccsocket::Wait(FSocket, POLLIN, std::min(PollStepMs, CloseWaitMs - waited));
        if (ready == 0) {
            continue;
        }
        char byte = 0;
        ssize_t got = ready < 0 ? 0 : recv(FSocket, &byte, 1, 0);
        if (got > 0) {
            SetError(DCCErrorTooMuch, DCCTooMuchText);
            return false;
        }
        if (got < 0 && (errno == EAGAIN || errno == EINTR)) {
            continue;
        }
        return true;
    }
    return !Terminated();
}

void TDCCReciever::SetReadError(int errnoValue)
{
    if (errnoValue == ECONNRESET || errnoValue == EPIPE) {
        SetError(wsaConnectionReset, DCCClosedEarlyText);
    } else {
        SetErrnoError(errnoValue);
    }
}

void TDCCReciever::Fail()
{
    Report([this] {
        if (OnRecvError) {
            OnRecvError(this);
        }
    });
}

} // namespace ombrel
