// The call test and the call alert.
#include "notify/CallNotify.h"

#include "settings/CConnect.h"
#include "settings/DataFolders.h"
#include "text/TextHelpers.h"

namespace ombrel {

namespace {

bool OccursIn(const TKeywordList& keywords, std::u16string_view text)
{
    for (const WideString& keyword : keywords.Items()) {
        // FindText counts positions from 1, so a result above 0 is a hit. Empty keywords are
        // skipped, so a blank entry in the list never makes a call.
        if (!keyword.empty() && FindText(keyword, text) > 0) {
            return true;
        }
    }
    return false;
}

// Characters a nickname may hold besides letters and digits: next to one of them the nick is part of a
// longer word ("me" in "some" or "me_").
bool IsNickChar(char16_t c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') ||
           std::u16string_view(u"_-[]\\^{}|`").find(c) != std::u16string_view::npos;
}

bool MentionsNick(std::u16string_view text, std::u16string_view nick)
{
    if (nick.empty()) {
        return false;
    }
    // A hit inside a longer word does not end the search; it resumes one character further on.
    // With nick "me" in "some me" the first hit is 3, rejected for the "o" before it, and the
    // second is 6, accepted between a space and the end of the text.
    for (int at = FindText(nick, text, 1, SearchDirection::Forward, CaseMode::IgnoreCase); at > 0;
         at = FindText(nick, text, at + 1, SearchDirection::Forward, CaseMode::IgnoreCase)) {
        const std::size_t start = static_cast<std::size_t>(at - 1);
        const std::size_t end = start + nick.size();
        // Both neighbours are tested, and the start and end of the text count as word borders. The
        // bounds checks come first because they guard the index.
        if ((start == 0 || !IsNickChar(text[start - 1])) && (end >= text.size() || !IsNickChar(text[end]))) {
            return true;
        }
    }
    return false;
}

} // namespace

bool IsCallMessage(const TOmbrelChatFontSetting& settings, std::u16string_view kind, std::u16string_view text,
                   std::u16string_view nick, std::u16string_view myNick, std::u16string_view,
                   const TIRCConnectChannel* channel)
{
    // A line without a sender or from the user's own nick is never a call, so one's own words
    // raise no alert.
    if (nick.empty() || nick == myNick) {
        return false;
    }
    // A null channel passes this test: only a saved channel can switch its calls off.
    if (channel != nullptr && !channel->CheckCall()) {
        return false;
    }
    if (SameText(kind, u"NOTICE") || SameText(kind, u"WELCOME")) {
        return false;
    }
    const bool called =
        OccursIn(settings.CallKeyWord(), text) || (settings.IsCallOwnNick() && MentionsNick(text, myNick));
    // A non-call keyword outranks both ways of being called, the nick as well as the keywords.
    return called && !OccursIn(settings.UnCallKeyWord(), text);
}

void NotifyCall(const TOmbrelChatFontSetting& settings, ICallAlerts* alerts, int serverIndex,
                const WideString& serverName, const WideString& roomName, const WideString& nick,
                const WideString& text)
{
    if (alerts == nullptr) {
        return;
    }
    // The four alerts are independent of each other; a missing sound file drops only the sound.
    if (settings.IsCallSound()) {
        std::string fileName = WideToUtf8(settings.CallSound());
        if (FileExists(fileName)) {
            alerts->PlaySound(fileName);
        }
    }
    if (settings.IsCallFlush()) {
        alerts->FlashWindow(CallFlashCount, CallFlashInterval);
    }
    if (settings.IsCallDialog()) {
        alerts->AddCall(serverIndex, serverName, roomName, nick);
    }
    if (settings.IsCallDesktop()) {
        alerts->ShowNotification(serverIndex, roomName, text);
    }
}

} // namespace ombrel
