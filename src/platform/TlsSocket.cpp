/*
 * Runs a client TLS session over a TCP socket whose calls do not block. Connect opens the plain
 * link first, then MakeSession ties an OpenSSL session to the descriptor through a small custom
 * BIO, Handshake drives it to completion against one deadline, and CheckPeer decides whether the
 * certificate is acceptable; a failure in these three steps closes the link again. Later, Receive
 * and WriteSome use the same session in turn under FLock. OpenSSL's error queue and errno carry
 * the cause of a failure, so they must be read before other calls change them.
 */
#include "platform/TlsSocket.h"

#include "platform/PosixCalls.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>

namespace ombrel {

namespace {

using posix::DeadlineIn;
using posix::RemainingMs;

// The oldest queued OpenSSL error as text, or Fallback when there is none; the queue is emptied.
std::string OpenSslErrorText(const std::string& fallback)
{
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (code == 0) {
        return fallback;
    }
    char text[256];
    ERR_error_string_n(code, text, sizeof text);
    return text;
}

struct TReasonCode {
    int Reason;
    int Code;
};

// OpenSSL's reasons for a failed handshake that say more than "it failed".
constexpr TReasonCode HandshakeReasons[] = {
    {SSL_R_WRONG_VERSION_NUMBER, tlsNotTls},
    {SSL_R_HTTP_REQUEST, tlsNotTls},
    {SSL_R_PACKET_LENGTH_TOO_LONG, tlsNotTls},
    {SSL_R_RECORD_LENGTH_MISMATCH, tlsNotTls},
    {SSL_R_UNSUPPORTED_PROTOCOL, tlsNoCommonVersion},
    {SSL_R_TLSV1_ALERT_PROTOCOL_VERSION, tlsNoCommonVersion},
    {SSL_R_NO_PROTOCOLS_AVAILABLE, tlsNoCommonVersion},
    {SSL_R_VERSION_TOO_LOW, tlsNoCommonVersion},
    {SSL_R_UNEXPECTED_EOF_WHILE_READING, tlsClosedInHandshake},
};

// The error number of a failed SSL_connect: Reason is SSL_get_error's, Queued the oldest queued error.
int HandshakeFailureCode(int reason, unsigned long queued, int error)
{
    // SSL_ERROR_ZERO_RETURN is the peer's close_notify; SSL_ERROR_SYSCALL with error 0 is an end
    // of the link without one. Another socket error, such as ETIMEDOUT, falls through to
    // tlsHandshakeFailed.
    if (reason == SSL_ERROR_ZERO_RETURN ||
        (reason == SSL_ERROR_SYSCALL && (error == 0 || error == ECONNRESET || error == EPIPE))) {
        return tlsClosedInHandshake;
    }
    // Reason numbers repeat between OpenSSL's libraries, so a row may only be compared once the
    // error is known to come from the SSL library.
    if (reason == SSL_ERROR_SSL && ERR_GET_LIB(queued) == ERR_LIB_SSL) {
        for (const TReasonCode& row : HandshakeReasons) {
            if (row.Reason == ERR_GET_REASON(queued)) {
                return row.Code;
            }
        }
    }
    return tlsHandshakeFailed;
}

// With a null buffer X509_NAME_oneline allocates the text itself, so it has to go back through
// OPENSSL_free; a failed allocation gives an empty string.
std::string NameText(const X509_NAME* name)
{
    char* text = X509_NAME_oneline(name, nullptr, 0);
    std::string result = text != nullptr ? text : "";
    OPENSSL_free(text);
    return result;
}

std::string TimeText(const ASN1_TIME* time)
{
    std::tm parts{};
    if (time == nullptr || ASN1_TIME_to_tm(time, &parts) != 1) {
        return {};
    }
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &parts);
    return text;
}

// Writes the SHA-256 digest as upper-case hex pairs joined by colons, so bytes 0x0A 0xFF become
// 0A:FF and 32 bytes make 95 characters. CheckPeer compares this text exactly, so a change of case
// or separator would stop stored fingerprints from matching. A failed digest gives an empty
// string.
std::string Fingerprint(X509* certificate)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (X509_digest(certificate, EVP_sha256(), digest, &length) != 1) {
        return {};
    }
    std::string text;
    for (unsigned int i = 0; i < length; ++i) {
        char pair[4];
        std::snprintf(pair, sizeof pair, i == 0 ? "%02X" : ":%02X", digest[i]);
        text += pair;
    }
    return text;
}

