/*
 * Checks how a list of IRC servers and their channels is loaded from Servers.ini, saved, copied,
 * streamed and searched. The file tests share a temporary folder and a credential store: they
 * write raw text or fill a list, load or save it, then look at the file, the store and a second
 * list loaded from both. Passwords normally travel through the store and not the file, so a save
 * and the load that follows must use the same store. Copying, streaming and lookups are tested in
 * memory, without a file.
 */
#include "settings/CConnect.h"

#include "platform/Credentials.h"
#include "settings/IniFile.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>
#include <sstream>

namespace ombrel {
namespace {

// A credential store with a keyring behind it: what it stores is kept for good.
class TKeyringCredentials : public TMemoryCredentials {
public:
    // The result tells the saver that the secret is kept durably, so it may take the clear text
    // out of the file. With the plain base class, old clear-text passwords stay there, as
    // ClearTextPasswordsStayWithoutAKeyring shows.
    bool Store(const std::string& section, const std::string& key, const std::string& secret) override
    {
        TMemoryCredentials::Store(section, key, secret);
        return true;
    }
};

class CConnectTest : public ::testing::Test {
protected:
    std::string FileName() const { return FFolder.File("Servers.ini"); }
    void WriteFile(const std::string& text) const { FFolder.Write("Servers.ini", text); }
    std::string ReadFile() const { return FFolder.Read("Servers.ini"); }
    // Drops the report that LoadFromIni returns; tests that need Damaged, CountsCut or
    // ClearTextPasswords call LoadFromIni themselves.
    void Load(TIRCConnectServerList& list) const { list.LoadFromIni(FileName(), FCredentials); }
    // A failed ASSERT_TRUE leaves just this helper: the test is marked as failed but runs on.
    // Tests that expect a failed save, or use another store, call SaveToIni directly.
    void Save(const TIRCConnectServerList& list) { ASSERT_TRUE(list.SaveToIni(FileName(), FCredentials)); }

