#include "support/InspirCdFixture.h"

#include "support/TempFolder.h"

#include <fstream>

namespace ombrel::testing {

namespace {

constexpr const char* InspircdPath = "/usr/sbin/inspircd";
constexpr const char* ModuleDir = "/usr/lib/inspircd/modules";
constexpr int StartTimeoutMs = 10000;

// Debian's /etc/inspircd/inspircd.conf, with room for several test clients from one address.
constexpr const char* DebianConnect = "<connect allow=\"*\" timeout=\"60\" threshold=\"10\" pingfreq=\"120\"\n"
                                      "  hardsendq=\"262144\" softsendq=\"8192\" recvq=\"8192\"\n"
                                      "  localmax=\"50\" globalmax=\"50\" resolvehostnames=\"no\" useident=\"no\">\n";

constexpr const char* RelaxedConnect = "<connect allow=\"*\" timeout=\"60\" threshold=\"100000\" pingfreq=\"120\"\n"
                                       "  hardsendq=\"16M\" softsendq=\"16M\" recvq=\"1M\" commandrate=\"1000000\"\n"
                                       "  fakelag=\"no\" localmax=\"50\" globalmax=\"50\" resolvehostnames=\"no\"\n"
                                       "  useident=\"no\">\n";

// The ampersand is written as an entity because the configuration is XML-like. inspircd's own op
// has rank 30000 and voice 10000, so halfop at 20000 falls between them, and its ranktoset of
// 30000 lets an op grant it.
constexpr const char* ExtraPrefixes =
    "<module name=\"customprefix\">\n"
    "<customprefix name=\"founder\" letter=\"q\" prefix=\"~\" rank=\"50000\" ranktoset=\"50000\">\n"
    "<customprefix name=\"admin\" letter=\"a\" prefix=\"&amp;\" rank=\"40000\" ranktoset=\"50000\">\n"
    "<customprefix name=\"halfop\" letter=\"h\" prefix=\"%\" rank=\"20000\" ranktoset=\"30000\">\n";

} // namespace

bool InspirCdFixture::WriteConfig()
{
    // Opening truncates the file, so a repeated launch with other ports keeps no bind lines from
    // the earlier one.
    std::ofstream config(FDir + "/inspircd.conf");
    config << "<server name=\"" << ServerName << "\" description=\"OmbrelIRC integration test server\""
           << " network=\"TestNet\">\n"
           << "<admin name=\"test\" nick=\"test\" email=\"test@localhost\">\n"
           << "<bind address=\"127.0.0.1\" port=\"" << FPort << "\" type=\"clients\">\n"
           << "<path configdir=\"" << FDir << "\" datadir=\"" << FDir << "\" logdir=\"" << FDir << "\" moduledir=\""
           << ModuleDir << "\">\n"
           << "<pid file=\"" << FDir << "/inspircd.pid\">\n"
           << "<log method=\"file\" type=\"* -USERINPUT -USEROUTPUT\" level=\"default\" target=\"" << FDir
           << "/inspircd.log\">\n"
           << "<dns server=\"127.0.0.1\" timeout=\"1\">\n"
           << "<channels users=\"20\" opers=\"60\">\n"
           << (FOptions.DebianLimits ? DebianConnect : RelaxedConnect);
    if (FOptions.Motd) {
        WriteFile(FDir + "/inspircd.motd", "OmbrelIRC integration test\n");
        config << "<files motd=\"" << FDir << "/inspircd.motd\">\n";
    }
    for (const std::string& module : FOptions.Modules) {
        config << "<module name=\"" << module << "\">\n";
    }
    if (FOptions.ExtraPrefixes) {
        config << ExtraPrefixes;
    }
    if (FTlsPort != 0) {
        config << "<module name=\"ssl_gnutls\">\n"
               << "<sslprofile name=\"Clients\" provider=\"gnutls\" certfile=\"" << FOptions.TlsCertificateFile
               << "\" keyfile=\"" << FOptions.TlsKeyFile << "\" requestclientcert=\"yes\" hash=\"sha256\">\n"
               << "<bind address=\"127.0.0.1\" port=\"" << FTlsPort << "\" type=\"clients\" sslprofile=\"Clients\">\n";
    }
    // The same name has to stand in the link, uline and sasl tags: it ties the server that links
    // in to its services rights and to the SASL requests.
    if (FLinkPort != 0) {
        const std::string& services = FOptions.ServicesName;
        config << "<module name=\"spanningtree\">\n<module name=\"services_account\">\n<module name=\"sasl\">\n"
               << "<bind address=\"127.0.0.1\" port=\"" << FLinkPort << "\" type=\"servers\">\n"
               << "<link name=\"" << services << "\" ipaddr=\"127.0.0.1\" port=\"" << FLinkPort
               << "\" allowmask=\"127.0.0.1/32\" sendpass=\"" << LinkPassword << "\" recvpass=\"" << LinkPassword
               << "\">\n"
               << "<uline server=\"" << services << "\" silent=\"yes\">\n"
               << "<sasl target=\"" << services << "\" requiressl=\"no\">\n";
    }
    if (FOptions.Oper) {
        config << "<class name=\"All\" commands=\"*\" privs=\"*\" usermodes=\"*\" chanmodes=\"*\">\n"
               << "<type name=\"Admin\" classes=\"All\">\n"
               << "<oper name=\"" << OperName << "\" password=\"" << OperPassword
               << "\" host=\"*@*\" type=\"Admin\">\n";
    }
    // A file that could not be opened leaves the stream failed through all the insertions, so one
    // check at the end covers it.
    return static_cast<bool>(config);
}

bool InspirCdFixture::Start()
{
    if (!IsExecutable(InspircdPath)) {
        FError = "inspircd is not installed (Debian package inspircd)";
        FMissing = true;
        return false;
    }
    FDir = MakeTempFolder("ombrel-inspircd");
    if (FDir.empty()) {
        FError = "cannot prepare the inspircd folder";
        return false;
    }
    // A certificate without a key, or a key without a certificate, leaves TLS off and is no error.
    const bool tls = !FOptions.TlsCertificateFile.empty() && !FOptions.TlsKeyFile.empty();
    const bool services = !FOptions.ServicesName.empty();
    // Ports are taken in a fixed order: client, TLS, link. With services but no TLS, {40001,
    // 40002} gives FPort 40001, FTlsPort 0 and FLinkPort 40002. They must be stored before
    // WriteConfig, which reads them.
    const auto launch = [this, tls, services](const std::vector<std::uint16_t>& ports, std::string& error) {
        auto next = ports.begin();
        FPort = *next++;
        FTlsPort = tls ? *next++ : 0;
        FLinkPort = services ? *next++ : 0;
        if (!WriteConfig()) {
            error = "cannot write its configuration";
            return false;
        }
        return Spawn(error);
    };
    // Has to count by the same two conditions as launch, which would otherwise read past the end
    // of the port list.
    const std::size_t portCount = 1 + (tls ? 1 : 0) + (services ? 1 : 0);
    if (!FProcess.StartOnFreshPorts(portCount, StartTimeoutMs, launch, FError)) {
        // The log goes into the message now, because Stop removes the folder that holds it.
        FError = "inspircd: " + FError + "\n" + Log();
        return false;
    }
    return true;
}

bool InspirCdFixture::Spawn(std::string& error)
{
    // The test runs as root here, which inspircd refuses without --runasroot.
    const std::vector<std::string> argv = {InspircdPath, "--config", FDir + "/inspircd.conf", "--nofork",
                                           "--runasroot"};
    if (!FProcess.Spawn(argv, FDir, FDir + "/stdout.log")) {
        error = "fork failed";
        return false;
    }
    return true;
}

std::vector<std::uint16_t> InspirCdFixture::Ports() const
{
    std::vector<std::uint16_t> ports = {FPort};
    for (const std::uint16_t port : {FTlsPort, FLinkPort}) {
        if (port != 0) {
            ports.push_back(port);
        }
    }
    return ports;
}

// Ends only the process and leaves the folder, so the configuration is reused as it stands and
// clients can reconnect to the ports they know.
bool InspirCdFixture::Restart()
{
    FProcess.Stop();
    if (!Spawn(FError) || !FProcess.WaitUntilListening(Ports(), StartTimeoutMs, FError)) {
        FError = "inspircd: " + FError + "\n" + Log();
        return false;
    }
    return true;
}

// The process ends first, since it keeps its log and PID file in the folder removed next. The
// destructor calls this too, so it also cleans up after a failed Start.
void InspirCdFixture::Stop()
{
    FProcess.Stop();
    RemoveTempFolder(FDir);
}

std::string InspirCdFixture::Log() const
{
    return ReadFile(FDir + "/stdout.log") + ReadFile(FDir + "/inspircd.log");
}

} // namespace ombrel::testing
