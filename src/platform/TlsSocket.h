#pragma once
// An encrypted line transport: TCP under TLS, the server's certificate checked against the system's
// trusted authorities (OpenSSL's default store, so SSL_CERT_FILE and SSL_CERT_DIR apply) and its host
// name. A certificate that fails the checks is still accepted when its SHA-256 fingerprint is the one the
// user chose to trust for this server. The handshake runs inside Connect, on the reading thread, and ends
// early on Wake; afterwards the socket never blocks, so WriteSome keeps the send queue's contract.
#include "platform/Socket.h"

#include <memory>
#include <mutex>

using SSL = struct ssl_st;
using SSL_CTX = struct ssl_ctx_st;

namespace ombrel {

// Error numbers of an encrypted link, next to the Windows Sockets ones. The handshake failures a user can
// act on have their own: the port speaks no TLS, the server offers only versions older than 1.2, the
// server hung up or stayed silent during the handshake.
constexpr int tlsHandshakeFailed = 20001;
constexpr int tlsCertificateRejected = 20002;
constexpr int tlsClientCertificateFailed = 20003;
constexpr int tlsNotTls = 20004;
constexpr int tlsNoCommonVersion = 20005;
constexpr int tlsClosedInHandshake = 20006;
constexpr int tlsHandshakeTimedOut = 20007;

// True for the failures of setting up TLS that end the connect without a certificate to show.
inline bool IsTlsSetupFailure(int code)
{
    return code >= tlsHandshakeFailed && code <= tlsHandshakeTimedOut && code != tlsCertificateRejected;
}

struct TTlsOptions {
    std::string TrustedFingerprint;    // in TCertificateInfo's form; empty = none
    std::string ClientCertificateFile; // PEM with the certificate and its key; empty = none
    int HandshakeTimeoutMs = 30000;
};

class TTlsClient : public TTcpClient {
public:
    explicit TTlsClient(TTlsOptions options);
    ~TTlsClient() override;

    bool Connect(const std::string& host, std::uint16_t port) override;
    TWriteResult WriteSome(std::string_view bytes) override;
    void Close() override;
    std::optional<TCertificateInfo> RejectedCertificate() const override { return FRejected; }

protected:
    bool Receive() override;
    bool HoldsReceivedBytes() override;

private:
    struct TContextFree {
        void operator()(SSL_CTX* context) const;
    };
    struct TSessionFree {
        void operator()(SSL* session) const;
    };

    bool MakeSession(const std::string& host);
    bool Handshake();
    bool CheckPeer();
    void SetTlsError(int code, const std::string& what);

    TTlsOptions FOptions;
    std::unique_ptr<SSL_CTX, TContextFree> FContext;
    std::unique_ptr<SSL, TSessionFree> FSession;
    std::optional<TCertificateInfo> FRejected;
    std::mutex FLock; // reads on the receive thread and writes on the main thread share one session
};

} // namespace ombrel
