/*
 * Decides on each CTCP query by counting the answers granted within the window, in all and per
 * sender; refused queries are not recorded, so a flood does not prolong its own refusal.
 */
#include "irc/CTCPAnswerLimit.h"

#include <algorithm>

namespace ombrel {

TCTCPAnswerLimit::TVerdict TCTCPAnswerLimit::Ask(const std::string& sender)
{
    const auto now = FClock();
    // An answer exactly 10 seconds old no longer counts.
    while (!FAnswers.empty() && now - FAnswers.front().At >= Window) {
        FAnswers.pop_front();
    }
    const auto bySender = static_cast<std::size_t>(std::count_if(
        FAnswers.begin(), FAnswers.end(), [&](const TAnswer& answer) { return answer.Sender == sender; }));
    if (FAnswers.size() < Overall && bySender < PerSender) {
        FAnswers.push_back({now, sender});
        return TVerdict::Answer;
    }
    if (FReported && now - FReportedAt < Window) {
        return TVerdict::DropQuietly;
    }
    FReported = true;
    FReportedAt = now;
    return TVerdict::DropAndReport;
}

} // namespace ombrel
