#pragma once
// Engines in tests make their TLS clients from the linked-in client, not the program's module.
#include "platform/TlsClients.h"

namespace ombrel::testing {

inline void UseLinkedTlsClients()
{
    SetTlsClientMaker([](const TTlsOptions& options) { return std::make_unique<TTlsClient>(options); });
}

} // namespace ombrel::testing
