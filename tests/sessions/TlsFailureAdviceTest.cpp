// A TLS connect that fails before any certificate is seen ends with its own error number, and the error
// dialog's advice names the cause: real handshakes against plain IRC servers on the port (ngircd, and a
// peer that greets in plain text), an OpenSSL server that offers only TLS 1.0/1.1, one that shares no
// cipher, a peer that hangs up and one that says nothing.
#include "irc/ZavAVE.h"
#include "platform/TlsSocket.h"
#include "sessions/ErrorAdvice.h"
#include "support/LinkedTls.h"
#include "support/NgircdFixture.h"
#include "support/RequiredProgram.h"
#include "support/TempFolder.h"
#include "support/TestCertificates.h"

#include <arpa/inet.h>
#include <functional>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace ombrel {
namespace {

using namespace std::chrono_literals;

// A loopback listener that accepts one link (bounded wait) and hands it to Serve in its own thread.
class TOnePeer {
public:
    explicit TOnePeer(std::function<void(int link)> serve)
    {
        FListener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(FListener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(FListener, 1);
        socklen_t length = sizeof address;
        getsockname(FListener, reinterpret_cast<sockaddr*>(&address), &length);
        FPort = ntohs(address.sin_port);
        FThread = std::thread([this, serve = std::move(serve)] {
            pollfd waiting{FListener, POLLIN, 0};
            if (poll(&waiting, 1, 10000) == 1) {
                const int link = accept(FListener, nullptr, nullptr);
                serve(link);
                close(link);
            }
        });
    }
    ~TOnePeer()
    {
        FThread.join();
        close(FListener);
    }

    std::uint16_t Port() const { return FPort; }

private:
    int FListener = -1;
    std::uint16_t FPort = 0;
    std::thread FThread;
};

// Waits (bounded) until the client has sent something or hung up.
void AwaitClient(int link)
{
    pollfd waiting{link, POLLIN, 0};
    poll(&waiting, 1, 10000);
}

// Waits (bounded) until the client hangs up.
void AwaitHangUp(int link)
{
    char sink[4096];
    for (pollfd waiting{link, POLLIN, 0}; poll(&waiting, 1, 10000) == 1 && recv(link, sink, sizeof sink, 0) > 0;) {
    }
}

class TlsFailureAdviceTest : public ::testing::Test {
public:
    // An OpenSSL server on Link whose context Shape narrows, until the client hangs up.
    void ServeTls(int link, const std::function<void(SSL_CTX*)>& shape)
    {
        SSL_CTX* context = SSL_CTX_new(TLS_server_method());
        SSL_CTX_use_certificate_file(context, Files.Certificate.c_str(), SSL_FILETYPE_PEM);
        SSL_CTX_use_PrivateKey_file(context, Files.Key.c_str(), SSL_FILETYPE_PEM);
        shape(context);
        SSL* session = SSL_new(context);
        SSL_set_fd(session, link);
        SSL_accept(session);
        AwaitHangUp(link);
        SSL_free(session);
        SSL_CTX_free(context);
    }

protected:
    void SetUp() override
    {
        ASSERT_TRUE(Authority.Ok()) << Authority.Error();
        Files = Authority.Issue("server", {});
        testing::UseLinkedTlsClients();
        Engine.Nick = "tlsuser";
        Engine.UserName = "tlsuser";
        Engine.UseTLS = true;
        Engine.Host = u"127.0.0.1";
        Engine.OnDisconnect = [this](TIRCSend*) { Ended = true; };
    }

    void TearDown() override { Main->Shutdown(); }

    // Connects over TLS to Port and returns the code the connect ended with.
    int ConnectTo(std::uint16_t port)
    {
        Engine.Port = port;
        Engine.Connect();
        EXPECT_TRUE(Main->PumpUntil([&] { return Ended; }, 20s));
        return Engine.DisconnectCode;
    }

    static std::u16string FirstLine(int code, const WideString& reason)
    {
        const WideString text = ChooseErrorAdvice(code, reason, false).Text;
        return text.substr(0, text.find(u"\r\n"));
    }

