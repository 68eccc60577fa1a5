#pragma once
// A TIRCSend connected over a fake transport, registered and ready: tests, fuzz targets and benchmarks
// hand it received lines directly on the main thread and look at what it wrote.
#include "irc/ZavAVE.h"
#include "support/FakeTransport.h"
#include "text/CodePages.h"

#include <chrono>
#include <memory>
#include <stdexcept>

namespace ombrel::testing {

class TEngineHarness {
public:
    explicit TEngineHarness(const std::vector<int>& codePages = {cpJIS}, const char* nick = "me")
    {
        Engine =
            std::make_unique<TIRCSend>(MainThread, [link = Link] { return std::make_unique<TFakeTransport>(link); });
        Engine->Nick = nick;
        Engine->UserName = "user";
        // What is sent matters here, not when.
        Engine->SendPace = {5, std::chrono::milliseconds(0)};
        for (int codePage : codePages) {
            Engine->CodePages().Add(codePage);
        }
        bool connected = false;
        Engine->OnConnect = [&](TIRCSend*) { connected = true; };
        Engine->Connect();
        if (!MainThread->PumpUntil([&] { return connected; }, std::chrono::seconds(10))) {
            throw std::runtime_error("fake connection did not register");
        }
        Engine->OnConnect = nullptr;
        // One line through the receive thread, as a server's welcome would come, ends the registration
        // watchdog for the rest of the run.
        bool welcomed = false;
        Engine->OnServerMessage = [&](TIRCSend*, int, const WideString&) { welcomed = true; };
        Link->Feed(std::string(":irc.test 001 ") + nick + " :Welcome");
        if (!MainThread->PumpUntil([&] { return welcomed; }, std::chrono::seconds(10))) {
            throw std::runtime_error("fake connection did not deliver a line");
        }
        Engine->OnServerMessage = nullptr;
        Link->TakeLines();
    }

    ~TEngineHarness()
    {
        Engine.reset();
        Link->ClosePeer();
        MainThread->Shutdown();
        Link->WaitTransportClosed(std::chrono::seconds(10));
    }

    TEngineHarness(const TEngineHarness&) = delete;
    TEngineHarness& operator=(const TEngineHarness&) = delete;

    void Feed(std::string_view line) { Engine->DispatchLine(line); }
    std::vector<std::string> Sent() { return Link->TakeLines(); }

    std::shared_ptr<TTestMainThread> MainThread = std::make_shared<TTestMainThread>();
    std::shared_ptr<TFakeLink> Link = std::make_shared<TFakeLink>();
    std::unique_ptr<TIRCSend> Engine;
};

} // namespace ombrel::testing
