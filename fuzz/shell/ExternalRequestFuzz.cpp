// Instance-channel frames on arbitrary bytes: frame kinds, then the request parser on what a request
// frame holds, with the parser's promises checked.
#include "sessions/ExternalRequest.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

void CheckRequest(const std::u16string& text)
{
    using namespace ombrel;
    const TExternalRequest request = ParseExternalRequest(text);
    const std::u16string_view parsed = std::u16string_view(text).substr(0, text.find(u'\0'));
    if (!IsSendCommand(request.Command)) {
        Check(request.Server.empty() && request.Target.empty() && request.Message.empty());
        return;
    }
    Check(SayKind(request.Command) >= 0 && SayKind(request.Command) <= 2);
    // Server and Target are single words; the message is the tail of the request.
    Check(request.Server.find(u' ') == std::u16string::npos);
    Check(request.Target.find(u' ') == std::u16string::npos);
    Check(parsed.ends_with(request.Message));
    Check(request.Server.empty() || !request.Target.empty() || request.Message.empty());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace ombrel;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::string_view frame = bytes.substr(0, bytes.find(InstanceFrameEnd));
    const TInstanceFrame decoded = DecodeInstanceFrame(frame);
    Check((decoded.Kind == TInstanceFrameKind::ifHandOver) == frame.starts_with(HandOverMark));
    if (decoded.Kind == TInstanceFrameKind::ifRequest) {
        const std::u16string text = Utf8ToWide(decoded.Text);
        CheckRequest(text);
        // A request that goes out and comes back is the same request.
        const std::string encoded = EncodeRequestFrame(text);
        Check(encoded.back() == InstanceFrameEnd);
        if (!text.starts_with(static_cast<char16_t>(HandOverMark)) && text.find(u'\0') == std::u16string::npos)
            Check(ParseExternalRequest(Utf8ToWide(encoded.substr(0, encoded.size() - 1))) ==
                  ParseExternalRequest(text));
    }
    return 0;
}
