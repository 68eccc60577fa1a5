// The engine over TLS against a real server (InspIRCd with ssl_gnutls on loopback) and certificates
// the test makes: an authority it trusts through SSL_CERT_FILE, a self-signed one trusted only by its
// fingerprint, a wrong host name, an expired one, and a client certificate the server sees.
#include "irc/ZavAVE.h"
#include "support/InspirCdFixture.h"
#include "support/LinkedTls.h"
#include "support/RequiredProgram.h"
#include "support/TempFolder.h"
#include "support/TestCertificates.h"
#include "text/CodePages.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

namespace ombrel {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using testing::InspirCdFixture;
using testing::TCertificateRequest;
using testing::TTempFolder;
using testing::TTestAuthority;

class TlsIntegrationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The authority is made while the fixture is constructed, before any assertion can run, so
        // its outcome is checked here.
        ASSERT_TRUE(Authority.Ok()) << Authority.Error();
        testing::UseLinkedTlsClients();
        ::setenv("SSL_CERT_FILE", Authority.CertificateFile().c_str(), 1);
        Engine.Nick = "tlsuser";
        Engine.UserName = "tlsuser";
        Engine.RealName = u"TLS";
        Engine.UseTLS = true;
        Engine.OnServerMessage = [this](TIRCSend*, int code, const WideString&) {
            Registered = Registered || code == 376;
        };
        // Numeric 276 carries a client certificate's fingerprint in a WHOIS reply. The spaces keep
        // the match to the numeric, and the latest such line is kept.
        Engine.OnReceive = [this](TIRCSend*, const WideString& line) {
            if (line.find(u" 276 ") != WideString::npos) {
                ClientFingerprintLine = WideToUtf8(line);
            }
        };
        Engine.OnDisconnect = [this](TIRCSend* sender) {
            Ended = true;
            DisconnectCode = sender->DisconnectCode;
        };
    }

    void TearDown() override
    {
        // The handlers write to members of this fixture, so an open session is ended and its
        // OnDisconnect awaited while they still exist. The result of the wait is ignored, and the
        // teardown goes on even after a timeout.
        if (Engine.Connected()) {
            Engine.Quit(u"bye");
            Wait([&] { return Ended; });
        }
        // The environment variable belongs to the whole process, so it is removed after the
        // engine's work has ended; left in place, it would point later tests at this test's
        // authority file.
        Main->Shutdown();
        ::unsetenv("SSL_CERT_FILE");
    }

    // Starts a server that presents a certificate made from Request.
    void StartServer(const TCertificateRequest& request)
    {
        // Issue reports failure through the authority, which is why Ok() is asked again before the
        // files are used.
        const testing::TCertificateFiles files = Authority.Issue("server", request);
        ASSERT_TRUE(Authority.Ok()) << Authority.Error();
        testing::TInspirCdOptions options;
        options.Modules = {"cap", "sslinfo"};
        options.TlsCertificateFile = files.Certificate;
        options.TlsKeyFile = files.Key;
        Server = std::make_unique<InspirCdFixture>(options);
        // A failure or skip in here leaves just this helper, not the test that called it. Callers
        // therefore check HasFatalFailure() and IsSkipped() before going on, as Server might not
        // be running.
        OMBREL_GTEST_START((*Server));
    }

    void ConnectTo(const char16_t* host)
    {
        // The same engine connects several times in one test. An Ended left over from the last
        // session would satisfy the next wait at once.
        Ended = false;
        Registered = false;
        Engine.Host = host;
        Engine.Port = Server->TlsPort();
        Engine.Connect();
    }

    bool Wait(const std::function<bool()>& done) { return Main->PumpUntil(done, 15s); }

    // Members are built in this order and destroyed in reverse: the authority writes into Folder,
    // and Engine needs Main, so neither pair may be swapped.
    TTempFolder Folder;
    TTestAuthority Authority{Folder.Path()};
    std::unique_ptr<InspirCdFixture> Server;
    std::shared_ptr<TTestMainThread> Main = std::make_shared<TTestMainThread>();
    TIRCSend Engine{Main};
    bool Registered = false;
    bool Ended = false;
    int DisconnectCode = 0;
    std::string ClientFingerprintLine;
};

TEST_F(TlsIntegrationTest, CertificateOfTrustedAuthorityRegistersByNameAndAddress)
{
    StartServer({});
    if (HasFatalFailure() || IsSkipped()) {
        return;
    }
    // The name is checked against the certificate's DNS names and the address against its IP
    // addresses; the default request covers both.
    for (const char16_t* host : {u"localhost", u"127.0.0.1"}) {
        ConnectTo(host);
        // Waiting for either outcome makes a refusal show at once with its reason, instead of
        // after the full 15 seconds.
        ASSERT_TRUE(Wait([&] { return Registered || Ended; })) << Server->Log();
        ASSERT_TRUE(Registered) << WideToUtf8(Engine.DisconnectReason);
        Engine.Join(u"#secure", cpUTF8, u"");
        ASSERT_TRUE(Wait([&] {
            // The channel can be listed before the join is confirmed, so both are asked. The null
            // test has to come first.
            return Engine.Channels()->Find(u"#secure") != nullptr && Engine.Channels()->Find(u"#secure")->Connected();
        }));
        // The session must be over before the next round, since the loop reuses one engine.
        Engine.Quit(u"done");
        ASSERT_TRUE(Wait([&] { return Ended; }));
        EXPECT_EQ(DisconnectCode, dcQuitSent);
    }
}

