/*
 * Serves a test's own pages over HTTP by running a Python script on a loopback port. The temp
 * folder is the meeting point: WritePage puts files there, the script gets the folder as an
 * argument, and Requests reads the log from it. Start must therefore come before the other calls.
 */
#include "support/PageServerFixture.h"

#include <fstream>
#include <sstream>

namespace ombrel::testing {

namespace {

constexpr const char* PythonPath = "/usr/bin/python3";

} // namespace

PageServerFixture::~PageServerFixture()
{
    Stop();
}

bool PageServerFixture::Start()
{
    if (!IsExecutable(PythonPath)) {
        FError = "python3 is not installed (Debian package python3)";
        FMissing = true;
        return false;
    }
    FDir = MakeTempFolder("ombrel-pages");
    if (FDir.empty()) {
        FError = "no temp dir";
        return false;
    }
    const auto launch = [this](const std::vector<std::uint16_t>& ports, std::string& error) {
        FPort = ports[0];
        if (!FProcess.Spawn({PythonPath, OMBREL_PAGE_SERVER_SCRIPT, std::to_string(FPort), FDir}, FDir,
                            FDir + "/server.log")) {
            error = "fork failed";
            return false;
        }
        return true;
    };
    if (!FProcess.StartOnFreshPorts(1, 5000, launch, FError)) {
        FError = "page server: " + FError;
        return false;
    }
    return true;
}

void PageServerFixture::Stop()
{
    FProcess.Stop();
    RemoveTempFolder(FDir);
}

void PageServerFixture::WritePage(const std::string& name, const std::string& body) const
{
    // The temporary stream closes at the end of this statement, so the page is written out before
    // the test can ask for it. Binary mode keeps the bytes as given.
    std::ofstream(FDir + "/" + name, std::ios::binary) << body;
}

std::string PageServerFixture::Url(const std::string& path) const
{
    return "http://127.0.0.1:" + std::to_string(FPort) + path;
}

std::vector<std::string> PageServerFixture::Requests() const
{
    // Read afresh on each call, one path a line; if there is no log yet, the result is empty.
    std::ifstream log(FDir + "/requests.log");
    std::vector<std::string> paths;
    for (std::string line; std::getline(log, line);)
        paths.push_back(line);
    return paths;
}

} // namespace ombrel::testing
