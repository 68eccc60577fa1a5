/*
 * Runs an IRC server and a services daemon as child programs, links them, and registers accounts
 * by talking to NickServ as an ordinary client would. The server starts first, and the
 * configuration then written for Atheme takes its link port from it. Whether the two are linked is
 * read from Atheme's log file: the first start waits for one marker line, a server restart for one
 * more than were there before. A failed start or restart leaves its reason in FError.
 */
#include "support/AthemeFixture.h"

#include "support/RawIrcPeer.h"
#include "support/TempFolder.h"

#include <chrono>
#include <sstream>
#include <thread>

namespace ombrel::testing {

namespace {

constexpr const char* AthemePath = "/usr/bin/atheme-services";
// What Atheme logs once the server's burst is in and answered: from here on logins reach SaslServ.
constexpr const char* LinkedMark = "finished synching with uplink";

TInspirCdOptions WithServices(TInspirCdOptions options)
{
    options.ServicesName = AthemeFixture::ServicesName;
    // SASL EXTERNAL reads the client certificate's fingerprint that sslinfo passes on.
    if (!options.TlsCertificateFile.empty()) {
        options.Modules.push_back("sslinfo");
    }
    return options;
}

bool Contains(const std::string& line, const char* text)
{
    return line.find(text) != std::string::npos;
}

// The search resumes behind each hit, so overlapping hits count once: "aa" in "aaa" gives 1. Part
// must not be empty, or the search would not advance.
int Occurrences(const std::string& text, const std::string& part)
{
    int count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) {
        ++count;
    }
    return count;
}

} // namespace

AthemeFixture::AthemeFixture(TInspirCdOptions options) : FServer(WithServices(std::move(options))) {}

// FDir must exist by now. The link's name and password come from the constants of InspirCdFixture,
// so both ends agree on them.
bool AthemeFixture::WriteConfig()
{
    // No flood or registration limits, and only the modules a login needs; without a crypto module
    // Atheme keeps the test passwords as they are.
    std::ostringstream config;
    for (const char* module :
         {"protocol/inspircd", "backend/opensex", "nickserv/main", "nickserv/register", "nickserv/identify",
          "nickserv/cert", "saslserv/main", "saslserv/plain", "saslserv/external"}) {
        config << "loadmodule \"modules/" << module << "\";\n";
    }
    // With recontime = 1 Atheme tries a lost uplink again after a second, which lets
    // RestartServer() see a new link well within its ten seconds.
    config << "serverinfo {\n"
           << "\tname = \"" << ServicesName << "\";\n\tdesc = \"OmbrelIRC test services\";\n\tnumeric = \"00A\";\n"
           << "\trecontime = 1;\n\tnetname = \"TestNet\";\n\thidehostsuffix = \"users.test\";\n"
           << "\tadminname = \"test\";\n\tadminemail = \"test@localhost\";\n\tregisteremail = \"test@localhost\";\n"
           << "\tauth = none;\n\tcasemapping = rfc1459;\n\tloglevel = { error; info; network; };\n"
           << "\tmaxlogins = 5;\n\tmaxusers = 5;\n\tmdlimit = 30;\n\temaillimit = 10;\n\temailtime = 300;\n"
           << "};\n"
           << "uplink \"" << InspirCdFixture::ServerName << "\" {\n"
           << "\thost = \"127.0.0.1\";\n\tpassword = \"" << InspirCdFixture::LinkPassword << "\";\n"
           << "\tport = " << FServer.LinkPort() << ";\n};\n"
           << "nickserv {\n\tnick = \"NickServ\";\n\tuser = \"NickServ\";\n\thost = \"" << ServicesName
           << "\";\n\treal = \"Nickname Services\";\n\tmaxnicks = 5;\n\texpire = 30;\n};\n"
           << "saslserv {\n\tnick = \"SaslServ\";\n\tuser = \"SaslServ\";\n\thost = \"" << ServicesName
           << "\";\n\treal = \"SASL Authentication Agent\";\n};\n"
           << "general {\n\tcommit_interval = 5;\n\tuplink_sendq_limit = 1048576;\n\tlanguage = \"en\";\n"
           << "\tflood_msgs = 0;\n\tflood_time = 10;\n\tratelimit_uses = 0;\n\tratelimit_period = 60;\n"
           << "\tkline_time = 7;\n\tclone_time = 0;\n};\n";
    WriteFile(FDir + "/atheme.conf", config.str());
    // Reading the file back turns a failed or partial write into false before Atheme is started on
    // it.
    return ReadFile(FDir + "/atheme.conf") == config.str();
}

