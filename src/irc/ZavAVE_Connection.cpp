// Connection life: connecting and registering, the receive thread and its hand-offs, the error step,
// the end of a connection, and the send path with its queue.
#include "irc/ZavAVE.h"
#include "irc/ZavAVEText.h"
#include "platform/TlsClients.h"
#include "text/CodePages.h"

#include <algorithm>
#include <limits>
#include <thread>

namespace ombrel {

TIRCSend::TIRCSend(std::shared_ptr<IMainThread> mainThread, TTransportFactory transportFactory)
    : FMainThread(std::move(mainThread)), FTransportFactory(std::move(transportFactory))
{
}

std::unique_ptr<ILineTransport> TIRCSend::NewTransport() const
{
    if (FTransportFactory) {
        return FTransportFactory();
    }
    if (UseTLS) {
        return NewTlsClient(TlsOptions);
    }
    return std::make_unique<TTcpClient>();
}

TIRCSend::~TIRCSend()
{
    // The receive thread may be waiting for the main thread right now: it is only told to stop and
    // cut loose, so its pending hand-offs and its end find no engine and do nothing. It still writes the
    // lines waiting for the link (the owner's QUIT) for a short while before it closes the socket.
    if (FReceiver) {
        FReceiver->Stop();
        FReceiver->Owner = nullptr;
    }
}

TNumericList& TIRCSend::CodePages()
{
    if (!FCodePages) {
        FCodePages = std::make_unique<TNumericList>();
    }
    return *FCodePages;
}

int TIRCSend::DefaultCodePage() const
{
    if (!FCodePages || FCodePages->Count() == 0) {
        return cpUTF8;
    }
    return FCodePages->Items(0);
}

void TIRCSend::Connect()
{
    if (Connected()) {
        return;
    }
    if (Host.empty()) {
        Host = u"localhost";
    }
    FUsers = std::make_unique<TIRCUserList>(this);
    FChannels = std::make_unique<TIRCChannelList>(this);
    if (CodePages().Count() == 0) {
        CodePages().Add(cpUTF8);
    }
    DisconnectCode = dcNone;
    DisconnectReason.clear();
    UnsentLines = 0;
    RejectedCertificate.reset();
    FReceiver = std::make_shared<TIRCSockReciever>(this, NewTransport(), FMainThread, WideToUtf8(Host), Port);
    FReceiver->Outgoing.SetPace(SendPace);
    FReceiver->IdlePing = IdlePingMs;
    FReceiver->PingTimeout = PingTimeoutMs;
    StopOnNickFailure = true;
    TIRCSockReciever::Start(FReceiver);
}

void TIRCSend::Register()
{
    if (FReceiver->Terminated) {
        return; // given up while connecting
    }
    int codePage = CodePages().Items(0);
    FReceiver->Writable = true;
    FReceiver->LocalAddress = FReceiver->Socket->LocalAddress();
    FSaslStarted = false;
    FCaps = TCapNegotiation();
    if (NegotiateCaps) {
        BeginCaps();
    }
    if (!Password.empty()) {
        SendText(u"PASS " + Password, codePage);
    }
    SendLine("NICK " + Nick);
    AnsiString user = "USER " + UserName + " " + FReceiver->LocalAddress + " " + ToHostBytes(Host) + " :";
    // Some servers refuse an empty real name and never finish the registration: the user name stands in.
    const WideString realName = RealName.empty() ? FromHostBytes(UserName) : RealName;
    SendLine(user + (codePage == cpUTF8 ? EncodeUTF8(realName) : EncodeText(codePage, realName)));
    if (OnConnect) {
        OnConnect(this);
    }
}

void TIRCSend::ConnectFailed()
{
    // Not a socket error event: the session learns of it from DisconnectCode in OnDisconnect.
    // A TLS set-up failure keeps its own number, so that the advice can say what went wrong.
    const TSocketError error = FReceiver->Socket->LastError();
    DisconnectCode = IsTlsSetupFailure(error.Code) ? error.Code : dcConnectFailed;
    DisconnectReason = Utf8ToWide(error.Text);
    RejectedCertificate = FReceiver->Socket->RejectedCertificate();
}

void TIRCSend::DispatchLastLine()
{
    DispatchLine(FReceiver->LastLine);
}

void TIRCSend::EndLines()
{
    FHandlingLines = false;
    if (OnLinesHandled) {
        OnLinesHandled(this);
    }
}

void TIRCSend::SocketErrorStep()
{
    TSocketError error = FReceiver->LinkError;
    WideString text = Utf8ToWide(error.Text);
    if (OnSocketError && !FReceiver->Terminated) {
        OnSocketError(this, error.Code, text);
    }
    if (DisconnectCode == dcNone) {
        DisconnectCode = error.Code;
        DisconnectReason = text;
    }
    StopReceiver();
}

void TIRCSend::LagStep()
{
    if (OnLag) {
        OnLag(this, FReceiver->LagMs);
    }
}

void TIRCSend::Ending()
{
    UnsentLines = FReceiver->UnsentLines;
    FReceiver.reset();
    if (OnDisconnect) {
        OnDisconnect(this);
    }
    // A handler that reconnected at once owns fresh lists by now.
    if (!FReceiver) {
        FUsers.reset();
        FChannels.reset();
    }
}

void TIRCSend::StopReceiver()
{
    if (FReceiver) {
        FReceiver->Stop();
    }
}

void TIRCSend::SendLine(std::string_view line)
{
    if (!FReceiver || !FReceiver->Writable) {
        return;
    }
    FReceiver->TimeoutCount = 0;
    std::size_t cut = line.find_first_of(std::string_view("\r\n\0", 3));
    if (cut != std::string_view::npos) {
        // Only the command word is logged: the line may carry a password.
        IRCDebugLog("SendLine: " + std::string(line.substr(0, std::min(cut, line.find(' ')))) +
                    " line cut at a CR, LF or NUL, " + std::to_string(line.size() - cut) + " bytes dropped");
        line = line.substr(0, cut);
    }
    std::string bytes;
    bytes.reserve(line.size() + 2);
    bytes.append(line).append("\r\n");
    FReceiver->Outgoing.Push(std::move(bytes));
}

void TIRCSend::SendText(std::u16string_view text, int codePage)
{
    SendLine(codePage == cpUTF8 ? EncodeUTF8(text) : EncodeText(codePage, text));
}

std::string TIRCSend::LocalAddress() const
{
    return FReceiver ? FReceiver->LocalAddress : std::string("0.0.0.0");
}

// --- TIRCSockReciever ----------------------------------------------------------------------------

TIRCSockReciever::TIRCSockReciever(TIRCSend* owner, std::unique_ptr<ILineTransport> socket,
                                   std::shared_ptr<IMainThread> mainThread, std::string host, std::uint16_t port)
    : Owner(owner), Socket(std::move(socket)), Outgoing(*Socket), FMainThread(std::move(mainThread)),
      FHost(std::move(host)), FPort(port)
{
}

void TIRCSockReciever::Stop()
{
    Terminated = true;
    Socket->Wake();
}

void TIRCSockReciever::Start(const std::shared_ptr<TIRCSockReciever>& receiver)
{
    // The thread keeps its receiver alive and frees it when it ends.
    std::thread([receiver] { receiver->Execute(); }).detach();
}

void TIRCSockReciever::Synchronize(void (TIRCSend::*step)())
{
    FMainThread->RunAndWait([this, step] {
        if (Owner != nullptr) {
            (Owner->*step)();
        }
    });
}

// The lines already received go over in one hand-off, each still handled on its own and in order, so
// a flood waits for the main thread, and the member list is filled, once per batch instead of once per line.
// The batch (a few milliseconds of work in a flood) is small enough that the main thread stays responsive,
// and it stops at a line after which the engine is gone or ended.
void TIRCSockReciever::DispatchReceived()
{
    constexpr std::size_t MaxLinesPerHandOff = 512;
    FReceived.clear();
    FReceived.push_back(std::move(LastLine));
    std::string line;
    while (FReceived.size() < MaxLinesPerHandOff && Socket->ReadLine(line, 0, false) == TReadResult::rrLine) {
        FReceived.push_back(std::move(line));
    }
    for (const std::string& received : FReceived) {
        Heard(received);
    }
    FMainThread->RunAndWait([this] {
        if (Owner == nullptr) {
            return;
        }
        Owner->BeginLines();
        for (std::string& received : FReceived) {
            if (Owner == nullptr || Terminated) {
                break;
            }
            LastLine = std::move(received);
            Owner->DispatchLastLine();
        }
        if (Owner != nullptr) {
            Owner->EndLines();
        }
    });
}

void TIRCSockReciever::Execute()
{
    if (!Socket->Connect(FHost, FPort)) {
        Synchronize(&TIRCSend::ConnectFailed);
        Terminated = true;
    } else {
        Synchronize(&TIRCSend::Register);
    }
    TimeoutCount = RegistrationTimeouts;
    while (!Terminated && Step()) {
    }
    UnsentLines = Outgoing.DropUnsent();
    Outgoing.FlushFor(FinalFlushTimeout);
    Synchronize(&TIRCSend::Ending);
    Outgoing.Close();
}

bool TIRCSockReciever::Step()
{
    const int stallTimeout = SendTimeout;
    Outgoing.Flush();
    if (const std::optional<TSocketError> failure = Outgoing.CheckFailure(stallTimeout)) {
        EndWithError(*failure);
        return false;
    }
    const int readTimeout = Timeout;
    if (!CheckLiveness()) {
        return false;
    }
    const int wait = std::min(Outgoing.WaitMs(readTimeout, stallTimeout), LivenessWaitMs());
    switch (Socket->ReadLine(LastLine, wait, Outgoing.WantsRoom())) {
    case TReadResult::rrLine:
        TimeoutCount = -1;
        DispatchReceived();
        if (FLagMeasured) {
            FLagMeasured = false;
            Synchronize(&TIRCSend::LagStep);
        }
        return true;
    case TReadResult::rrWoken:
        return true;
    case TReadResult::rrTimeout:
        // Only a whole read attempt counts for the watchdog, not a wait cut short for the stall check.
        if (wait == readTimeout && TimeoutCount.fetch_sub(1) == 1) {
            EndWithError(Socket->LastError());
            return false;
        }
        return true;
    case TReadResult::rrError:
        break;
    }
    EndWithError(Socket->LastError());
    return false;
}

namespace {

constexpr std::string_view LagToken = "lag";

bool IsLagAnswer(std::string_view line)
{
    return line.find(" PONG ") != std::string_view::npos && line.size() > LagToken.size() &&
           line.substr(line.size() - LagToken.size()) == LagToken &&
           (line[line.size() - LagToken.size() - 1] == ':' || line[line.size() - LagToken.size() - 1] == ' ');
}

} // namespace

void TIRCSockReciever::Heard(const std::string& line)
{
    const auto now = std::chrono::steady_clock::now();
    FHeardAny = true;
    FLastHeard = now;
    if (!FPingSent) {
        return;
    }
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(now - *FPingSent);
    if (IsLagAnswer(line)) {
        LagMs = static_cast<int>(waited.count());
        FLagMeasured = true;
        FPingSent.reset();
    } else if (waited.count() >= PingTimeout) {
        FPingSent.reset(); // a server that ignores our PING but talks is alive
    }
}

bool TIRCSockReciever::CheckLiveness()
{
    if (!FHeardAny) {
        return true; // the registration watchdog's part
    }
    const auto now = std::chrono::steady_clock::now();
    if (FPingSent) {
        if (now >= PingDeadline()) {
            EndWithError({wsaTimedOut, "サーバーからの応答がありません（PING に " + std::to_string(PingTimeout / 1000) +
                                           " 秒答えがありませんでした）"});
            return false;
        }
        return true;
    }
    if (now - FLastHeard >= std::chrono::milliseconds(IdlePing.load())) {
        Outgoing.Push("PING :" + std::string(LagToken) + "\r\n");
        FPingSent = now;
    }
    return true;
}

std::chrono::steady_clock::time_point TIRCSockReciever::PingDeadline() const
{
    // A server that talks is alive, even while its answer is held back behind other work (a penalty
    // for the commands of a registration or a JOIN): only silence for PingTimeout after the PING ends
    // the link.
    return std::max(*FPingSent, FLastHeard) + std::chrono::milliseconds(PingTimeout.load());
}

int TIRCSockReciever::LivenessWaitMs() const
{
    if (!FHeardAny) {
        return std::numeric_limits<int>::max();
    }
    const auto deadline = FPingSent ? PingDeadline() : FLastHeard + std::chrono::milliseconds(IdlePing.load());
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, std::numeric_limits<int>::max()));
}

void TIRCSockReciever::EndWithError(const TSocketError& error)
{
    LinkError = error;
    Synchronize(&TIRCSend::SocketErrorStep);
    Terminated = true;
}

} // namespace ombrel
