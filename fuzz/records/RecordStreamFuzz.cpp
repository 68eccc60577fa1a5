// Reads arbitrary bytes as a list of server-like lists of channel records. Reading must either raise
// EReadError or give a list whose saved form reads back to the same saved form.
#include "SampleRecords.h"

#include <cstdlib>
#include <sstream>
#include <string>

namespace {

std::string Saved(const ombrel::TSongData& record)
{
    std::ostringstream out;
    record.SaveToStream(out);
    return out.str();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    ombrel::sample::TTestServerList list;
    try {
        list.LoadFromStream(in);
    } catch (const ombrel::EReadError&) {
        return 0;
    }
    const std::string saved = Saved(list);
    std::istringstream again(saved);
    ombrel::sample::TTestServerList reloaded;
    reloaded.LoadFromStream(again);
    if (Saved(reloaded) != saved || again.peek() != std::char_traits<char>::eof())
        std::abort();

    ombrel::sample::TTestServerList copy;
    copy.Assign(&list);
    if (Saved(copy) != saved)
        std::abort();
    return 0;
}
