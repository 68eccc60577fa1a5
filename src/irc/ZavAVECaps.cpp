/*
 * Runs the negotiation as a state machine that sends nothing itself: Receive, and SaslFinished
 * after it, return the lines the caller has to send. Begin opens the listing state; LS lines pile
 * up in FOffered until the last one arrives, then the wanted names go out in one CAP REQ. The ACK
 * or NAK ends the negotiation with CAP END, except that a wanted and granted "sasl" holds it open
 * until SaslFinished. The parsing helpers cut views off the front of the received line, and what
 * must outlast the call is copied into strings.
 */
#include "irc/ZavAVECaps.h"

#include <algorithm>
#include <charconv>
#include <chrono>

namespace ombrel {

namespace {

// Skips leading blanks and cuts the word off the front of text, so repeated calls walk through the
// line. The min calls turn npos into the end of the text; an empty word tells the caller that
// nothing is left.
std::string_view NextWord(std::string_view& text)
{
    text.remove_prefix(std::min(text.find_first_not_of(' '), text.size()));
    const std::size_t end = std::min(text.find(' '), text.size());
    std::string_view word = text.substr(0, end);
    text.remove_prefix(end);
    return word;
}

// The last parameter: after its colon, or the next word without one.
std::string_view Trailing(std::string_view text)
{
    text.remove_prefix(std::min(text.find_first_not_of(' '), text.size()));
    if (!text.empty() && text.front() == ':') {
        return text.substr(1);
    }
    return NextWord(text);
}

bool SameCommand(std::string_view a, std::string_view b)
{
    // The sizes are compared first because std::equal reads b for as many characters as a has.
    // Only ASCII letters are folded, whatever the locale.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return (x >= 'a' && x <= 'z' ? x - 32 : x) == (y >= 'a' && y <= 'z' ? y - 32 : y);
           });
}

bool Digits(std::string_view text, std::size_t at, std::size_t count, int& value)
{
    if (at + count > text.size()) {
        return false;
    }
    const char* first = text.data() + at;
    // from_chars stops at the first character it cannot use, so "1x" ends one short of the
    // expected two characters and is refused.
    return std::from_chars(first, first + count, value).ptr == first + count;
}

} // namespace

std::vector<TCapEntry> ParseCapList(std::string_view text)
{
    std::vector<TCapEntry> entries;
    for (std::string_view word = NextWord(text); !word.empty(); word = NextWord(text)) {
        TCapEntry entry;
        if (word.front() == '-') {
            entry.Removed = true;
            word.remove_prefix(1);
        }
        // Without "=" the npos count takes the whole word as the name; "sasl=PLAIN" gives the name
        // "sasl" and the value "PLAIN". A word such as "-" or "=x" leaves no name and is left out
        // below.
        const std::size_t equals = word.find('=');
        entry.Name = word.substr(0, equals);
        if (equals != std::string_view::npos) {
            entry.Value = word.substr(equals + 1);
        }
        if (!entry.Name.empty()) {
            entries.push_back(std::move(entry));
        }
    }
    return entries;
}

std::optional<long long> ParseServerTime(std::string_view text)
{
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    // 20 is the length of "2026-12-25T05:00:00Z". Checking it first keeps the direct indexing in
    // range; whatever stands between the seconds and the final Z, such as ".123", is ignored.
    if (text.size() < 20 || !Digits(text, 0, 4, year) || text[4] != '-' || !Digits(text, 5, 2, month) ||
        text[7] != '-' || !Digits(text, 8, 2, day) || text[10] != 'T' || !Digits(text, 11, 2, hour) ||
        text[13] != ':' || !Digits(text, 14, 2, minute) || text[16] != ':' || !Digits(text, 17, 2, second) ||
        text.back() != 'Z') {
        return std::nullopt;
    }
    // Second 60 is let through for leap seconds and counts as the first second of the next minute.
    if (year < 1970 || month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60) {
        return std::nullopt;
    }
    // Counted from the calendar without the C library's time-zone machinery; a day past the month's end
    // runs on into the next month, as timegm has it.
    using namespace std::chrono;
    // 30 February 2026 becomes 1 February plus 29 days, which is 2 March.
    const sys_days date = sys_days(std::chrono::year(year) / month / 1) + days(day - 1);
    return static_cast<long long>(date.time_since_epoch().count()) * 86400 + hour * 3600 + minute * 60 + second;
}

const std::vector<std::string_view>& TCapNegotiation::Handled()
{
    static const std::vector<std::string_view> names = {
        "multi-prefix",  "server-time", "message-tags", "away-notify", "account-notify",
        "extended-join", "chghost",     "cap-notify",   "sasl",        "userhost-in-names"};
    return names;
}

