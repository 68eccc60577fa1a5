#pragma once
// What the connection-error dialog advises for the code a connection ended with, and the move to the
// next server address that a reconnect may ask for.
#include "text/Strings.h"

namespace ombrel {

class TIRCConnectServer;
class TIRCConnectServerList;

struct TErrorAdvice {
    WideString Text;               // lines joined by CR LF
    bool WantChangeServer = false; // reconnect to the next address
};

// Reason is the text the connection ended with; HasAlternates tells whether the server setting lists
// alternate addresses.
TErrorAdvice ChooseErrorAdvice(int code, std::u16string_view reason, bool hasAlternates);

// Moves the setting to its next address: from the primary to the first alternate, from an alternate to
// the one after it (the first after the last). Repeated moves cycle through all addresses.
void MoveToNextServer(TIRCConnectServer& setting);

// The reconnect decision: the setting to connect again (moved on when WantChangeServer), or null when
// ServerIndex no longer names a setting.
TIRCConnectServer* PrepareReconnect(TIRCConnectServerList& settings, int serverIndex, bool wantChangeServer);

} // namespace ombrel