// Name becomes part of the test's name, and Problem is a piece of text expected in the engine's
// description of the refusal.
struct TRefusedCase {
    const char* Name;
    TCertificateRequest Request;
    const char* Problem;
};

class TlsRefusedTest : public TlsIntegrationTest, public ::testing::WithParamInterface<TRefusedCase> {};

TEST_P(TlsRefusedTest, RefusedUntilItsFingerprintIsTrusted)
{
    StartServer(GetParam().Request);
    if (HasFatalFailure() || IsSkipped()) {
        return;
    }
    ConnectTo(u"localhost");
    ASSERT_TRUE(Wait([&] { return Ended; }));
    EXPECT_EQ(DisconnectCode, dcConnectFailed);
    EXPECT_FALSE(Registered);
    ASSERT_TRUE(Engine.RejectedCertificate.has_value());
    // A copy is needed, because the engine drops RejectedCertificate on a later successful connect
    // and the fingerprint is still used below.
    const TCertificateInfo rejected = *Engine.RejectedCertificate;
    EXPECT_THAT(rejected.Problem, HasSubstr(GetParam().Problem));
    EXPECT_THAT(rejected.Subject, HasSubstr("CN=" + GetParam().Request.CommonName));
    // The fingerprint has 32 bytes, written as two hex digits each with a separator between them:
    // 64 digits and 31 separators make 95 characters, which is 32 * 3 - 1.
    EXPECT_EQ(rejected.Fingerprint.size(), 32u * 3 - 1);
    EXPECT_FALSE(rejected.NotBefore.empty());
    EXPECT_FALSE(rejected.NotAfter.empty());

    // A different trusted fingerprint is no trust at all.
    Engine.TlsOptions.TrustedFingerprint = std::string(rejected.Fingerprint).replace(0, 2, "00");
    ConnectTo(u"localhost");
    ASSERT_TRUE(Wait([&] { return Ended; }));
    EXPECT_EQ(DisconnectCode, dcConnectFailed);

    // The exact fingerprint outweighs whichever problem the case has: no trusted issuer, a wrong
    // name or a date that has passed. The leftover rejection must be gone afterwards.
    Engine.TlsOptions.TrustedFingerprint = rejected.Fingerprint;
    ConnectTo(u"localhost");
    ASSERT_TRUE(Wait([&] { return Registered || Ended; }));
    EXPECT_TRUE(Registered) << WideToUtf8(Engine.DisconnectReason);
    EXPECT_FALSE(Engine.RejectedCertificate.has_value());
}

TCertificateRequest SelfSigned()
{
    TCertificateRequest request;
    request.SelfSigned = true;
    return request;
}

TCertificateRequest OtherHost()
{
    TCertificateRequest request;
    // Both the common name and the DNS names change and the addresses are emptied, so nothing in
    // the certificate fits localhost. It is still signed by the trusted authority, which leaves
    // the name as the single problem.
    request.CommonName = "irc.other.example";
    request.DnsNames = {"irc.other.example"};
    request.Addresses = {};
    return request;
}

TCertificateRequest Expired()
{
    TCertificateRequest request;
    // Both limits lie in the past: valid from 30 days ago until 86400 seconds, one day, ago.
    request.ValidFromSeconds = -30 * 86400;
    request.ValidToSeconds = -86400;
    return request;
}

INSTANTIATE_TEST_SUITE_P(Certificates, TlsRefusedTest,
                         ::testing::Values(TRefusedCase{"SelfSigned", SelfSigned(), "self-signed"},
                                           TRefusedCase{"WrongHostName", OtherHost(), "mismatch"},
                                           TRefusedCase{"Expired", Expired(), "expired"}),
                         [](const auto& testCase) { return std::string(testCase.param.Name); });

TEST_F(TlsIntegrationTest, ClientCertificateReachesTheServer)
{
    StartServer({});
    if (HasFatalFailure() || IsSkipped()) {
        return;
    }
    TCertificateRequest clientRequest;
    clientRequest.CommonName = "tlsuser";
    clientRequest.DnsNames = {};
    clientRequest.Addresses = {};
    // This has to be set before ConnectTo, because the certificate is presented during the TLS
    // handshake.
    Engine.TlsOptions.ClientCertificateFile = Authority.Issue("client", clientRequest).Certificate;
    ConnectTo(u"localhost");
    ASSERT_TRUE(Wait([&] { return Registered || Ended; }));
    ASSERT_TRUE(Registered) << WideToUtf8(Engine.DisconnectReason);
    // The client asks about itself, and the server answers with the fingerprint of the certificate
    // it received in the handshake.
    Engine.SendLine("WHOIS tlsuser");
    ASSERT_TRUE(Wait([&] { return !ClientFingerprintLine.empty(); })) << Server->Log();
    EXPECT_THAT(ClientFingerprintLine, HasSubstr("fingerprint"));
}

TEST_F(TlsIntegrationTest, MissingClientCertificateFileFailsTheConnect)
{
    StartServer({});
    if (HasFatalFailure() || IsSkipped()) {
        return;
    }
    Engine.TlsOptions.ClientCertificateFile = Folder.Path() + "absent.pem";
    ConnectTo(u"localhost");
    ASSERT_TRUE(Wait([&] { return Ended; }));
    // The fault lies on the client's side, so it has a code of its own instead of dcConnectFailed,
    // and no server certificate is reported as rejected.
    EXPECT_EQ(DisconnectCode, tlsClientCertificateFailed);
    EXPECT_FALSE(Engine.DisconnectReason.empty());
    EXPECT_FALSE(Engine.RejectedCertificate.has_value());
}

} // namespace
} // namespace ombrel