void TCapNegotiation::Begin(bool wantSasl)
{
    FState = TState::Listing;
    FWantSasl = wantSasl;
    // Names left in FEnabled from an earlier connection would make Offered skip them as already
    // enabled, so they would not be requested again.
    FOffered.clear();
    FEnabled.clear();
    FSaslMechanisms.clear();
}

bool TCapNegotiation::Enabled(std::string_view name) const
{
    return std::find(FEnabled.begin(), FEnabled.end(), name) != FEnabled.end();
}

std::vector<std::string> TCapNegotiation::Receive(std::string_view params)
{
    const std::string_view sub = NextWord(params);
    if (SameCommand(sub, "LS")) {
        std::string_view rest = params;
        // A "*" before the list says that more LS lines follow. The test runs on a copy: for "LS
        // :a b" the word read is ":a", and the list must then be taken from the untouched params.
        const bool more = NextWord(rest) == "*";
        const std::vector<TCapEntry> offered = ParseCapList(Trailing(more ? rest : params));
        FOffered.insert(FOffered.end(), offered.begin(), offered.end());
        return FState == TState::Listing && !more ? ListEnded() : std::vector<std::string>();
    }
    if (SameCommand(sub, "ACK")) {
        return Acknowledged(Trailing(params));
    }
    if (SameCommand(sub, "NAK")) {
        // A refused request enables nothing, so the negotiation ends. A NAK to a request made
        // later, after NEW, needs no answer.
        return FState == TState::Requested ? End() : std::vector<std::string>();
    }
    if (SameCommand(sub, "NEW")) {
        // The state stays Done for such a request, so its ACK updates FEnabled without producing a
        // second CAP END.
        return Offered(Trailing(params), FState == TState::Done);
    }
    if (SameCommand(sub, "DEL")) {
        for (const TCapEntry& entry : ParseCapList(Trailing(params))) {
            std::erase(FEnabled, entry.Name);
        }
    }
    return {};
}

std::vector<std::string> TCapNegotiation::ListEnded()
{
    std::vector<TCapEntry> offered = std::move(FOffered);
    FOffered.clear();
    std::string list;
    for (const TCapEntry& entry : offered) {
        // The values are dropped from the rebuilt list, which is why the SASL mechanisms are saved
        // here first.
        list += entry.Name + ' ';
        if (entry.Name == "sasl") {
            FSaslMechanisms = entry.Value;
        }
    }
    std::vector<std::string> lines = Offered(list, true);
    // With nothing to request no ACK will come to move things on, so CAP END has to go out now.
    return lines.empty() ? End() : lines;
}

// The wanted ones among List, requested in one line when RequestNow.
std::vector<std::string> TCapNegotiation::Offered(std::string_view list, bool requestNow)
{
    const std::vector<TCapEntry> offered = ParseCapList(list);
    std::string request;
    // Walking the handled names instead of the offer fixes the order of the request and asks once
    // for a name offered twice.
    for (std::string_view name : Handled()) {
        const bool isOffered =
            std::any_of(offered.begin(), offered.end(), [&](const TCapEntry& e) { return e.Name == name; });
        // SASL only belongs to the registration; a later offer of it is not taken up.
        const bool wanted = name != "sasl" || (FWantSasl && FState == TState::Listing);
        if (isOffered && wanted && !Enabled(name)) {
            request += (request.empty() ? "" : " ") + std::string(name);
        }
    }
    if (request.empty() || !requestNow) {
        return {};
    }
    if (FState == TState::Listing) {
        FState = TState::Requested;
    }
    return {"CAP REQ :" + request};
}

std::vector<std::string> TCapNegotiation::Acknowledged(std::string_view list)
{
    for (const TCapEntry& entry : ParseCapList(list)) {
        // Erasing before adding keeps each name in FEnabled once, even when it is acknowledged
        // again; for "-name" the erasing is all that is needed.
        std::erase(FEnabled, entry.Name);
        if (!entry.Removed) {
            FEnabled.push_back(entry.Name);
        }
    }
    if (FState != TState::Requested) {
        return {};
    }
    if (FWantSasl && Enabled("sasl")) {
        FState = TState::Sasl;
        return {};
    }
    return End();
}

std::vector<std::string> TCapNegotiation::SaslFinished()
{
    // Outside the SASL state this yields nothing, so a repeated call cannot send CAP END twice.
    return FState == TState::Sasl ? End() : std::vector<std::string>();
}

std::vector<std::string> TCapNegotiation::End()
{
    FState = TState::Done;
    return {"CAP END"};
}

} // namespace ombrel
