// Arbitrary server lines into the dispatcher of a connected engine (over a fake transport), with
// handlers that touch everything they are given.
#include "irc/ZavAVE.h"
#include "support/EngineHarness.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace {

using ombrel::AnsiString;
using ombrel::TIRCChannel;
using ombrel::TIRCSend;
using ombrel::TIRCUser;
using ombrel::WideString;

// Volatile, so the compiler cannot drop the reads whose results are added here.
volatile std::size_t Sink;

// Reads through the pointers it is given, so one that no longer points at a live object is
// actually used. A null user or channel adds nothing.
void Touch(const TIRCUser* user, const TIRCChannel* channel, const WideString& text)
{
    Sink = Sink + text.size() + (user ? user->Nick().size() + user->Address().size() : 0) +
           (channel ? channel->Name().size() + channel->Members.Count() : 0);
}

void AssignHandlers(TIRCSend& engine)
{
    engine.CycleWhenAlone = true;
    auto message = [](TIRCSend*, TIRCUser* user, TIRCChannel* channel, const WideString& text) {
        Touch(user, channel, text);
    };
    engine.OnPrivMsg = message;
    engine.OnNotice = message;
    engine.OnAction = message;
    engine.OnTopic = message;
    engine.OnMode = message;
    engine.OnKicked = message;
    engine.OnPart = message;
    engine.OnJoin = [](TIRCSend*, TIRCUser* user, TIRCChannel* channel) { Touch(user, channel, {}); };
    engine.OnKick = [](TIRCSend*, TIRCUser* by, TIRCUser* kicked, TIRCChannel* channel, const WideString& reason) {
        Touch(by, channel, reason);
        Touch(kicked, nullptr, {});
    };
    engine.OnQuit = [](TIRCSend*, TIRCUser* user, const WideString& reason) { Touch(user, nullptr, reason); };
    engine.OnNickChange = [](TIRCSend*, TIRCUser* user, const AnsiString&, const AnsiString&) {
        Touch(user, nullptr, {});
    };
    // Lengthens a refused nick by one underscore a time and stops at 12 units: "me" can gain ten.
    // Repeated refusals therefore cannot make it grow without end.
    engine.OnNickNameInUse = [](TIRCSend*, WideString& nick) {
        if (nick.size() < 12) {
            nick += u"_";
        }
    };
    // These two handlers belong to the channel, not the engine, so they have to be set on each
    // channel as it is reported.
    engine.OnJoinChannel = [](TIRCSend*, TIRCChannel* channel) {
        channel->OnMembersUpdate = [](TIRCChannel* sender, ombrel::TIRCMemberChangeType) {
            Touch(nullptr, sender, {});
        };
        channel->OnQuitUser = [](TIRCChannel* sender, TIRCUser* user, const WideString& text) {
            Touch(user, sender, text);
        };
    };
    engine.OnWhoisChannels = [](TIRCSend*, ombrel::TIRCWhoisChannelList* list) {
        for (int i = 0; i < list->Count(); ++i) {
            Sink = Sink + list->Items(i).Name.size();
        }
    };
    engine.OnDCCSend = [](TIRCSend*, TIRCUser* user, const WideString& file, const WideString& address, std::uint16_t,
                          std::int64_t) { Touch(user, nullptr, file + address); };
}

std::unique_ptr<ombrel::testing::TEngineHarness> Harness;
int Runs = 0;

} // namespace

// The engine outlives a single input: users, channels and modes left by one run are what the next
// run's lines meet. A failure may therefore depend on earlier inputs as well as the last one.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // A fresh connection now and then keeps the model from growing without end.
    if (!Harness || ++Runs % 2000 == 0) {
        // Destroys the old harness before the new one is built; assigning alone would construct
        // the new one while the old still existed. The first call does not count in Runs, as the
        // null test short-circuits, so the first rebuild comes on call 2001.
        Harness.reset();
        Harness = std::make_unique<ombrel::testing::TEngineHarness>(std::vector<int>{50220, 65001});
        AssignHandlers(*Harness->Engine);
        // The handlers are already set when these lines arrive. They put the engine's own nick in
        // #c as operator, beside bob with voice and carol, so input can act on a populated channel
        // from its first line.
        Harness->Feed(":me!u@h JOIN #c");
        Harness->Feed(":x 353 me = #c :@me +bob carol");
        Harness->Feed(":x 366 me #c :End");
    }
    std::string_view input(reinterpret_cast<const char*>(data), size);
    while (!input.empty()) {
        // Without a newline, end is npos and the line is everything left. Empty lines are fed too.
        std::size_t end = input.find('\n');
        std::string_view line = input.substr(0, end);
        input.remove_prefix(end == std::string_view::npos ? input.size() : end + 1);
        // Drops one CR, so CRLF and bare LF input give the same line.
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        Harness->Feed(line);
    }
    Harness->Sent();
    return 0;
}
