// Coming back by itself after a link dropped that the user did not end: the next try on a timer with a
// growing delay, the open channels joined again with their keys, and their views kept with their lines.
#include "sessions/ErrorAdvice.h"
#include "sessions/TOmbrelChatServer.h"
#include "sessions/TOmbrelChatServerList.h"
#include "settings/CConnect.h"

namespace ombrel {

namespace {

// Both steps round up, so a wait is never announced as shorter than it is. 90500 ms gives 91
// seconds; from 120 seconds on the text switches to minutes, so 150000 ms is 150 seconds and reads
// as 3 minutes.
WideString SecondsText(int delayMs)
{
    const int seconds = (delayMs + 999) / 1000;
    return seconds >= 120 ? IntToWide((seconds + 59) / 60) + u" 分後" : IntToWide(seconds) + u" 秒後";
}

} // namespace

// Rebuilds FRejoin from FChannelNames. The live channel supplies code page and key where it can,
// so this has to run while FIRC still holds its channels; the saved settings only fill the gaps.
void TOmbrelChatServer::RememberOpenChannels()
{
    // A failed try ends a link that never got as far as the channels: the list of the last good link stays.
    if (!FReady) {
        return;
    }
    FRejoin.clear();
    for (const TJoinedChannel& joined : FChannelNames) {
        const TIRCChannel* channel = FIRC->Channels() != nullptr ? FIRC->Channels()->Find(joined.Name) : nullptr;
        const TIRCConnectChannel* saved = SavedChannel(joined.Name);
        TRejoinChannel rejoin{joined.Name, channel != nullptr ? channel->AsciiCode : 0, WideString()};
        // A key set on the live channel wins over the saved password, because the channel's key
        // can differ from the one in the settings.
        if (channel != nullptr && channel->Mode() != nullptr && !channel->Mode()->Key.empty()) {
            rejoin.Key = channel->Mode()->Key;
        } else if (saved != nullptr) {
            rejoin.Key = FromHostBytes(saved->PassWord());
        }
        if (rejoin.CodePage < 1 && saved != nullptr) {
            rejoin.CodePage = saved->Codepage();
        }
        FRejoin.push_back(std::move(rejoin));
    }
}

// Moves ownership of the channel views from FViews to FParkedViews, keyed by channel name, so that
// a view and its lines outlive the channel object.
void TOmbrelChatServer::ParkChannelViews()
{
    for (int i = 0; FIRC->Channels() != nullptr && i < FIRC->Channels()->Count(); ++i) {
        TIRCChannel* channel = FIRC->Channels()->Items(i);
        IRichView* view = ViewOf(channel);
        const auto owned = FViews.find(view);
        if (view == nullptr || owned == FViews.end()) {
            continue;
        }
        // The owner lets go of the view while FViews still holds it; the two lines after this move
        // and erase the entry.
        FOwner->ViewReleased(view);
        FParkedViews[channel->Name()] = std::move(owned->second);
        FViews.erase(owned);
        // The channel no longer has a view, so its pointer must not go on naming one.
        channel->Data = nullptr;
    }
}

// Gives a parked view to the new channel object of the same name. False means nothing was parked
// under that name, and channel->Data is left as it was.
bool TOmbrelChatServer::AdoptParkedView(TIRCChannel* channel)
{
    const auto parked = FParkedViews.find(channel->Name());
    if (parked == FParkedViews.end()) {
        return false;
    }
    // The raw pointer is taken first, because the move below empties the parked entry.
    IRichView* view = parked->second.get();
    channel->Data = view;
    FViews.emplace(view, std::move(parked->second));
    FParkedViews.erase(parked);
    return true;
}

void TOmbrelChatServer::ReleaseParkedViews()
{
    FParkedViews.clear();
}

void TOmbrelChatServer::ScheduleReconnect()
{
    const TReconnectKind kind = ReconnectKindOf(FIRC->DisconnectCode, FIRC->DisconnectReason);
    const std::function<double()>& jitter = FOwner->Environment().Jitter;
    // Without a jitter source in the environment the middle value 0.5 is used.
    const int delay = FBackoff.NextDelayMs(kind, jitter ? jitter() : 0.5);
    FReconnectNote = (kind == TReconnectKind::rkBanned ? u"サーバーに接続を拒否されました。" : u"接続が切れました。") +
                     SecondsText(delay) + u"に再接続します（" + IntToWide(FBackoff.Tries()) + u" 回目）。";
    AddSystemLine(u"SYSINFO", FReconnectNote);
    // The timer can fire after this object is gone. The weak pointer is checked before any member
    // is touched, and the returned id lets CancelReconnect stop the wait.
    FReconnectTimer = FOwner->Environment().Timers->StartTimer(delay, [this, alive = std::weak_ptr<bool>(FAlive)] {
        if (!alive.expired()) {
            Reconnect();
        }
    });
    UpdateStatus();
}

void TOmbrelChatServer::Reconnect()
{
    // The timer has fired, so its id is cleared first; otherwise CancelReconnect would take it for
    // a pending one.
    FReconnectTimer = 0;
    if (Connected() || FSetting == nullptr) {
        return;
    }
    // The same choice of address as the error dialog's reconnect button.
    if (ChooseErrorAdvice(FIRC->DisconnectCode, FIRC->DisconnectReason, !FSetting->Servers().empty())
            .WantChangeServer) {
        // Done before the system line is written, so that the line names the address that is
        // really tried next.
        MoveToNextServer(*FSetting);
    }
    AddSystemLine(u"SYSINFO", u"再接続しています（" + FromHostBytes(FSetting->Server()) + u":" +
                                  IntToWide(FSetting->Port()) + u"）。");
    Connect();
}

void TOmbrelChatServer::CancelReconnect()
{
    // Noted before the id is cleared, since it also decides at the end whether the user is told.
    // The list, the parked views and the note are dropped even when no timer was running.
    const bool pending = FReconnectTimer != 0;
    if (pending) {
        FOwner->Environment().Timers->CancelTimer(FReconnectTimer);
        FReconnectTimer = 0;
    }
    FRejoin.clear();
    ReleaseParkedViews();
    FReconnectNote.clear();
    if (pending) {
        AddSystemLine(u"SYSINFO", u"自動の再接続を取りやめました。");
        UpdateStatus();
    }
}

void TOmbrelChatServer::RejoinChannels()
{
    for (const TRejoinChannel& channel : FRejoin) {
        FIRC->Join(channel.Name, channel.CodePage, channel.Key);
    }
    // Emptied once used, so a second call joins nothing.
    FRejoin.clear();
}

} // namespace ombrel
