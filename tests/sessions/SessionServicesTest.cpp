// SASL logins of a session against real services: InspIRCd with Atheme linked in on loopback, an
// account registered through NickServ, and the login by password (right and wrong, going on or
// disconnecting as set) and by client certificate over TLS.
#include "sessions/SessionTestSupport.h"
#include "support/AthemeFixture.h"
#include "support/LinkedTls.h"
#include "support/RequiredProgram.h"
#include "support/TestCertificates.h"

#include <gmock/gmock.h>
#include <stdlib.h>

namespace ombrel {
namespace {

using testing::AthemeFixture;
using ::testing::HasSubstr;
using ::testing::Not;
using testing::TSessionFixture;

// The name serves as the NickServ account, the SASL account and the common name of the client
// certificate. The sessions use the nickname hanako, so a server line that ends in "as taro" comes
// from the account and not from the nickname.
constexpr const char* Account = "taro";
constexpr const char* Password = "sora-no-iro";

class SessionServicesTest : public TSessionFixture {
protected:
    SessionServicesTest() : TSessionFixture(true, true) {}

    // Starts the server with its services and registers the account, with Fingerprint for EXTERNAL.
    void StartServices(const std::string& fingerprint = {})
    {
        // A fatal failure or a skip in here returns from this helper alone, so each caller checks
        // HasFatalFailure() and IsSkipped() before it goes on. Services is read at the time of the
        // call: a test that needs other server options must replace the fixture first.
        OMBREL_GTEST_START((*Services));
        ASSERT_TRUE(Services->RegisterAccount(Account, Password, fingerprint)) << Services->Error();
    }

    // Call this after StartServices, because the port is taken from the server fixture. The
    // session is made active but not connected, which leaves the test free to change the setting
    // before it calls Connect.
    TOmbrelChatServer* AddRealSession(TSaslMechanism mechanism, const char* password = Password)
    {
        TIRCConnectServer* setting = Settings.Add();
        setting->SetName("services");
        setting->SetServer("127.0.0.1");
        setting->SetPort(Services->Server().Port());
        setting->SetHandle("hanako");
        setting->SetUserName("hanako");
        setting->SetRealName("hanako");
        setting->SetSaslMechanism(mechanism);
        setting->SetSaslAccount(Account);
        setting->SetSaslPassword(password);
        TOmbrelChatServer* session = List->Add();
        session->SetSetting(setting);
        List->SetActive(0, WideString());
        return session;
    }

    static std::string ServerText(const TOmbrelChatServer* session)
    {
        return WideToUtf8(AllText(static_cast<const TRecordingView*>(session->ExistingServerView())));
    }

    bool Registered(const TOmbrelChatServer* session) const { return session->State() == TSessionState::ssRegistered; }

