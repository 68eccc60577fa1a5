#pragma once
// Where encrypted links come from. The engine asks NewTlsClient; what makes the client is set once at
// start: the program loads its TLS module (and with it libssl and libcrypto) at the first encrypted
// connect, so a run without one never maps OpenSSL; tests link the client in.
#include "platform/TlsSocket.h"

#include <functional>
#include <memory>

namespace ombrel {

using TTlsClientMaker = std::function<std::unique_ptr<ILineTransport>(const TTlsOptions&)>;

// Called before the first connect, on the main thread.
void SetTlsClientMaker(TTlsClientMaker maker);

// A new client; without a maker, or when the maker has none to give, a transport whose Connect fails
// with tlsHandshakeFailed and says why.
std::unique_ptr<ILineTransport> NewTlsClient(const TTlsOptions& options);

// A transport that fails its Connect with tlsHandshakeFailed and Why.
std::unique_ptr<ILineTransport> NoTlsClient(std::string why);

// A maker that loads the TLS module at ModulePath (UTF-8) at its first call and keeps it for the run;
// when it cannot be loaded, every client it makes fails its Connect with the loader's reason.
TTlsClientMaker TlsModuleMaker(std::string modulePath);

} // namespace ombrel

// The TLS module's one export: a new client, owned by the caller.
extern "C" __attribute__((visibility("default"))) ombrel::ILineTransport*
OmbrelCreateTlsClient(const ombrel::TTlsOptions* options);

namespace ombrel {

using TCreateTlsClient = decltype(&OmbrelCreateTlsClient);
inline constexpr const char* kCreateTlsClient = "OmbrelCreateTlsClient";

} // namespace ombrel
