// Capability negotiation, SASL login and the lines the negotiated capabilities bring (CHGHOST, ACCOUNT,
// AWAY): the engine side of ZavAVECaps.
#include "irc/ZavAVE.h"
#include "irc/ZavAVELine.h"
#include "irc/ZavAVEText.h"
#include "text/CodePages.h"

namespace ombrel {

namespace {

// An AUTHENTICATE line carries at most this many bytes of base64; a longer answer goes in pieces, and
// one of exactly this length is followed by "+".
constexpr std::size_t SaslChunk = 400;

std::string Base64(std::string_view bytes)
{
    static constexpr char Digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    text.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t count = std::min<std::size_t>(3, bytes.size() - i);
        std::uint32_t group = 0;
        for (std::size_t j = 0; j < 3; ++j) {
            group = (group << 8) | (j < count ? static_cast<unsigned char>(bytes[i + j]) : 0u);
        }
        for (std::size_t j = 0; j < 4; ++j) {
            text += j <= count ? Digits[(group >> (18 - 6 * j)) & 0x3F] : '=';
        }
    }
    return text;
}

} // namespace

void TIRCSend::BeginCaps()
{
    FCaps.Begin(!Sasl.Mechanism.empty());
    SendLine("CAP LS 302");
}

void TIRCSend::SendCapLines(const std::vector<std::string>& lines)
{
    for (const std::string& line : lines) {
        SendLine(line);
    }
}

void TIRCSend::HandleCap(TIRCLine& line)
{
    line.NextParam(); // our nick, or "*" before the registration
    SendCapLines(FCaps.Receive(ToHostBytes(line.Rest)));
    if (FCaps.SaslPending() && !FSaslStarted) {
        FSaslStarted = true;
        SendLine("AUTHENTICATE " + Sasl.Mechanism);
    }
}

void TIRCSend::HandleAuthenticate(TIRCLine& line)
{
    if (!FCaps.SaslPending() || line.NextParam() != u"+") {
        return;
    }
    std::string payload;
    if (Sasl.Mechanism == "PLAIN") {
        const std::string account = EncodeUTF8(Sasl.Account);
        payload = Base64(account + '\0' + account + '\0' + EncodeUTF8(Sasl.Password));
    }
    if (payload.empty()) {
        SendLine("AUTHENTICATE +");
        return;
    }
    for (std::size_t at = 0; at < payload.size(); at += SaslChunk) {
        SendLine("AUTHENTICATE " + payload.substr(at, SaslChunk));
    }
    if (payload.size() % SaslChunk == 0) {
        SendLine("AUTHENTICATE +");
    }
}

// 900 logged in, 903 success; 902 904 905 906 908 failures (908 lists the mechanisms the server takes);
// 907 already logged in.
void TIRCSend::NumericSasl(TIRCLine& line)
{
    line.NextParam();
    const int numeric = line.Numeric;
    if (numeric == 900) {
        // "<mask> <account> :You are now logged in as <account>": the text names the account.
        line.NextParam();
        line.NextParam();
        if (OnServerMessage) {
            OnServerMessage(this, numeric, line.RestText());
        }
        return;
    }
    const WideString text = line.RestText();
    if (!FCaps.SaslPending() || numeric == 908) {
        return;
    }
    const bool success = numeric == 903 || numeric == 907;
    if (OnSaslResult) {
        OnSaslResult(this, success, text);
    }
    if (!success && Sasl.FailDisconnect) {
        DisconnectCode = dcSaslFailed;
        DisconnectReason = text;
        SendLine("QUIT");
        StopReceiver();
        return;
    }
    SendCapLines(FCaps.SaslFinished());
}

void TIRCSend::HandleChgHost(TIRCLine& line)
{
    if (line.PrefixUserObj == nullptr) {
        return;
    }
    const WideString userName = line.NextParamText();
    const WideString host = line.NextParamText();
    if (!userName.empty() && !host.empty()) {
        line.PrefixUserObj->UserName = ToHostBytes(userName);
        line.PrefixUserObj->SetHost(host);
    }
}

} // namespace ombrel