TCertificateInfo Describe(X509* certificate, long verifyResult)
{
    TCertificateInfo info;
    info.Subject = NameText(X509_get_subject_name(certificate));
    info.Issuer = NameText(X509_get_issuer_name(certificate));
    info.NotBefore = TimeText(X509_get0_notBefore(certificate));
    info.NotAfter = TimeText(X509_get0_notAfter(certificate));
    info.Fingerprint = Fingerprint(certificate);
    info.Problem = X509_verify_cert_error_string(verifyResult);
    return info;
}

// The socket under the session: every call returns at once (the session's handshake and the send queue
// wait on their own), and a write to a closed link fails instead of raising SIGPIPE.
int SocketOf(BIO* bio)
{
    // MakeSession stores the descriptor itself in the BIO's data pointer, so the pointer is
    // converted back and never dereferenced.
    return static_cast<int>(reinterpret_cast<std::intptr_t>(BIO_get_data(bio)));
}

bool WouldBlock()
{
    return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
}

// The retry flag is what lets SSL_get_error tell a full socket buffer from a real failure. It is
// cleared first, since one left from an earlier call would disguise an error as a wait.
int SocketWrite(BIO* bio, const char* data, int size)
{
    BIO_clear_retry_flags(bio);
    const ssize_t sent = send(SocketOf(bio), data, static_cast<std::size_t>(size), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent < 0 && WouldBlock()) {
        BIO_set_retry_write(bio);
    }
    return static_cast<int>(sent);
}

int SocketRead(BIO* bio, char* data, int size)
{
    BIO_clear_retry_flags(bio);
    const ssize_t got = recv(SocketOf(bio), data, static_cast<std::size_t>(size), MSG_DONTWAIT);
    if (got < 0 && WouldBlock()) {
        BIO_set_retry_read(bio);
    }
    return static_cast<int>(got);
}

// The handshake flushes its BIO and fails unless that reports success; nothing is buffered here,
// so 1 is enough. Other commands answer 0, unsupported.
long SocketControl(BIO*, int command, long, void*)
{
    return command == BIO_CTRL_FLUSH ? 1 : 0;
}

int SocketCreate(BIO* bio)
{
    BIO_set_init(bio, 1);
    return 1;
}

// The method table is built once, on first use, and shared by the sessions. It sets no destroy
// callback, so freeing a session leaves the descriptor open.
BIO_METHOD* SocketMethod()
{
    static BIO_METHOD* method = [] {
        BIO_METHOD* made = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "ombrel socket");
        BIO_meth_set_write(made, SocketWrite);
        BIO_meth_set_read(made, SocketRead);
        BIO_meth_set_ctrl(made, SocketControl);
        BIO_meth_set_create(made, SocketCreate);
        return made;
    }();
    return method;
}

} // namespace

void TTlsClient::TContextFree::operator()(SSL_CTX* context) const
{
    SSL_CTX_free(context);
}

void TTlsClient::TSessionFree::operator()(SSL* session) const
{
    SSL_free(session);
}

TTlsClient::TTlsClient(TTlsOptions options) : FOptions(std::move(options)) {}

TTlsClient::~TTlsClient()
{
    Close();
}

void TTlsClient::SetTlsError(int code, const std::string& what)
{
    SetError(code, OpenSslErrorText(what));
}

