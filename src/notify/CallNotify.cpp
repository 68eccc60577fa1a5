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
        if (!keyword.empty() && FindText(keyword, text) > 0) {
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
    if (nick.empty() || nick == myNick) {
        return false;
    }
    if (channel != nullptr && !channel->CheckCall()) {
        return false;
    }
    if (SameText(kind, u"NOTICE") || SameText(kind, u"WELCOME")) {
        return false;
    }
    return OccursIn(settings.CallKeyWord(), text) && !OccursIn(settings.UnCallKeyWord(), text);
}

void NotifyCall(const TOmbrelChatFontSetting& settings, ICallAlerts* alerts, int serverIndex,
                const WideString& serverName, const WideString& roomName, const WideString& nick)
{
    if (alerts == nullptr) {
        return;
    }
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
}

} // namespace ombrel
