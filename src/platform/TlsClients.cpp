/*
 * Decides what an encrypted connect gets: a client from the maker set at start, or a TNoTlsClient
 * that carries the reason why there is none. NewTlsClient never returns null, so callers learn of
 * missing TLS from a failed Connect and LastError, as with other connection failures.
 * TlsModuleMaker supplies a maker that fetches its creating function from a shared library at the
 * first call.
 */
#include "platform/TlsClients.h"

#include "platform/DynamicLibrary.h"

#include <mutex>
#include <utility>

namespace ombrel {
namespace {

class TNoTlsClient : public TTcpClient {
public:
    explicit TNoTlsClient(std::string why) : FWhy(std::move(why)) {}

    bool Connect(const std::string&, std::uint16_t) override
    {
        SetError(tlsHandshakeFailed, FWhy);
        return false;
    }

private:
    std::string FWhy;
};

TTlsClientMaker& Maker()
{
    static TTlsClientMaker maker;
    return maker;
}

// Loaded once; the clients it made may outlive any owner, so the code stays mapped for the run.
class TTlsModule {
public:
    explicit TTlsModule(std::string path) : FPath(std::move(path)) {}

    std::unique_ptr<ILineTransport> NewClient(const TTlsOptions& options)
    {
        // Threads that arrive during the load wait for it. A failed load counts as done: FCreate
        // stays null, and later calls give the same FWhyNot without another try.
        std::call_once(FLoaded, [this] { Load(); });
        if (!FCreate)
            return NoTlsClient(FWhyNot);
        return std::unique_ptr<ILineTransport>(FCreate(&options));
    }

private:
    void Load()
    {
        if (!FPath.starts_with('/')) {
            FWhyNot = "the TLS module's folder is unknown";
            return;
        }
        if (!FLibrary.Open(FPath, true)) {
            FWhyNot = "the TLS module cannot be loaded: " + FLibrary.Error();
            return;
        }
        FCreate = reinterpret_cast<TCreateTlsClient>(FLibrary.Symbol(kCreateTlsClient));
        if (!FCreate)
            FWhyNot = FPath + ": no " + kCreateTlsClient;
    }

    std::string FPath;
    std::once_flag FLoaded;
    DynamicLibrary FLibrary;
    TCreateTlsClient FCreate = nullptr;
    std::string FWhyNot;
};

} // namespace

void SetTlsClientMaker(TTlsClientMaker maker)
{
    Maker() = std::move(maker);
}

std::unique_ptr<ILineTransport> NewTlsClient(const TTlsOptions& options)
{
    if (!Maker())
        return NoTlsClient("this program has no TLS");
    auto client = Maker()(options);
    return client ? std::move(client) : NoTlsClient("this program has no TLS");
}

std::unique_ptr<ILineTransport> NoTlsClient(std::string why)
{
    return std::make_unique<TNoTlsClient>(std::move(why));
}

TTlsClientMaker TlsModuleMaker(std::string modulePath)
{
    auto module = std::make_shared<TTlsModule>(std::move(modulePath));
    // The lambda holds the module by shared_ptr, since std::function needs a copyable target and a
    // once_flag cannot be copied; copies of the maker thus share one load.
    return [module](const TTlsOptions& options) { return module->NewClient(options); };
}

} // namespace ombrel