    testing::TTempFolder Folder;
    testing::TTestAuthority Authority{Folder.Path()};
    testing::TCertificateFiles Files;
    std::shared_ptr<TTestMainThread> Main = std::make_shared<TTestMainThread>();
    TIRCSend Engine{Main};
    bool Ended = false;
};

struct TPeerCase {
    const char* Name;
    std::function<void(TlsFailureAdviceTest&, int link)> Serve;
    int HandshakeTimeoutMs;
    int Code;
    std::u16string_view Advice;
};

TEST_F(TlsFailureAdviceTest, EachHandshakeFailureHasItsOwnAdvice)
{
    const TPeerCase cases[] = {
        {"server offers only TLS 1.0 and 1.1",
         [](TlsFailureAdviceTest& test, int link) {
             test.ServeTls(link, [](SSL_CTX* context) {
                 SSL_CTX_set_security_level(context, 0);
                 SSL_CTX_set_min_proto_version(context, TLS1_VERSION);
                 SSL_CTX_set_max_proto_version(context, TLS1_1_VERSION);
             });
         },
         30000, tlsNoCommonVersion, u"・サーバーと共通の暗号化方式（TLSのバージョン）がありませんでした。"},
        {"server shares no cipher",
         [](TlsFailureAdviceTest& test, int link) {
             test.ServeTls(link, [](SSL_CTX* context) {
                 SSL_CTX_set_security_level(context, 0);
                 SSL_CTX_set_max_proto_version(context, TLS1_2_VERSION);
                 SSL_CTX_set_cipher_list(context, "NULL-SHA256");
             });
         },
         30000, tlsHandshakeFailed, u"・暗号化（TLS）を始められませんでした。"},
        {"plain IRC server that greets first",
         [](TlsFailureAdviceTest&, int link) {
             AwaitClient(link);
             const std::string notice = ":irc.test NOTICE * :*** Looking up your hostname...\r\n";
             send(link, notice.data(), notice.size(), MSG_NOSIGNAL);
             AwaitHangUp(link);
         },
         30000, tlsNotTls, u"・サーバーが暗号化（TLS）ではない方法で応答しました。"},
        {"peer hangs up after the client's hello", [](TlsFailureAdviceTest&, int link) { AwaitClient(link); }, 30000,
         tlsClosedInHandshake, u"・暗号化（TLS）の開始中に、サーバーが接続を切りました。"},
        {"peer stays silent", [](TlsFailureAdviceTest&, int link) { AwaitHangUp(link); }, 300, tlsHandshakeTimedOut,
         u"・暗号化（TLS）の開始を待つ間に、タイムアウトしました。"},
    };
    for (const TPeerCase& row : cases) {
        SCOPED_TRACE(row.Name);
        Ended = false;
        Engine.TlsOptions.HandshakeTimeoutMs = row.HandshakeTimeoutMs;
        TOnePeer peer([&](int link) { row.Serve(*this, link); });
        EXPECT_EQ(ConnectTo(peer.Port()), row.Code) << WideToUtf8(Engine.DisconnectReason);
        EXPECT_EQ(FirstLine(Engine.DisconnectCode, Engine.DisconnectReason), row.Advice);
        EXPECT_FALSE(Engine.RejectedCertificate.has_value());
    }
}

// ngircd, like the other plain servers here, waits silently for a line; when the client's hello happens to
// hold a line break it answers the garbage in plain text. Either way the advice says the port speaks no TLS.
TEST_F(TlsFailureAdviceTest, APlainIrcServerOnThePortIsNamedAsSuch)
{
    testing::NgircdFixture server;
    OMBREL_GTEST_START(server);
    Engine.TlsOptions.HandshakeTimeoutMs = 2000;
    const int code = ConnectTo(server.Port());
    EXPECT_TRUE(code == tlsHandshakeTimedOut || code == tlsNotTls)
        << code << " " << WideToUtf8(Engine.DisconnectReason);
    const WideString advice = ChooseErrorAdvice(code, Engine.DisconnectReason, false).Text;
    EXPECT_NE(advice.find(u"　このポートはTLSに対応していない可能性があります。"), WideString::npos);
}

} // namespace
} // namespace ombrel
