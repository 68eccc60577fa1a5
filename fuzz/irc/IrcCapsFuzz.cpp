// Arbitrary bytes as the tags of a received line and as a run of CAP replies: the tag and capability
// parsers, the server-time parser and the negotiation must take anything without crashing.
#include "irc/ZavAVECaps.h"
#include "irc/ZavAVETags.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

volatile std::size_t Sink;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::string_view line = input;
    const ombrel::TMessageTags tags = ombrel::TMessageTags::TakeFrom(line);
    for (const ombrel::TMessageTag& tag : tags.Items()) {
        Sink = Sink + tag.Key.size() + tag.Value.size();
    }
    if (const std::optional<std::string> stamp = tags.Find("time")) {
        Sink = Sink + static_cast<std::size_t>(ombrel::ParseServerTime(*stamp).value_or(0) & 0xFF);
    }
    // The rest as CAP replies, one a line.
    ombrel::TCapNegotiation caps;
    caps.Begin(!line.empty() && line.front() == 's');
    while (!line.empty()) {
        const std::size_t end = line.find('\n');
        for (const std::string& answer : caps.Receive(line.substr(0, end))) {
            Sink = Sink + answer.size();
        }
        if (caps.SaslPending()) {
            Sink = Sink + caps.SaslFinished().size();
        }
        line.remove_prefix(end == std::string_view::npos ? line.size() : end + 1);
    }
    Sink = Sink + ombrel::ParseCapList(input).size();
    return 0;
}