    testing::TTempFolder FFolder;
    TKeyringCredentials FCredentials;
};

// Two servers, the first with alternative servers, macros, masks and two channels with keys.
void FillSample(TIRCConnectServerList& list)
{
    TIRCConnectServer* a = list.Add();
    a->SetName("IRCnet");
    a->SetPassword("server-secret-1");
    // The alternative addresses keep the order in which they are added: irc1.example becomes
    // Server<0> and irc2.example Server<1>, apart from the main address set below.
    a->AddServer("irc1.example", 6668);
    a->AddServer("irc2.example", 6669);
    a->SetServer("irc.example");
    a->SetPort(6667);
    a->SetUserName("taro");
    a->SetHandle("taro_");
    // Texts are held as Shift-JIS bytes, whose second byte can be an ASCII character: 0x59 here is
    // also "Y", and 0x7B in the channel name below is also "{". Loading and saving must keep such
    // pairs whole.
    a->SetRealName("\x91\xBE\x98\x59"); // 太郎
    a->SetSameNameType(TSameNameType::sntNumber);
    a->SetUseUTF8(true);
    // False here and for HiddenMode is the opposite of what a missing key gives on loading, so a
    // round trip shows that a stored 0 is respected.
    a->SetAutoConnect(false);
    a->SetOutMessage("bye");
    a->SetHiddenMode(false);
    a->SetLoginCommand("MODE taro +w");
    // Given out of order, because the list sorts macro names: the file shows a.tmf before b.tmf.
    a->SetUseMacros({"b.tmf", "a.tmf"});
    a->SetAutoOP({"*!*@*.example", "hanako!*@*"});
    TIRCConnectChannel* c0 = a->Add();
    c0->SetName("#\x93\xFA\x96\x7B"); // #日本
    c0->SetPassWord("channel-secret-1");
    c0->SetAutoConnect(true);
    c0->SetLogged(false);
    c0->SetDefaultTopic("topic");
    c0->SetDefaultMode("+tn");
    c0->SetCheckCall(true);
    c0->SetAutoOP({"*!~jiro@*"});
    TIRCConnectChannel* c1 = a->Add();
    c1->SetName("#b");
    c1->SetPassWord("channel-secret-2");
    TIRCConnectServer* b = list.Add();
    // The second server has no password and no channels, so it must add nothing to the credential
    // store.
    b->SetName("Other");
    b->SetServer("other.example");
    b->SetPort(7000);
}

// Leaves out Codepage and Identifer, which Assign resets to 0 in the copy. Tests that care about
// them check them on their own.
void ExpectSameChannel(const TIRCConnectChannel& a, const TIRCConnectChannel& b)
{
    EXPECT_EQ(a.Name(), b.Name());
    EXPECT_EQ(a.PassWord(), b.PassWord());
    EXPECT_EQ(a.AutoConnect(), b.AutoConnect());
    EXPECT_EQ(a.Logged(), b.Logged());
    EXPECT_EQ(a.DefaultTopic(), b.DefaultTopic());
    EXPECT_EQ(a.DefaultMode(), b.DefaultMode());
    EXPECT_EQ(a.CheckCall(), b.CheckCall());
    EXPECT_EQ(a.AutoOP(), b.AutoOP());
}

// Covers the channels too, but not the TLS and SASL settings, which
// TlsAndSaslKeysRoundTripWithTheirPasswordInTheStore checks separately.
void ExpectSameServer(const TIRCConnectServer& a, const TIRCConnectServer& b)
{
    EXPECT_EQ(a.Name(), b.Name());
    EXPECT_EQ(a.Password(), b.Password());
    EXPECT_EQ(a.Servers(), b.Servers());
    EXPECT_EQ(a.Server(), b.Server());
    EXPECT_EQ(a.Port(), b.Port());
    EXPECT_EQ(a.UserName(), b.UserName());
    EXPECT_EQ(a.Handle(), b.Handle());
    EXPECT_EQ(a.RealName(), b.RealName());
    EXPECT_EQ(a.SameNameType(), b.SameNameType());
    EXPECT_EQ(a.UseUTF8(), b.UseUTF8());
    EXPECT_EQ(a.AutoConnect(), b.AutoConnect());
    EXPECT_EQ(a.OutMessage(), b.OutMessage());
    EXPECT_EQ(a.HiddenMode(), b.HiddenMode());
    EXPECT_EQ(a.LoginCommand(), b.LoginCommand());
    EXPECT_EQ(a.UseMacros(), b.UseMacros());
    EXPECT_EQ(a.AutoOP(), b.AutoOP());
    // Must stop here when the counts differ, or the loop would ask b for channels it does not
    // have.
    ASSERT_EQ(a.Count(), b.Count());
    for (int c = 0; c < a.Count(); ++c)
        ExpectSameChannel(*a.Items(c), *b.Items(c));
}

TEST_F(CConnectTest, LoadingMakesNamesUniqueIgnoringCase)
{
    struct TCase {
        std::vector<std::string> Names; // an empty entry: no section at all
        std::vector<std::string> Expected;
    };
    // A clash gets the lowest number that is free, ignoring case, and keeps its own spelling. In
    // the third row "A" clashes with "a" and "A1" would clash with "a1", so it becomes "A2". In
    // the last row the two absent sections are skipped, and "B" becomes "B1".
    const TCase cases[] = {
        {{"IRCnet", "IRCnet", "ircnet"}, {"IRCnet", "IRCnet1", "ircnet2"}},
        {{"Freenode", "Freenode"}, {"Freenode", "Freenode1"}},
        {{"a", "a1", "A"}, {"a", "a1", "A2"}},
        {{"", "", ""}, {}},
        {{"", "b", "", "B"}, {"b", "B1"}},
    };
    for (const TCase& c : cases) {
        // Count includes the empty entries, so the file promises sections that it does not hold.
        std::string text = "[Servers]\nCount=" + std::to_string(c.Names.size()) + "\n";
        for (std::size_t n = 0; n < c.Names.size(); ++n)
            if (!c.Names[n].empty())
                text += "[Servers<" + std::to_string(n) + ">]\nName=" + c.Names[n] + "\n";
        WriteFile(text);
        TIRCConnectServerList list;
        Load(list);
        // Stops on a wrong count before the loop indexes Expected with it.
        ASSERT_EQ(list.Count(), static_cast<int>(c.Expected.size()));
        for (int n = 0; n < list.Count(); ++n)
            EXPECT_EQ(list.Items(n)->Name(), c.Expected[static_cast<std::size_t>(n)]) << text;
    }
}

TEST_F(CConnectTest, SavingWritesTheUniqueNames)
{
    WriteFile("[Servers]\nCount=2\n[Servers<0>]\nName=Freenode\n[Servers<1>]\nName=Freenode\n");
    TIRCConnectServerList list;
    Load(list);
    Save(list);
    // Looks at the file itself: loading it into a list again would make the names unique once more
    // and hide a file that still held Freenode twice.
    TIniFile ini(FileName());
    EXPECT_EQ(ini.ReadString(u"Servers<1>", u"Name", u""), u"Freenode1");
}

TEST_F(CConnectTest, MissingKeysTakeTheirDefaults)
{
    // Server 0 lacks nearly every key, server 1 has a port that is no number and a SameNameType
    // outside the known values, and server 2 has a port above 65535. Each of these must fall back
    // to the default and not make the load fail.
    WriteFile("[Servers]\nCount=3\n"
              "[Servers<0>]\nName=a\nChannels=1\n<0>.Name=#a\n"
              "[Servers<1>]\nName=b\nUseUTF8=1\nPort=abc\nSameNameType=9\nChannels=2\n<0>.Name=#b\n"
              "<1>.Name=#c\n<1>.CodePage=932\n"
              "[Servers<2>]\nName=c\nPort=70000\n");
    TIRCConnectServerList list;
    Load(list);
    ASSERT_EQ(list.Count(), 3);
    const TIRCConnectServer& a = *list.Items(0);
    EXPECT_EQ(a.Port(), 6667);
    EXPECT_TRUE(a.AutoConnect());
    EXPECT_TRUE(a.HiddenMode());
    EXPECT_FALSE(a.UseUTF8());
    EXPECT_EQ(a.SameNameType(), TSameNameType::sntFirstConfirm);
    EXPECT_TRUE(a.Servers().empty());
    const TIRCConnectChannel& ca = *a.Items(0);
    EXPECT_EQ(ca.DefaultMode(), "+sn");
    EXPECT_TRUE(ca.AutoConnect());
    EXPECT_TRUE(ca.Logged());
    EXPECT_TRUE(ca.CheckCall());
    // The code page of a channel without its own key follows the server: 50220 here, 65001 for
    // server 1, which has UseUTF8=1. A CodePage key of its own, 932 on the second channel there,
    // wins over both.
    EXPECT_EQ(ca.Codepage(), 50220);
    EXPECT_EQ(ca.Owner(), &a);

    const TIRCConnectServer& b = *list.Items(1);
    EXPECT_EQ(b.Port(), 6667);
    EXPECT_EQ(b.SameNameType(), TSameNameType::sntFirstConfirm);
    EXPECT_EQ(b.Items(0)->Codepage(), 65001);
    EXPECT_EQ(b.Items(1)->Codepage(), 932);
    EXPECT_EQ(list.Items(2)->Port(), 6667) << "a port out of range reads as the default";
}

// The defaults belong to loading, not to the objects: a new server has port 0 and AutoConnect off,
// where a file without these keys gives 6667 and on. Code that adds entries must set the values
// itself.
TEST_F(CConnectTest, ObjectsMadeInCodeStartEmpty)
{
    TIRCConnectServerList list;
    TIRCConnectServer* server = list.Add();
    EXPECT_EQ(server->Port(), 0);
    EXPECT_FALSE(server->AutoConnect());
    EXPECT_FALSE(server->HiddenMode());
    EXPECT_EQ(server->Owner(), &list);
    TIRCConnectChannel* channel = server->Add();
    EXPECT_EQ(channel->DefaultMode(), "");
    EXPECT_FALSE(channel->AutoConnect());
    EXPECT_EQ(channel->Codepage(), 0);
    EXPECT_EQ(channel->Owner(), server);
}

// Counts are read as what the file holds: an entry whose section or key is absent is not made.
TEST_F(CConnectTest, CountsAreReadAsWhatTheFileHolds)
{
    // The gaps close up while loading. Section 1 is absent, so "c" from section 2 becomes item 1;
    // of three promised channels just <1> has a name and becomes item 0. Macros promises 99999999
    // entries and yields one, so a count must not be trusted as a size.
    WriteFile("[Servers]\nCount=3\n[Servers<0>]\nName=a\nChannels=3\n<1>.Name=#b\nAutoOP=2\nAutoOP<1>=x!*@*\n"
              "Macros=99999999\nMacros<0>=m\nServers=2\nServer<1>=irc.example\nPort<1>=7000\n"
              "[Servers<2>]\nName=c\n");
    TIRCConnectServerList list;
    const TServersFileReport report = list.LoadFromIni(FileName(), FCredentials);
    EXPECT_FALSE(report.Damaged);
    // A cut count is a milder finding than damage: the entries that exist are still used.
    EXPECT_TRUE(report.CountsCut);
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Items(1)->Name(), "c");
    ASSERT_EQ(list.Items(0)->Count(), 1);
    EXPECT_EQ(list.Items(0)->Items(0)->Name(), "#b");
    EXPECT_EQ(list.Items(0)->AutoOP(), std::vector<AnsiString>{"x!*@*"});
    EXPECT_EQ(list.Items(0)->UseMacros(), std::vector<AnsiString>{"m"});
    EXPECT_EQ(list.Items(0)->Servers(), (std::vector<TServerAddress>{{"irc.example", 7000}}));

