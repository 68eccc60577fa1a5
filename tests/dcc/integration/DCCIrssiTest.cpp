// Files both ways between our engines and irssi, offered through ngircd on loopback.
#include "dcc/CDCC.h"
#include "irc/ZavAVE.h"
#include "support/IrssiClient.h"
#include "support/NgircdFixture.h"
#include "support/RequiredProgram.h"
#include "support/TempFolder.h"
#include "text/CodePages.h"

#include <gtest/gtest.h>

namespace ombrel {
namespace {

using namespace std::chrono_literals;
using testing::TTempFolder;

std::string Pattern(std::size_t size)
{
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        // The first term repeats after 256 bytes; the second changes the values every 1000 bytes,
        // so that missing or misplaced parts show.
        bytes[i] = static_cast<char>((i * 7 + i / 1000) & 0xFF);
    }
    return bytes;
}

// Puts irssi and our engine into one channel of a local server before a test starts. Offers travel
// through that server, the files over a connection of their own.
class DCCIrssiTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The server comes first: both clients need its port, and irssi takes it from Options when
        // it is built.
        OMBREL_GTEST_START(Server);
        Options.Port = Server.Port();
        Irssi = std::make_unique<testing::IrssiClient>(Options);
        OMBREL_GTEST_START(*Irssi);
        std::filesystem::create_directories(Folder.File("irssi"));
        // Lets the tests read what irssi has received through Folder.
        ASSERT_TRUE(Irssi->Type("/set dcc_download_path " + Folder.File("irssi")));
        Engine.Host = u"127.0.0.1";
        Engine.Port = Server.Port();
        Engine.Nick = "ombrel";
        Engine.UserName = "ombrel";
        // The transfers matter here, not the pace of the chat lines around them.
        Engine.SendPace = {5, std::chrono::milliseconds(0)};
        Engine.RealName = u"DCC test";
        Engine.CodePages().Add(cpUTF8);
        Engine.OnJoinChannel = [this](TIRCSend*, TIRCChannel*) { Joined = true; };
        Engine.OnDCCSend = [this](TIRCSend*, TIRCUser* user, const WideString& fileName, const WideString& address,
                                  std::uint16_t port, std::int64_t size) {
            // The callback just records the offer; Size leaving -1 is the sign that one has come.
            Offer = {user->Nick(), WideToUtf8(fileName), WideToUtf8(address), port, size};
        };
        // The welcome ends with 376 after a message of the day or with 422 if there is none. The
        // second is an error reply and arrives by the other callback, so both set the flag.
        Engine.OnServerMessage = [this](TIRCSend*, int code, const WideString&) { Welcomed = Welcomed || code == 376; };
        Engine.OnErrorReply = [this](TIRCSend*, int code, const WideString&) { Welcomed = Welcomed || code == 422; };
        Engine.Connect();
        ASSERT_TRUE(Main->PumpUntil([&] { return Welcomed; }, 15s));
        Engine.Join(Utf8ToWide(Options.Channel), cpUTF8, u"");
        // The tests look irssi up in Users and use the result without a check, so its nick has to
        // be known before they run.
        ASSERT_TRUE(Main->PumpUntil([&] { return Joined && Engine.Users()->FindItem(Options.Nick) != nullptr; }, 15s));
    }

    void TearDown() override
    {
        // Comes before the transfers are destroyed, so that no worker is left waiting for Main.
        // Their callbacks also refer to locals of the test, which are gone by now.
        Main->Shutdown();
        Receiver.reset();
        DCCServer.reset();
    }

    // Waits until irssi has seen everything we sent so far: a line said after it reaches irssi later.
    bool IrssiCaughtUp(const std::string& mark)
    {
        Engine.PrivMsg(Utf8ToWide(Options.Channel), Utf8ToWide(mark));
        return Irssi->WaitForLog(mark, 10000);
    }

    // The last DCC offer the engine has reported, in UTF-8.
    struct TOffer {
        std::string Nick;
        std::string FileName;
        std::string Address;
        std::uint16_t Port = 0;
        std::int64_t Size = -1;
    };

    testing::NgircdFixture Server;
    testing::TIrssiOptions Options;
    std::unique_ptr<testing::IrssiClient> Irssi;
    TTempFolder Folder;
    // Declared before Engine, which is built with it.
    std::shared_ptr<TTestMainThread> Main = std::make_shared<TTestMainThread>();
    TIRCSend Engine{Main};
    bool Welcomed = false;
    bool Joined = false;
    TOffer Offer;
    std::unique_ptr<TDCCServer> DCCServer;
    std::unique_ptr<TDCCReciever> Receiver;
};

