#pragma once
// IRCv3 capability negotiation for one registration: "CAP LS 302" goes out before NICK and USER; of what
// the server offers only the capabilities the engine handles are requested; "CAP END" follows the ACK
// at once, or after the SASL exchange when SASL was asked for and granted. A server without CAP never
// answers (or answers 421) and registers on NICK and USER as it always did.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ombrel {

struct TCapEntry {
    std::string Name;
    std::string Value;    // after "=", as "sasl=PLAIN,EXTERNAL" offers its mechanisms
    bool Removed = false; // "-name" in an ACK
};

// The space-separated entries of a capability list.
std::vector<TCapEntry> ParseCapList(std::string_view text);

// "2026-12-25T05:00:00.123Z" (the server-time tag) as seconds since the epoch; empty when malformed.
std::optional<long long> ParseServerTime(std::string_view text);

class TCapNegotiation {
public:
    // The capabilities requested when offered, in this order.
    static const std::vector<std::string_view>& Handled();

    // WantSasl: "sasl" is requested and, once granted, the negotiation waits for the SASL exchange.
    void Begin(bool wantSasl);
    // Handles the parameters of a received CAP line after its target ("LS * :a b", "ACK :a"); returns
    // the lines to send in answer.
    std::vector<std::string> Receive(std::string_view params);
    // Lines to send once the SASL exchange is over, whatever its outcome: "CAP END" while negotiating.
    std::vector<std::string> SaslFinished();
    // The server does not know CAP (421, or a welcome while still negotiating): nothing more is sent.
    void Abandon() { FState = TState::Done; }

    bool Negotiating() const { return FState != TState::Idle && FState != TState::Done; }
    bool Enabled(std::string_view name) const;
    // True between the ACK of "sasl" and SaslFinished: the caller runs the exchange.
    bool SaslPending() const { return FState == TState::Sasl; }
    // The mechanisms the server named in its offer ("PLAIN,EXTERNAL"); empty when it named none.
    const std::string& SaslMechanisms() const { return FSaslMechanisms; }

private:
    enum class TState { Idle, Listing, Requested, Sasl, Done };

    std::vector<std::string> ListEnded();
    std::vector<std::string> Acknowledged(std::string_view list);
    std::vector<std::string> Offered(std::string_view list, bool requestNow);
    std::vector<std::string> End();

    TState FState = TState::Idle;
    bool FWantSasl = false;
    std::vector<TCapEntry> FOffered;
    std::vector<std::string> FEnabled;
    std::string FSaslMechanisms;
};

} // namespace ombrel
