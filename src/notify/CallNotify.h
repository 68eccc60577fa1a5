#pragma once
// The call test run after each message line, and the alert it raises: sound, window flash and a row in
// the call window. The alerts themselves are the desktop's; the core reaches them through ICallAlerts.
#include "display/ZIVOFontSetting.h"
#include "text/Strings.h"

#include <string>

namespace ombrel {

class TIRCConnectChannel;

// Window flashing as the system does it: 15 times, 500 ms apart, marked until the window is in front.
constexpr int CallFlashCount = 15;
constexpr int CallFlashInterval = 500;

class ICallAlerts {
public:
    virtual ~ICallAlerts() = default;
    // Plays the file from the start without waiting; a desktop without a player does nothing.
    virtual void PlaySound(const std::string& fileName) = 0;
    // Ends the sound playing, if any.
    virtual void StopSound() = 0;
    virtual void FlashWindow(int count, int intervalMs) = 0;
    // A row at the top of the call window, which is then shown.
    virtual void AddCall(int serverIndex, const WideString& serverName, const WideString& channel,
                         const WideString& nick) = 0;
    // A desktop notification for the line Text in Target (a channel or a talk), shown only while the
    // window is not active.
    virtual void ShowNotification(int serverIndex, const WideString& target, const WideString& text) = 0;
};

// True when a message line from someone else carries a call keyword (or MyNick as a word, in any letter
// case, when IsCallOwnNick is on) and no non-call keyword. Channel is
// the saved channel of RoomName, or null (a private talk, an unsaved channel).
bool IsCallMessage(const TOmbrelChatFontSetting& settings, std::u16string_view kind, std::u16string_view text,
                   std::u16string_view nick, std::u16string_view myNick, std::u16string_view roomName,
                   const TIRCConnectChannel* channel);

// The alert for a call (the line Text), by the switches of Settings; Alerts may be null (nothing to alert with).
void NotifyCall(const TOmbrelChatFontSetting& settings, ICallAlerts* alerts, int serverIndex,
                const WideString& serverName, const WideString& roomName, const WideString& nick,
                const WideString& text);

} // namespace ombrel