TEST_F(DCCIrssiTest, IrssiReceivesOurFileByteForByte)
{
    const std::string bytes = Pattern(300000);
    // The space in the name checks that it survives the offer and irssi's own handling.
    Folder.Write("out/for irssi.bin", bytes);
    bool finished = false;
    std::string error;
    DCCServer = std::make_unique<TDCCServer>(Main);
    DCCServer->OnSendFinished = [&](TDCCServerThread*) { finished = true; };
    DCCServer->OnSendError = [&](TDCCServerThread* thread) { error = WideToUtf8(thread->ErrorDesc()); };
    DCCServer->AddSendThread()->FileName = Folder.File("out/for irssi.bin");
    // Started before the offer is made, because the offer names the port the system has picked.
    DCCServer->Start(0);
    Engine.Users()
        ->FindItem(Options.Nick)
        ->DCCSendOffer("for irssi.bin", DCCServer->Port(), static_cast<std::int64_t>(bytes.size()));
    // Irssi can fetch nothing before it has seen the offer, so the command waits for the mark.
    ASSERT_TRUE(IrssiCaughtUp("offered"));
    ASSERT_TRUE(Irssi->Type("/dcc get ombrel"));
    // An error ends the wait too, so a failed transfer shows its text at once and not after 30
    // seconds.
    ASSERT_TRUE(Main->PumpUntil([&] { return finished || !error.empty(); }, 30s)) << Irssi->Screen();
    EXPECT_TRUE(finished) << error << Irssi->Screen();
    // Compared inside EXPECT_TRUE so that a mismatch prints irssi's screen and not 300000 bytes.
    EXPECT_TRUE(Folder.Read("irssi/for irssi.bin") == bytes) << Irssi->Screen();
}

TEST_F(DCCIrssiTest, WeReceiveIrssisFileByteForByte)
{
    const std::string bytes = Pattern(250000);
    Folder.Write("irssi-out/from-irssi.bin", bytes);
    ASSERT_TRUE(Irssi->Type("/dcc send ombrel " + Folder.File("irssi-out/from-irssi.bin")));
    ASSERT_TRUE(Main->PumpUntil([&] { return Offer.Size >= 0; }, 15s)) << Irssi->Screen();
    EXPECT_EQ(Offer.Nick, Options.Nick);
    EXPECT_EQ(Offer.FileName, "from-irssi.bin");
    EXPECT_EQ(Offer.Size, static_cast<std::int64_t>(bytes.size()));
    bool finished = false;
    std::string error;
    Receiver = std::make_unique<TDCCReciever>(Main);
    // The name comes from the peer, so it is reduced to a single file name before it becomes part
    // of a path.
    Receiver->TargetFile = Folder.File(WideToUtf8(DCCSafeFileName(Utf8ToWide(Offer.FileName))));
    Receiver->FileSize = Offer.Size;
    // Address and port are taken as offered: the receiver connects straight to irssi, not through
    // the server.
    Receiver->PeerHost = Offer.Address;
    Receiver->PeerPort = Offer.Port;
    // Both callbacks are in place before Start, since a short transfer could end right after it.
    Receiver->OnRecvFinished = [&](TDCCReciever*) { finished = true; };
    Receiver->OnRecvError = [&](TDCCReciever* thread) { error = WideToUtf8(thread->ErrorDesc()); };
    Receiver->Start();
    ASSERT_TRUE(Main->PumpUntil([&] { return finished || !error.empty(); }, 30s)) << Irssi->Screen();
    EXPECT_TRUE(finished) << error << Irssi->Screen();
    EXPECT_TRUE(Folder.Read("from-irssi.bin") == bytes);
}

} // namespace
} // namespace ombrel
