// CTCP inside PRIVMSG and NOTICE: the standard queries answered, ACTION, replies and DCC SEND offers.
#include "irc/ZavAVE.h"
#include "irc/ZavAVEText.h"
#include "text/TextHelpers.h"

#include <algorithm>
#include <ctime>

namespace ombrel {

namespace {

// "ddd mmm dd hh:nn:ss yyyy " with the locale's names, then the zone offset as hours * 100 + minutes.
WideString CTCPTimeText()
{
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[128];
    std::size_t length = std::strftime(text, sizeof text, "%a %b %d %H:%M:%S %Y ", &local);
    long bias = local.tm_gmtoff / 60;
    if (bias < 0) {
        bias = -bias;
    }
    return Utf8ToWide(std::string_view(text, length)) + IntToWide(bias % 60 + bias / 60 * 100);
}

// The offered file name: one word, or a quoted name with spaces as other clients send it, read without
// its quotes. Rest is left after the name.
WideString DCCOfferedName(std::u16string_view& rest)
{
    std::size_t start = rest.find_first_not_of(u' ');
    std::size_t close = start != std::u16string_view::npos && rest[start] == u'"' ? rest.find(u'"', start + 1)
                                                                                  : std::u16string_view::npos;
    if (close == std::u16string_view::npos) {
        return Trim(SplitWordView(rest));
    }
    WideString name(rest.substr(start + 1, close - start - 1));
    rest.remove_prefix(std::min(rest.size(), rest.find_first_not_of(u' ', close + 1)));
    return name;
}

// An IPv6 address written as text, as some clients offer it in place of the IPv4 number.
bool IsIPv6Text(std::u16string_view word)
{
    return word.find(u':') != std::u16string_view::npos &&
           word.find_first_not_of(u"0123456789abcdefABCDEF:.") == std::u16string_view::npos;
}

} // namespace

void TIRCSend::HandleCTCPRequest(TIRCUser* user, TIRCChannel* channel, const WideString&, const WideString&,
                                 const WideString& text)
{
    WideString trimmed = Trim(text);
    std::u16string_view rest = trimmed;
    WideString command(SplitWordView(rest));
    // Every answer goes privately to the sender; a server cannot be answered.
    auto reply = [&](const WideString& replyCommand, const WideString& replyText) {
        if (user != nullptr && MayAnswerCTCP(*user)) {
            user->CTCPReply(replyCommand, replyText);
        }
    };
    if (SameText(command, u"ACTION")) {
        if (OnAction) {
            OnAction(this, user, channel, WideString(rest));
        }
    } else if (SameText(command, u"PING")) {
        reply(u"PING", WideString(rest));
    } else if (SameText(command, u"VERSION")) {
        reply(command, VersionInfo);
    } else if (SameText(command, u"TIME")) {
        reply(command, CTCPTimeText());
    } else if (SameText(command, u"CLIENTINFO")) {
        reply(command, ClientInfo);
    } else if (SameText(command, u"FINGER")) {
        reply(command, FingerInfo);
    } else if (SameText(command, u"USERINFO")) {
        reply(command, UserInfo);
    } else if (SameText(command, u"DCC") && user != nullptr) {
        CTCPDCCOffer(user, rest);
    }
}

bool TIRCSend::MayAnswerCTCP(const TIRCUser& user)
{
    std::string sender = user.Nick();
    std::transform(sender.begin(), sender.end(), sender.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    const TCTCPAnswerLimit::TVerdict verdict = CTCPLimit.Ask(sender);
    if (verdict == TCTCPAnswerLimit::TVerdict::DropAndReport && OnCTCPFlood) {
        OnCTCPFlood(this, FromHostBytes(user.Nick()));
    }
    return verdict == TCTCPAnswerLimit::TVerdict::Answer;
}

void TIRCSend::CTCPDCCOffer(TIRCUser* user, std::u16string_view rest)
{
    if (!SameText(Trim(SplitWordView(rest)), u"SEND")) {
        return;
    }
    WideString fileName = DCCOfferedName(rest);
    std::u16string_view addressWord = SplitWordView(rest);
    std::optional<std::int64_t> number = ParseInt64(addressWord);
    const bool textAddress = !number && IsIPv6Text(addressWord);
    std::optional<std::int64_t> port = number || textAddress ? ParseInt64(SplitWordView(rest)) : std::nullopt;
    std::optional<std::int64_t> fileSize = port ? ParseInt64(SplitWordView(rest)) : std::nullopt;
    if (!fileSize || *port < INT32_MIN || *port > INT32_MAX) {
        return;
    }
    WideString address = textAddress ? WideString(addressWord) : WideString();
    if (number && *number >= 0 && *number <= 4294967295LL) {
        std::int64_t n = *number;
        address = IntToWide(n / 16777216) + u"." + IntToWide((n >> 16) & 255) + u"." + IntToWide((n >> 8) & 255) +
                  u"." + IntToWide(n & 255);
    }
    if (OnDCCSend) {
        OnDCCSend(this, user, fileName, address, static_cast<std::uint16_t>(*port & 0xFFFF), *fileSize);
    }
}

void TIRCSend::HandleCTCPReply(TIRCUser* user, TIRCChannel* channel, const WideString&, const WideString&,
                               const WideString& text)
{
    if (channel != nullptr) {
        return; // CTCP in a NOTICE to a channel
    }
    std::u16string_view rest = text;
    WideString command(SplitWordView(rest));
    if (OnCTCPReply) {
        OnCTCPReply(this, user, command, WideString(rest));
    }
}

void TIRCSend::CTCPRequest(const WideString& nick, const WideString& command, const WideString& params)
{
    PrivMsg(nick, u"\x01" + command + u" " + params + u"\x01");
}

} // namespace ombrel
