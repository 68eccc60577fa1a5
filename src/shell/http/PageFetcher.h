#pragma once
// The update check's HTTP client, built as a module of its own (ombrelirc-http) that the program loads
// when a check is due: Qt Network stays out of every other run.
#include <cstddef>
#include <functional>
#include <string>

namespace ombrel {

// Made and used on the GUI thread; nothing ever waits on it.
class IPageFetcher {
public:
    virtual ~IPageFetcher() = default;
    // One GET of Url (http or https, through the system's proxy settings, redirects only to places as
    // safe), with a time-out of TimeoutMs. Done runs later on the GUI thread with the body, whatever the
    // HTTP status, when a response came; with false when none came or the body grew over MaxBytes.
    // Done is not run once the fetcher is gone.
    virtual void Fetch(const std::string& url, std::size_t maxBytes, int timeoutMs,
                       std::function<void(bool received, const std::string& body)> done) = 0;
};

} // namespace ombrel

// The module's one export: a new fetcher, owned by the caller, who frees it before unloading the module.
extern "C" __attribute__((visibility("default"))) ombrel::IPageFetcher* OmbrelCreatePageFetcher();

namespace ombrel {

using TCreatePageFetcher = decltype(&OmbrelCreatePageFetcher);
inline constexpr const char* kCreatePageFetcher = "OmbrelCreatePageFetcher";

} // namespace ombrel
