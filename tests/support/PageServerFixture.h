#pragma once
// A web server on loopback (Python's http.server, tests/support/PageServer.py) serving the pages a test
// writes into its folder: /NAME with 200, /missing/NAME with 404, /silent never answering.
#include "support/FixtureProcess.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ombrel::testing {

class PageServerFixture {
public:
    PageServerFixture() = default;
    ~PageServerFixture();
    PageServerFixture(const PageServerFixture&) = delete;
    PageServerFixture& operator=(const PageServerFixture&) = delete;

    // Starts the server and waits until it accepts connections; false with Error() set otherwise, and
    // Missing() when python3 is not installed.
    bool Start();
    void Stop();

    // Writes a page the server answers as /Name.
    void WritePage(const std::string& name, const std::string& body) const;
    // The address of a path on the server ("/page.html").
    std::string Url(const std::string& path) const;
    // The paths asked for so far, in order.
    std::vector<std::string> Requests() const;

    const std::string& Error() const { return FError; }
    bool Missing() const { return FMissing; }

private:
    TFixtureProcess FProcess;
    std::string FDir;
    std::uint16_t FPort = 0;
    std::string FError;
    bool FMissing = false;
};

} // namespace ombrel::testing