bool AthemeFixture::Start()
{
    // Checked before the server is launched, so nothing has to be stopped again when the services
    // are not installed.
    if (!IsExecutable(AthemePath)) {
        FError = "atheme-services is not installed (Debian package atheme-services)";
        FMissing = true;
        return false;
    }
    if (!FServer.Start()) {
        FError = FServer.Error();
        // The server's program can be the one that is not installed, so its flag is passed on as
        // well as its error.
        FMissing = FServer.Missing();
        return false;
    }
    FDir = MakeTempFolder("ombrel-atheme");
    if (FDir.empty() || !WriteConfig()) {
        FError = "cannot prepare the atheme folder";
        return false;
    }
    // Atheme refuses to run as root.
    GiveToNobodyWhenRoot(FDir);
    // -n keeps Atheme in the foreground: the pid in FProcess stays that of the services
    // themselves, not of a parent that has exited. The file after -l must be the one Links()
    // reads.
    const std::vector<std::string> argv = {
        AthemePath,          "-n", "-c", FDir + "/atheme.conf", "-D", FDir, "-l", FDir + "/atheme.log", "-p",
        FDir + "/atheme.pid"};
    if (!FProcess.Spawn(argv, FDir, FDir + "/stdout.log", {}, true)) {
        FError = "fork failed";
        return false;
    }
    return WaitUntilLinked(1, 10000);
}

bool AthemeFixture::RestartServer()
{
    // Counted before the restart, because a quick relink could otherwise be in the number already
    // and the wait would be for one link too many. With one marker in the log, the wait is for a
    // second.
    const int links = Links();
    if (!FServer.Restart()) {
        FError = FServer.Error();
        return false;
    }
    return WaitUntilLinked(links + 1, 10000);
}

int AthemeFixture::Links() const
{
    return Occurrences(ReadFile(FDir + "/atheme.log"), LinkedMark);
}

// Polls the log every 20 ms. The marker is looked for before the process and the clock, so a link
// that is already logged counts even at the deadline.
bool AthemeFixture::WaitUntilLinked(int links, int timeoutMs)
{
    using namespace std::chrono_literals;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Links() < links) {
        // A program that has died will not log the marker any more, so its output is reported at
        // once instead of after the full time-out.
        if (!FProcess.Running()) {
            FError = "atheme-services exited at start\n" + Log();
            return false;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            FError = "atheme-services did not link in time\n" + Log() + "\n" + FServer.Log();
            return false;
        }
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

// The client takes the account's name as its nick, since NickServ registers the nick that is in
// use.
bool AthemeFixture::RegisterAccount(const std::string& account, const std::string& password,
                                    const std::string& fingerprint)
{
    TRawIrcPeer peer(5000);
    if (!peer.Register(FServer.Port(), account)) {
        FError = "the registering client did not get in";
        return false;
    }
    const auto fromNickServ = [](const std::string& line) { return Contains(line, ":NickServ!"); };
    // Sends one command and judges it by a single line from NickServ; lines from other senders do
    // not count as the answer.
    const auto confirmed = [&](const std::string& command, const char* confirmation) {
        peer.Send("PRIVMSG NickServ :" + command);
        const std::optional<std::string> answer = peer.WaitFor(fromNickServ);
        if (!answer || !Contains(*answer, confirmation)) {
            FError = "NickServ " + command + ": " + answer.value_or("no answer");
            return false;
        }
        return true;
    };
    // The order matters: CERT ADD works on the account the client is logged in to, and registering
    // is what logs it in.
    if (!confirmed("REGISTER " + password + " " + account + "@example.test", "is now registered") ||
        (!fingerprint.empty() && !confirmed("CERT ADD " + fingerprint, "Added fingerprint"))) {
        return false;
    }
    // The nick is free again once the server has closed the link.
    peer.Send("QUIT");
    // rfind at position 0 tests for a prefix, so "ERROR" further on in a line does not end the
    // wait.
    return peer.WaitFor([](const std::string& line) { return line.rfind("ERROR", 0) == 0; }).has_value();
}

// Both programs end before the folder goes, so Atheme is not writing into it while it is removed.
void AthemeFixture::Stop()
{
    FProcess.Stop();
    FServer.Stop();
    RemoveTempFolder(FDir);
}

std::string AthemeFixture::Log() const
{
    // This is the captured stdout and stderr, not the atheme.log that Links() counts in, so it
    // also holds what is printed before that log is opened.
    return ReadFile(FDir + "/stdout.log");
}

} // namespace ombrel::testing