    // The default has no TLS options. The certificate test puts another fixture in its place
    // before anything is started.
    std::unique_ptr<AthemeFixture> Services = std::make_unique<AthemeFixture>();
};

TEST_F(SessionServicesTest, PlainLogsInToTheRegisteredAccount)
{
    StartServices();
    if (HasFatalFailure() || IsSkipped()) {
        return;
    }
    TOmbrelChatServer* session = AddRealSession(TSaslMechanism::smPlain);
    session->Connect();
    // Waiting for either outcome lets a refused login end the wait as soon as the link closes. The
    // next assertion then tells the two apart and prints the server view and the services' log.
    ASSERT_TRUE(Pump([&] { return Registered(session) || !session->Connected(); })) << ServerText(session);
    ASSERT_TRUE(Registered(session)) << ServerText(session) << Services->Log();
    EXPECT_THAT(ServerText(session), HasSubstr("SASLでログインしました: SASL authentication successful"));
    EXPECT_THAT(ServerText(session), HasSubstr("You are now logged in as taro"));
    EXPECT_TRUE(Errors.empty());
}

struct TRefusedCase {
    const char* Name;
    // With false the refused login is only reported and the registration goes on without an
    // account; with true the link ends.
    bool FailDisconnect;
};

class SessionServicesRefusedTest : public SessionServicesTest, public ::testing::WithParamInterface<TRefusedCase> {};

TEST_P(SessionServicesRefusedTest, AWrongPasswordShowsTheServersReasonAndGoesOnOrDisconnectsAsSet)
{
    StartServices();
    if (HasFatalFailure() || IsSkipped()) {
        return;
    }
    TOmbrelChatServer* session = AddRealSession(TSaslMechanism::smPlain, "wrong");
    session->Setting()->SetSaslFailDisconnect(GetParam().FailDisconnect);
    session->Connect();
    // Both rows pass here, one by registering and one by losing the link. The branches below check
    // which of the two it was.
    ASSERT_TRUE(Pump([&] { return Registered(session) || !session->Connected(); })) << ServerText(session);
    EXPECT_THAT(ServerText(session), Not(HasSubstr("logged in")));
    if (GetParam().FailDisconnect) {
        // The view of a link that is not retried starts empty; the disconnect line and the error
        // dialog carry the reason.
        EXPECT_FALSE(Registered(session));
        EXPECT_THAT(ServerText(session), HasSubstr("SASL authentication failed"));
        // An entry reads server index, disconnect code and reason, so the refusal must arrive
        // under its own code together with the server's text.
        EXPECT_THAT(Errors,
                    ::testing::ElementsAre("0|" + std::to_string(dcSaslFailed) + "|SASL authentication failed"));
        EXPECT_TRUE(Timers.Pending.empty()); // no retry only to be refused again
    } else {
        EXPECT_THAT(ServerText(session), HasSubstr("SASLでログインできませんでした: SASL authentication failed"));
        ASSERT_TRUE(Pump([&] { return Registered(session); }));
        EXPECT_TRUE(Errors.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Settings, SessionServicesRefusedTest,
                         ::testing::Values(TRefusedCase{"GoesOnWithoutLogin", false},
                                           TRefusedCase{"Disconnects", true}),
                         [](const auto& testCase) { return std::string(testCase.param.Name); });

TEST_F(SessionServicesTest, ExternalLogsInByTheClientCertificateOverTls)
{
    testing::TTestAuthority authority(Temp.Path());
    ASSERT_TRUE(authority.Ok()) << authority.Error();
    const testing::TCertificateFiles serverFiles = authority.Issue("server", {});
    testing::TCertificateRequest clientRequest;
    // The certificate is tied to the account by its fingerprint, given to StartServices below. The
    // DNS names and addresses are emptied, which leaves the common name as the only name
    // requested.
    clientRequest.CommonName = Account;
    clientRequest.DnsNames = {};
    clientRequest.Addresses = {};
    const testing::TCertificateFiles clientFiles = authority.Issue("client", clientRequest);
    ASSERT_TRUE(authority.Ok()) << authority.Error();
    testing::TInspirCdOptions options;
    options.TlsCertificateFile = serverFiles.Certificate;
    options.TlsKeyFile = serverFiles.Key;
    // The TLS files go in through the constructor, so the fixture is replaced while it is still
    // unstarted. StartServices then starts the new one and registers the account with the
    // certificate's SHA-256 fingerprint.
    Services = std::make_unique<AthemeFixture>(options);
    StartServices(clientFiles.Sha256);
    if (HasFatalFailure() || IsSkipped()) {
        return;
    }
    ::setenv("SSL_CERT_FILE", authority.CertificateFile().c_str(), 1);
    testing::UseLinkedTlsClients();
    // The password is empty, so the login rests on the certificate alone. The three setters that
    // follow replace the plain address and port that AddRealSession filled in, and all of them
    // must run before Connect.
    TOmbrelChatServer* session = AddRealSession(TSaslMechanism::smExternal, "");
    session->Setting()->SetServer("localhost");
    session->Setting()->SetPort(Services->Server().TlsPort());
    session->Setting()->SetUseTLS(true);
    session->Setting()->SetClientCertificate(clientFiles.Certificate);
    session->Connect();
    // The result is kept in a variable so that the environment variable is removed before an
    // assertion can return from the test. Asserting directly on Pump would leave it set for later
    // tests in the same process when the wait fails.
    const bool ended = Pump([&] { return Registered(session) || !session->Connected(); });
    ::unsetenv("SSL_CERT_FILE");
    ASSERT_TRUE(ended) << ServerText(session);
    ASSERT_TRUE(Registered(session)) << ServerText(session) << WideToUtf8(session->IRC().DisconnectReason);
    EXPECT_THAT(ServerText(session), HasSubstr("SASLでログインしました: SASL authentication successful"));
    EXPECT_THAT(ServerText(session), HasSubstr("You are now logged in as taro"));
}

} // namespace
} // namespace ombrel