// Needs the TCP link to be open, because Handle() is stored in the BIO. On failure the error is
// set and Connect frees what was made so far.
bool TTlsClient::MakeSession(const std::string& host)
{
    ERR_clear_error();
    FContext.reset(SSL_CTX_new(TLS_client_method()));
    if (!FContext || SSL_CTX_set_default_verify_paths(FContext.get()) != 1 ||
        SSL_CTX_set_min_proto_version(FContext.get(), TLS1_2_VERSION) != 1) {
        SetTlsError(tlsHandshakeFailed, "TLS could not be set up");
        return false;
    }
    const std::string& clientFile = FOptions.ClientCertificateFile;
    if (!clientFile.empty() &&
        (SSL_CTX_use_certificate_chain_file(FContext.get(), clientFile.c_str()) != 1 ||
         SSL_CTX_use_PrivateKey_file(FContext.get(), clientFile.c_str(), SSL_FILETYPE_PEM) != 1)) {
        SetTlsError(tlsClientCertificateFailed, "the client certificate could not be loaded");
        return false;
    }
    // The outcome of the checks is read after the handshake, so that a certificate the user trusts by
    // its fingerprint can still be accepted; nothing is sent before that.
    SSL_CTX_set_verify(FContext.get(), SSL_VERIFY_NONE, nullptr);
    // WriteSome may stop halfway and be called again with the remaining bytes at another address;
    // without these modes OpenSSL would hold back the partial count and refuse the moved buffer.
    SSL_CTX_set_mode(FContext.get(), SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    FSession.reset(SSL_new(FContext.get()));
    BIO* bio = FSession ? BIO_new(SocketMethod()) : nullptr;
    if (bio == nullptr) {
        SetTlsError(tlsHandshakeFailed, "TLS could not be set up");
        return false;
    }
    BIO_set_data(bio, reinterpret_cast<void*>(static_cast<std::intptr_t>(Handle())));
    SSL_set_bio(FSession.get(), bio, bio);
    // An address is checked against the certificate's addresses; a name is also sent for the server's
    // choice of certificate.
    X509_VERIFY_PARAM* checks = SSL_get0_param(FSession.get());
    const bool isAddress = X509_VERIFY_PARAM_set1_ip_asc(checks, host.c_str()) == 1;
    if (!isAddress && (SSL_set1_host(FSession.get(), host.c_str()) != 1 ||
                       SSL_set_tlsext_host_name(FSession.get(), host.c_str()) != 1)) {
        SetTlsError(tlsHandshakeFailed, "TLS could not be set up");
        return false;
    }
    // A wildcard must fill a whole label: *.example.org can match, w*.example.org cannot.
    X509_VERIFY_PARAM_set_hostflags(checks, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    return true;
}

// The deadline covers the whole exchange, not each wait: with 30000 ms allowed and 12000 already
// used, the next Wait gets at most 18000.
bool TTlsClient::Handshake()
{
    const auto deadline = DeadlineIn(FOptions.HandshakeTimeoutMs);
    for (;;) {
        ERR_clear_error();
        errno = 0; // a hang-up sets none, and an EAGAIN of an earlier turn must not pass for its cause
        const int result = SSL_connect(FSession.get());
        if (result == 1) {
            return true;
        }
        const int reason = SSL_get_error(FSession.get(), result);
        if (reason != SSL_ERROR_WANT_READ && reason != SSL_ERROR_WANT_WRITE) {
            // errno is saved before further calls can change it, and the queue is only peeked at,
            // because SetTlsError still takes its text from there.
            const int error = errno;
            SetTlsError(HandshakeFailureCode(reason, ERR_peek_error(), error),
                        reason == SSL_ERROR_SYSCALL && error != 0
                            ? posix::ErrnoText(error)
                            : "the server closed the link during the TLS handshake");
            return false;
        }
        FReceiveWantsWrite = reason == SSL_ERROR_WANT_WRITE;
        const TWaitResult waited = Wait(RemainingMs(deadline), false);
        FReceiveWantsWrite = false;
        if (waited == TWaitResult::wrTimeout) {
            SetError(tlsHandshakeTimedOut, posix::ErrnoText(ETIMEDOUT));
            return false;
        }
        if (waited != TWaitResult::wrReadable) {
            SetErrnoError(waited == TWaitResult::wrWoken ? ECANCELED : errno);
            return false;
        }
    }
}

// Accepts a certificate that passed OpenSSL's checks, or one whose fingerprint the user trusts,
// whichever check failed, such as an expired date. The get1 call hands out a reference of its own,
// so X509_free must be reached.
bool TTlsClient::CheckPeer()
{
    X509* certificate = SSL_get1_peer_certificate(FSession.get());
    if (certificate == nullptr) {
        SetError(tlsCertificateRejected, "the server sent no certificate");
        return false;
    }
    const long verifyResult = SSL_get_verify_result(FSession.get());
    bool accepted = verifyResult == X509_V_OK;
    if (!accepted) {
        TCertificateInfo info = Describe(certificate, verifyResult);
        // The emptiness test matters because a failed digest is empty as well and would otherwise
        // equal an unset fingerprint.
        accepted = !FOptions.TrustedFingerprint.empty() && info.Fingerprint == FOptions.TrustedFingerprint;
        if (!accepted) {
            SetError(tlsCertificateRejected, info.Problem);
            FRejected = std::move(info);
        }
    }
    X509_free(certificate);
    return accepted;
}

// FRejected is cleared for each attempt but survives the Close after a failure, so that
// RejectedCertificate can still show it.
bool TTlsClient::Connect(const std::string& host, std::uint16_t port)
{
    Close();
    FRejected.reset();
    if (!TTcpClient::Connect(host, port)) {
        return false;
    }
    if (!MakeSession(host) || !Handshake() || !CheckPeer()) {
        Close();
        return false;
    }
    return true;
}

// One chunk at a time, as the plain link reads: a flood that keeps coming is split into lines as it
// arrives instead of piling up. What the session still holds is read on the next turn (HoldsReceivedBytes).
bool TTlsClient::Receive()
{
    std::lock_guard lock(FLock);
    FReceiveWantsWrite = false;
    char chunk[16384];
    for (;;) {
        ERR_clear_error();
        const int got = SSL_read(FSession.get(), chunk, sizeof chunk);
        if (got > 0) {
            AppendReceived(chunk, static_cast<std::size_t>(got));
            return true;
        }
        switch (SSL_get_error(FSession.get(), got)) {
        case SSL_ERROR_WANT_READ:
            return true;
        case SSL_ERROR_WANT_WRITE:
            FReceiveWantsWrite = true;
            return true;
        case SSL_ERROR_ZERO_RETURN:
            SetErrnoError(ECONNRESET);
            return false;
        case SSL_ERROR_SYSCALL:
            SetErrnoError(errno != 0 ? errno : ECONNRESET);
            return false;
        default:
            SetTlsError(wsaConnectionAborted, "TLS error");
            return false;
        }
    }
}

// Bytes the session has already decrypted no longer show on the socket, so waiting on the
// descriptor alone could leave them unread.
bool TTlsClient::HoldsReceivedBytes()
{
    std::lock_guard lock(FLock);
    return FSession && SSL_pending(FSession.get()) > 0;
}

TWriteResult TTlsClient::WriteSome(std::string_view bytes)
{
    TWriteResult result;
    std::lock_guard lock(FLock);
    if (!FSession) {
        result.Error = {WinSockErrorNumber(ENOTCONN), posix::ErrnoText(ENOTCONN)};
        return result;
    }
    // 40000 bytes typically go out as 16384, 16384 and 7232, one TLS record per call. A full
    // socket ends the loop with Written short and Error unset, which tells the caller to offer the
    // rest later.
    while (result.Written < bytes.size()) {
        ERR_clear_error();
        const std::size_t rest = bytes.size() - result.Written;
        const int sent = SSL_write(FSession.get(), bytes.data() + result.Written,
                                   static_cast<int>(std::min<std::size_t>(rest, 1 << 30)));
        if (sent > 0) {
            result.Written += static_cast<std::size_t>(sent);
            continue;
        }
        const int reason = SSL_get_error(FSession.get(), sent);
        // Wanting to read: the receive thread reads as soon as the bytes arrive, and the queue retries.
        if (reason != SSL_ERROR_WANT_WRITE && reason != SSL_ERROR_WANT_READ) {
            const int failure = reason == SSL_ERROR_SYSCALL && errno != 0 ? errno : ECONNABORTED;
            result.Error = {WinSockErrorNumber(failure), posix::ErrnoText(failure)};
        }
        break;
    }
    return result;
}

// Can be called repeatedly, since a missing session is skipped. The close_notify travels over the
// socket, so the session is ended before TTcpClient::Close, which runs after FLock is released.
void TTlsClient::Close()
{
    {
        std::lock_guard lock(FLock);
        if (FSession && Handle() >= 0) {
            SSL_shutdown(FSession.get()); // one close_notify, never waiting for the peer's
        }
        FSession.reset();
        FContext.reset();
    }
    TTcpClient::Close();
}

} // namespace ombrel
