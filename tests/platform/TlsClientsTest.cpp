#include "platform/TlsClients.h"

#include <gtest/gtest.h>
#include <thread>

namespace ombrel {
namespace {

// A loopback peer that answers a connect with a plain IRC line, as a port without TLS does.
struct TPlainPeer {
    TTcpListener Listener;
    std::thread Serving;

    TPlainPeer()
    {
        EXPECT_TRUE(Listener.Listen("127.0.0.1", 0));
        Serving = std::thread([this] {
            if (auto peer = Listener.Accept(5000)) {
                peer->Write(":irc.example NOTICE * :*** Looking up your hostname\r\n");
                std::string line;
                peer->ReadLine(line, 5000); // until the client hangs up
            }
        });
    }
    ~TPlainPeer() { Serving.join(); }
};

// The clients below fail before any connect is made.
constexpr std::uint16_t kNoPort = 9;

struct TUnloadableCase {
    const char* Name;
    std::string Module;
    std::string Why; // a piece of the error text
};

class TlsModuleFailureTest : public ::testing::TestWithParam<TUnloadableCase> {};

TEST_P(TlsModuleFailureTest, EveryConnectFailsWithTheReason)
{
    SetTlsClientMaker(TlsModuleMaker(GetParam().Module));
    for (int attempt = 0; attempt < 2; ++attempt) {
        auto client = NewTlsClient({});
        EXPECT_FALSE(client->Connect("127.0.0.1", kNoPort));
        EXPECT_EQ(client->LastError().Code, tlsHandshakeFailed);
        EXPECT_NE(client->LastError().Text.find(GetParam().Why), std::string::npos) << client->LastError().Text;
        client->Close();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Modules, TlsModuleFailureTest,
    ::testing::Values(TUnloadableCase{"RelativePath", "ombrelirc-tls.so", "folder is unknown"},
                      TUnloadableCase{"Missing", "/nonexistent/ombrelirc-tls.so", "cannot be loaded"},
                      TUnloadableCase{"WithoutTheExport", OMBREL_TEST_OTHER_MODULE, "no OmbrelCreateTlsClient"}),
    [](const auto& testCase) { return std::string(testCase.param.Name); });

TEST(TlsClientsTest, WithoutAMakerAConnectFailsAndSaysSo)
{
    SetTlsClientMaker(nullptr);
    auto client = NewTlsClient({});
    EXPECT_FALSE(client->Connect("127.0.0.1", kNoPort));
    EXPECT_EQ(client->LastError().Code, tlsHandshakeFailed);
    client->Close();
}

// This test links no OpenSSL: the client that tells a plain port from TLS came from the module.
TEST(TlsClientsTest, TheModuleMakesRealClients)
{
    SetTlsClientMaker(TlsModuleMaker(OMBREL_TEST_TLS_MODULE));
    TPlainPeer peer;
    auto client = NewTlsClient({});
    EXPECT_FALSE(client->Connect("127.0.0.1", peer.Listener.Port()));
    EXPECT_EQ(client->LastError().Code, tlsNotTls) << client->LastError().Text;
    client->Close();
}

} // namespace
} // namespace ombrel