    TIRCConnectServerList saved;
    FillSample(saved);
    Save(saved);
    // Guards against a false alarm. The save goes over the file with the wrong counts, so it also
    // shows that saving corrects them.
    EXPECT_FALSE(saved.LoadFromIni(FileName(), FCredentials).CountsCut) << "our own files hold what they count";
}

// What makes Servers.ini unreadable: then nothing of it is used.
TEST_F(CConnectTest, DamagedFilesAreNotRead)
{
    const std::string server = "[Servers<0>]\nName=a\n";
    // A count that is negative, absurdly high or no number marks the file as damaged, as do binary
    // content and a zero byte. Count=1000 with one section is merely cut, and a zero count, a
    // missing [Servers] section or an empty file is normal. The zero byte is appended as a char,
    // because inside a literal it would end the text.
    const struct {
        std::string Text;
        bool Damaged;
    } cases[] = {
        {"[Servers]\nCount=-5\n" + server, true},
        {"[Servers]\nCount=1000000\n" + server, true},
        {"[Servers]\nCount=many\n" + server, true},
        {"\x8f\x13\xfe\x01 Count=1\n\x9a\xe0\x7f", true},
        {std::string("[Servers]\nCount=1\n") + '\0' + server, true},
        {"[Servers]\nCount=1000\n" + server, false},
        {"[Servers]\nCount=0\n" + server, false},
        {server, false},
        {"", false},
    };
    for (const auto& c : cases) {
        WriteFile(c.Text);
        TIRCConnectServerList list;
        const TServersFileReport report = list.LoadFromIni(FileName(), FCredentials);
        EXPECT_EQ(report.Damaged, c.Damaged) << c.Text;
        // List contents are checked just for damaged files; the other rows are about not raising
        // the alarm.
        if (c.Damaged) {
            EXPECT_EQ(list.Count(), 0) << c.Text;
        }
    }
}

TEST_F(CConnectTest, WritesTheKeysInTheirOrder)
{
    TIRCConnectServerList list;
    FillSample(list);
    Save(list);
    // Pins the layout byte for byte: alternative servers come before the main one, macros and
    // masks after the channels, and lines end in CRLF. There is no line for passwords, code pages,
    // TLS or SASL, since these are left out at their sample values.
    const std::string expected = "[Servers]\r\nCount=2\r\n\r\n"
                                 "[Servers<0>]\r\nName=IRCnet\r\nServers=2\r\n"
                                 "Server<0>=irc1.example\r\nPort<0>=6668\r\nServer<1>=irc2.example\r\nPort<1>=6669\r\n"
                                 "Server=irc.example\r\nPort=6667\r\nUserName=taro\r\nHandle=taro_\r\n"
                                 "RealName=\x91\xBE\x98\x59\r\nSameNameType=3\r\nUseUTF8=1\r\nAutoConnect=0\r\n"
                                 "OutMessage=bye\r\nHiddenMode=0\r\nLoginCommand=MODE taro +w\r\nChannels=2\r\n"
                                 "<0>.Name=#\x93\xFA\x96\x7B\r\n<0>.AutoConnect=1\r\n<0>.SaveLog=0\r\n"
                                 "<0>.DefaultTopic=topic\r\n<0>.DefaultMode=+tn\r\n<0>.CheckCall=1\r\n"
                                 "<0>.AutoOP.Count=1\r\n<0>.AutoOP<0>=*!~jiro@*\r\n"
                                 "<1>.Name=#b\r\n<1>.AutoConnect=0\r\n<1>.SaveLog=0\r\n<1>.DefaultTopic=\r\n"
                                 "<1>.DefaultMode=\r\n<1>.CheckCall=0\r\n<1>.AutoOP.Count=0\r\n"
                                 "Macros=2\r\nMacros<0>=a.tmf\r\nMacros<1>=b.tmf\r\n"
                                 "AutoOP=2\r\nAutoOP<0>=*!*@*.example\r\nAutoOP<1>=hanako!*@*\r\n\r\n";
    // Compares just the start of the file, so the section of the second server may grow without
    // breaking this test.
    EXPECT_EQ(ReadFile().substr(0, expected.size()), expected);
}

TEST_F(CConnectTest, RoundTripKeepsPasswordsInTheStoreOnly)
{
    TIRCConnectServerList list;
    FillSample(list);
    Save(list);
    const std::string file = ReadFile();
    for (const char* secret : {"server-secret-1", "channel-secret-1", "channel-secret-2", "secret"})
        EXPECT_EQ(file.find(secret), std::string::npos) << secret;
    // Catches both key names, Password of a server and <n>.Pass of a channel, so not even an empty
    // password line may remain.
    EXPECT_EQ(file.find("Pass"), std::string::npos);
    EXPECT_EQ(FCredentials.Read("Servers<0>", "Password"), "server-secret-1");
    EXPECT_EQ(FCredentials.Read("Servers<0>", "<1>.Pass"), "channel-secret-2");
    // One server password and two channel keys; the second server's empty password makes no entry.
    EXPECT_EQ(FCredentials.Count(), 3u);

    TIRCConnectServerList again;
    Load(again);
    ASSERT_EQ(again.Count(), 2);
    for (int n = 0; n < 2; ++n)
        ExpectSameServer(*list.Items(n), *again.Items(n));
    // No CodePage key was written, so the value comes from the server's UseUTF8=1.
    // ExpectSameChannel does not compare it.
    EXPECT_EQ(again.Items(0)->Items(0)->Codepage(), 65001);
}

TEST_F(CConnectTest, TlsAndSaslKeysRoundTripWithTheirPasswordInTheStore)
{
    TIRCConnectServerList list;
    FillSample(list);
    // Changes the second server, so that the first can show how a server without these keys loads.
    TIRCConnectServer* server = list.Items(1);
    server->SetUseTLS(true);
    server->SetTrustedFingerprint("AB:CD");
    server->SetClientCertificate("/home/taro/irc.pem");
    server->SetSaslMechanism(TSaslMechanism::smPlain);
    server->SetSaslAccount("taro");
    server->SetSaslPassword("sasl-secret");
    server->SetSaslFailDisconnect(true);
    Save(list);
    const std::string file = ReadFile();
    // One unbroken piece of text, so it checks the order of the keys as well as their values, and
    // that no password line stands between SaslAccount and SaslFailDisconnect.
    EXPECT_NE(file.find("UseTLS=1\r\nTrustedFingerprint=AB:CD\r\nClientCertificate=/home/taro/irc.pem\r\n"
                        "SaslMechanism=1\r\nSaslAccount=taro\r\nSaslFailDisconnect=1\r\n"),
              std::string::npos)
        << file;
    EXPECT_EQ(file.find("sasl-secret"), std::string::npos);
    EXPECT_EQ(FCredentials.Read("Servers<1>", "SaslPassword"), "sasl-secret");

    TIRCConnectServerList again;
    Load(again);
    const TIRCConnectServer* loaded = again.Items(1);
    EXPECT_TRUE(loaded->UseTLS());
    EXPECT_EQ(loaded->TrustedFingerprint(), "AB:CD");
    EXPECT_EQ(loaded->ClientCertificate(), "/home/taro/irc.pem");
    EXPECT_EQ(loaded->SaslMechanism(), TSaslMechanism::smPlain);
    EXPECT_EQ(loaded->SaslAccount(), "taro");
    EXPECT_EQ(loaded->SaslPassword(), "sasl-secret");
    EXPECT_TRUE(loaded->SaslFailDisconnect());
    EXPECT_FALSE(again.Items(0)->UseTLS()); // absent in the file: off

    // Turned off again, the keys leave the file and the password the store.
    TIRCConnectServer* edited = again.Items(1);
    edited->SetUseTLS(false);
    edited->SetSaslMechanism(TSaslMechanism::smNone);
    edited->SetSaslAccount("");
    edited->SetSaslPassword("");
    edited->SetSaslFailDisconnect(false);
    edited->SetTrustedFingerprint("");
    edited->SetClientCertificate("");
    // Saves over the file that still holds the keys, so they must be deleted from it and not
    // merely left unwritten.
    Save(again);
    // "Sasl" stands for every key that starts with it.
    for (const char* key : {"UseTLS", "Sasl", "TrustedFingerprint", "ClientCertificate"})
        EXPECT_EQ(ReadFile().find(key), std::string::npos) << key;
    EXPECT_FALSE(FCredentials.Read("Servers<1>", "SaslPassword"));
}

TEST_F(CConnectTest, ClearTextPasswordsOfOlderFilesMoveToTheStore)
{
    // Besides the passwords in use, the file holds two leftovers outside its counts: channel <4>
    // with Channels=1, and section Servers<3> with Count=1. Loading ignores them, but their
    // clear-text passwords must not survive the save.
    WriteFile("[Servers]\nCount=1\n"
              "[Servers<0>]\nName=old\nPassword=hunter2\nChannels=1\n<0>.Name=#a\n<0>.Pass=key1\n"
              "<4>.Name=#gone\n<4>.Pass=stale-key\n"
              "[Servers<3>]\nName=deleted\nPassword=stale-pw\n");
    // The store holds a leftover as well, which the save has to remove along with the one in the
    // file.
    FCredentials.Store("Servers<3>", "Password", "stale-pw");
    TIRCConnectServerList list;
    Load(list);
    EXPECT_EQ(list.Items(0)->Password(), "hunter2");
    EXPECT_EQ(list.Items(0)->Items(0)->PassWord(), "key1");
    Save(list);

    const std::string file = ReadFile();
    for (const char* secret : {"hunter2", "key1", "stale-key", "stale-pw"})
        EXPECT_EQ(file.find(secret), std::string::npos) << secret;
    // The cleanup takes just the password lines; the rest of an unused section or channel is left
    // alone.
    EXPECT_NE(file.find("<4>.Name=#gone"), std::string::npos) << "other stale keys stay";
    EXPECT_NE(file.find("Name=deleted"), std::string::npos);
    EXPECT_EQ(FCredentials.Read("Servers<0>", "Password"), "hunter2");
    EXPECT_EQ(FCredentials.Read("Servers<0>", "<0>.Pass"), "key1");
    EXPECT_FALSE(FCredentials.Read("Servers<3>", "Password"));
    // The two passwords in use. Leftover secrets are dropped, not moved into the store.
    EXPECT_EQ(FCredentials.Count(), 2u);

    TIRCConnectServerList again;
    Load(again);
    EXPECT_EQ(again.Items(0)->Password(), "hunter2");
    EXPECT_EQ(again.Items(0)->Items(0)->PassWord(), "key1");
}

// Without a keyring a password of an older file stays in the file as it is, not only for this run; one
// that was never in the file does not go into it.
TEST_F(CConnectTest, ClearTextPasswordsStayWithoutAKeyring)
{
    WriteFile("[Servers]\nCount=2\n[Servers<0>]\nName=old\nPassword=hunter2\nChannels=1\n<0>.Name=#a\n<0>.Pass=key1\n"
              "[Servers<1>]\nName=new\n");
    // The plain memory store does not promise to keep anything after the run, so the file remains
    // the lasting place for the old passwords.
    TMemoryCredentials thisRunOnly;
    TIRCConnectServerList list;
    EXPECT_EQ(list.LoadFromIni(FileName(), thisRunOnly).ClearTextPasswords, 2);
    list.Items(1)->SetPassword("typed-now");
    int keptInClear = 0;
    ASSERT_TRUE(list.SaveToIni(FileName(), thisRunOnly, nullptr, &keptInClear));
    // Counts hunter2 and key1. The password typed in this run is not among them, because it is not
    // written to the file.
    EXPECT_EQ(keptInClear, 2);
    const std::string file = ReadFile();
    EXPECT_NE(file.find("Password=hunter2"), std::string::npos);
    EXPECT_NE(file.find("<0>.Pass=key1"), std::string::npos);
    EXPECT_EQ(file.find("typed-now"), std::string::npos);

    TIRCConnectServerList again;
    // An empty store stands for the next start of the program, so what is read below can come just
    // from the file.
    TMemoryCredentials nextRun;
    again.LoadFromIni(FileName(), nextRun);
    EXPECT_EQ(again.Items(0)->Password(), "hunter2");
    EXPECT_EQ(again.Items(0)->Items(0)->PassWord(), "key1");
}

TEST_F(CConnectTest, EmptiedPasswordIsForgotten)
{
    TIRCConnectServerList list;
    FillSample(list);
    Save(list);
    // Two ways to lose a password: emptying it, and deleting its channel. Store entries are named
    // by index, so <1>.Pass must go with channel 1, or a channel added there later could inherit
    // it. <0>.Pass must stay.
    list.Items(0)->SetPassword("");
    list.Items(0)->Delete(1);
    Save(list);
    EXPECT_FALSE(FCredentials.Read("Servers<0>", "Password"));
    EXPECT_FALSE(FCredentials.Read("Servers<0>", "<1>.Pass"));
    EXPECT_EQ(FCredentials.Read("Servers<0>", "<0>.Pass"), "channel-secret-1");
}

TEST_F(CConnectTest, SavingOverALongerFileLeavesStaleKeys)
{
    // The old file is longer than the sample in both directions, three servers against two and
    // three channels against two, and has a CodePage under an index that the sample uses.
    WriteFile("[Servers]\nCount=3\n[Servers<0>]\nName=x\nChannels=3\n<2>.Name=#old\n<0>.CodePage=932\n"
              "[Servers<1>]\nName=y\n[Servers<2>]\nName=third\n");
    TIRCConnectServerList list;
    FillSample(list);
    Save(list);
    TIniFile ini(FileName());
    EXPECT_EQ(ini.ReadInteger(u"Servers", u"Count", 0), 2);
    EXPECT_EQ(ini.ReadString(u"Servers<2>", u"Name", u""), u"third");
    // Saving does not clear the old entry. The new count of 2 is what keeps channel <2> from being
    // loaded.
    EXPECT_EQ(ini.ReadString(u"Servers<0>", u"<2>.Name", u""), u"#old");
    EXPECT_EQ(ini.ReadInteger(u"Servers<0>", u"Channels", 0), 2);

    TIRCConnectServerList again;
    Load(again);
    EXPECT_EQ(again.Count(), 2);
    EXPECT_EQ(again.Items(0)->Count(), 2);
    EXPECT_EQ(again.Items(0)->Items(0)->Codepage(), 932) << "a stray CodePage under a used index is read";
}

// Change is a plain function pointer, so the lambdas in the rows cannot capture anything.
struct TCodePageSaveCase {
    const char* Name;
    const char* Before; // the channel's CodePage line in the file, or ""
    void (*Change)(TIRCConnectChannel&);
    const char* After; // the line after saving, or "" for none
    std::int32_t ReadBack;
};

// A code page chosen in a dialog survives the restart; one learned from the joined channel does not.
TEST_F(CConnectTest, ChosenCodePagesAreSavedLearnedOnesAreNot)
{
    // The file has no UseUTF8, so a missing line reads as 50220. Choosing 50220 writes nothing
    // when there is no line, but over an old 65001 it must be written, or the old value would
    // return at the next load. A learned 65001 leaves both a line with 0 and a missing line as
    // they were.
    const TCodePageSaveCase cases[] = {
        {"chosen UTF-8", "", [](TIRCConnectChannel& c) { c.SetCodepage(65001); }, "<0>.CodePage=65001", 65001},
        {"chosen JIS over an earlier UTF-8", "<0>.CodePage=65001\n",
         [](TIRCConnectChannel& c) { c.SetCodepage(50220); }, "<0>.CodePage=50220", 50220},
        {"automatic over an earlier UTF-8", "<0>.CodePage=65001\n", [](TIRCConnectChannel& c) { c.SetCodepage(0); },
         "<0>.CodePage=0", 0},
        {"the default is not written", "", [](TIRCConnectChannel& c) { c.SetCodepage(50220); }, "", 50220},
        {"learned is not written", "<0>.CodePage=0\n", [](TIRCConnectChannel& c) { c.LearnCodepage(65001); },
         "<0>.CodePage=0", 0},
        {"learned without a key", "", [](TIRCConnectChannel& c) { c.LearnCodepage(65001); }, "", 50220},
        {"unchanged", "<0>.CodePage=65001\n", [](TIRCConnectChannel&) {}, "<0>.CodePage=65001", 65001},
    };
    for (const auto& c : cases) {
        WriteFile(std::string("[Servers]\nCount=1\n[Servers<0>]\nName=x\nChannels=1\n<0>.Name=#abc\n") + c.Before);
        TIRCConnectServerList list;
        Load(list);
        TIRCConnectChannel& channel = *list.Items(0)->Items(0);
        c.Change(channel);
        // The server dialog works on a copy given the code page and copies it back the same way.
        TIRCConnectChannel copy(list.Items(0));
        copy.Assign(&channel);
        // Assign does not carry the code page, so it is handed over separately in both directions.
        // This detour must neither lose a chosen value nor turn a learned one into a chosen one.
        copy.SetCodepage(channel.Codepage());
        channel.Assign(&copy);
        channel.SetCodepage(copy.Codepage());
        Save(list);
        const std::string file = ReadFile();
        // A row without an expected line demands that no CodePage key exists at all. The others
        // search with the line end included, so that the whole value has to match.
        if (*c.After == 0)
            EXPECT_EQ(file.find("<0>.CodePage="), std::string::npos) << c.Name;
        else
            EXPECT_NE(file.find(std::string(c.After) + "\r\n"), std::string::npos) << c.Name;
        TIRCConnectServerList again;
        Load(again);
        EXPECT_EQ(again.Items(0)->Items(0)->Codepage(), c.ReadBack) << c.Name;
    }
}

TEST_F(CConnectTest, ShiftJisAndUtf8FilesReadAlike)
{
    // The same name as Shift-JIS, as UTF-8, and as UTF-8 with a byte order mark. The mark must not
    // hide the first section header, and in memory all three give the same Shift-JIS bytes.
    const std::string names[] = {"[Servers]\nCount=1\n[Servers<0>]\nName=\x83\x65\x83\x58\x83\x67\n",
                                 "[Servers]\nCount=1\n[Servers<0>]\nName=テスト\n",
                                 "\xEF\xBB\xBF[Servers]\nCount=1\n[Servers<0>]\nName=テスト\n"};
    for (const std::string& text : names) {
        WriteFile(text);
        TIRCConnectServerList list;
        Load(list);
        ASSERT_EQ(list.Count(), 1);
        EXPECT_EQ(list.Items(0)->Name(), "\x83\x65\x83\x58\x83\x67");
    }
}

TEST_F(CConnectTest, UnwritableFileIsReported)
{
    TIRCConnectServerList list;
    FillSample(list);
    std::string error;
    // The folder "missing" does not exist, so the file cannot be created there. The save must
    // return false and name the file in the error text.
    EXPECT_FALSE(list.SaveToIni(FFolder.File("missing/Servers.ini"), FCredentials, &error));
    EXPECT_NE(error.find("Servers.ini"), std::string::npos);
}

TEST(CConnectServerTest, UseMacrosAreSortedWithoutDuplicates)
{
    TIRCConnectServer server;
    // Duplicates are found ignoring case and the first spelling stays: "a.tmf" is dropped because
    // "A.tmf" is already there.
    for (const char* name : {"b.tmf", "A.tmf", "a.tmf"})
        server.AddUseMacro(name);
    EXPECT_EQ(server.UseMacros(), (std::vector<AnsiString>{"A.tmf", "b.tmf"}));
    // Replaces the earlier names instead of adding to them; the same sorting and case rule
    // applies.
    server.SetUseMacros({"z.tmf", "Z.TMF", "m.tmf"});
    EXPECT_EQ(server.UseMacros(), (std::vector<AnsiString>{"m.tmf", "z.tmf"}));
}

TEST(CConnectServerTest, LookupsByName)
{
    TIRCConnectServerList list;
    FillSample(list);
    TIRCConnectServer& server = *list.Items(0);
    TIRCConnectChannel* b = server.Items(1);
    b->SetName("#test");
    // Channel names are matched ignoring case, as the two spellings here show.
    EXPECT_EQ(server.FindChannel("#Test"), b);
    EXPECT_EQ(server.IndexOfChannel("#TEST"), 1);
    EXPECT_EQ(server.FindChannel("#none"), nullptr);
    EXPECT_EQ(server.IndexOfChannel("#none"), -1);
    EXPECT_EQ(list.IndexOfName("Other"), 1);
    // Server names, by contrast, are matched exactly: the list holds "IRCnet".
    EXPECT_EQ(list.IndexOfName("ircnet"), -1);
    EXPECT_EQ(server.GetServer(1), (TServerAddress{"irc2.example", 6669}));
    // An index outside the list, here 2 with two entries and -1, gives an empty address instead of
    // an error.
    EXPECT_EQ(server.GetServer(2), TServerAddress{});
    EXPECT_EQ(server.GetServer(-1), TServerAddress{});
    EXPECT_EQ(list.Items(1)->Index(), 1);
    // A server that belongs to no list has no position.
    EXPECT_EQ(TIRCConnectServer().Index(), -1);
}

TEST(CConnectAssignTest, DeepCopyOfTheWholeTree)
{
    TIRCConnectServerList source;
    FillSample(source);
    // Both values are set just to show that they are not copied: they read as 0 in the copy below.
    source.Items(0)->Items(0)->SetCodepage(932);
    source.Items(0)->Items(0)->SetIdentifer(7);
    TIRCConnectServerList copy;
    copy.Assign(&source);
    ASSERT_EQ(copy.Count(), 2);
    for (int n = 0; n < 2; ++n) {
        EXPECT_NE(copy.Items(n), source.Items(n));
        // Each copied entry must point to its new owner; a pointer back to the source would break
        // lookups and dangle once the source is gone.
        EXPECT_EQ(copy.Items(n)->Owner(), &copy);
        ExpectSameServer(*source.Items(n), *copy.Items(n));
    }
    TIRCConnectChannel& channel = *copy.Items(0)->Items(0);
    EXPECT_EQ(channel.Owner(), copy.Items(0));
    EXPECT_EQ(channel.Codepage(), 0);
    EXPECT_EQ(channel.Identifer(), 0);

    // Changes in the copy must not reach the source, neither in the mask list nor in a nested
    // channel.
    copy.Items(0)->SetAutoOP({});
    channel.SetName("#changed");
    EXPECT_EQ(source.Items(0)->AutoOP().size(), 2u);
    EXPECT_EQ(source.Items(0)->Items(0)->Name(), "#\x93\xFA\x96\x7B");
}

TEST(CConnectAssignTest, WrongDestinationRaisesTheAssignmentError)
{
    TIRCConnectServerList list;
    TIRCConnectChannel channel;
    try {
        channel.Assign(&list);
        // Reached when Assign does not throw. FAIL returns from the test, so the handler below is
        // not involved.
        FAIL();
    } catch (const EConvertError& e) {
        EXPECT_STREQ(e.what(), "TIRCConnectServerList を TIRCConnectChannel に代入することはできません");
    }
    // The list needs an entry here: the error arises when its server record is to become a channel
    // of the server.
    list.Add();
    TIRCConnectServer server;
    EXPECT_THROW(server.Assign(&list), EConvertError) << "a server record cannot become a channel";
}

TEST(CConnectStreamTest, ListFormHoldsTheChannelRecords)
{
    TIRCConnectServerList list;
    TIRCConnectServer* server = list.Add();
    server->SetName("not in the stream");
    TIRCConnectChannel* channel = server->Add();
    channel->SetName("#a");
    channel->SetAutoConnect(true);
    channel->SetDefaultMode("+n");
    std::ostringstream out;
    list.SaveToStream(out);
    // The length is given because the text holds zero bytes, at which the one-argument constructor
    // would stop: 4+4+3+1+1+1+1+3+1 = 19. Each text has its length in front, so "#a" takes three
    // bytes with its \x02.
    const std::string expected("\x01\x00\x00\x00"
                               "\x01\x00\x00\x00"
                               "\x02#a"
                               "\x00"
                               "\x01"
                               "\x00"
                               "\x00"
                               "\x02+n"
                               "\x00",
                               4 + 4 + 3 + 1 + 1 + 1 + 1 + 3 + 1);
    EXPECT_EQ(out.str(), expected);

    TIRCConnectServerList again;
    // The list already has an entry, so the count of 1 after loading shows that the stream does
    // not add to what was there.
    again.Add();
    std::istringstream in(out.str());
    again.LoadFromStream(in);
    ASSERT_EQ(again.Count(), 1);
    ASSERT_EQ(again.Items(0)->Count(), 1);
    ExpectSameChannel(*channel, *again.Items(0)->Items(0));
    // The server name is not part of this form, so it is empty after loading.
    EXPECT_EQ(again.Items(0)->Name(), "");
}

TEST(CConnectAutoOPTest, ChannelMasksThenServerMasks)
{
    struct TCase {
        std::vector<AnsiString> Channel;
        std::vector<AnsiString> Server;
        bool Expected;
    };
    const TCase cases[] = {
        {{}, {}, false},
        {{"*!al@*.example"}, {}, true},
        {{}, {"alice!*@*"}, true},
        {{"bob!*@*"}, {"*!*@pc1.EXAMPLE"}, true},
        {{"bob!*@*"}, {"carol!*@*"}, false},
        {{"[", "*!al@[]"}, {"*!*@*"}, true},
        {{"["}, {"[!"}, false},
    };
    for (const TCase& c : cases) {
        TIRCConnectServer server;
        server.SetAutoOP(c.Server);
        TIRCConnectChannel* channel = server.Add();
        channel->SetAutoOP(c.Channel);
        EXPECT_EQ(channel->IsAutoOP("alice", "al", "pc1.example"), c.Expected);
    }
    // A channel without a server has no server masks to fall back on, and its own must still work.
    TIRCConnectChannel alone;
    alone.SetAutoOP({"*"});
    EXPECT_TRUE(alone.IsAutoOP("a", "b", "c"));
}

} // namespace
} // namespace ombrel
