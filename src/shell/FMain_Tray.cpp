// The notification-area icon: its menu works through the window's own commands.
#include "sessions/TOmbrelChatServerList.h"
#include "settings/CConnect.h"
#include "shell/FMain.h"
#include "shell/TrayIcon.h"
#include "ui/UiHelpers.h"

#include <QApplication>

namespace ombrel {

void TMainForm::CreateTray()
{
    FTray = new TTrayIcon(QApplication::windowIcon(), this);
    FTray->OnShowHide = [this] { ShowOrHide(); };
    FTray->OnConnectAll = [this] { ConnectAll(); };
    FTray->OnDisconnectAll = [this] { DisconnectAll(); };
    FTray->OnQuit = [this] { QuitFromTray(); };
}

void TMainForm::ShowOrHide()
{
    // Qt still counts a minimised window as visible, so the second check makes this call restore
    // it instead of hiding it.
    if (isVisible() && !isMinimized()) {
        hide();
        return;
    }
    if (isMinimized()) {
        showNormal();
    } else {
        show();
    }
    raise();
    activateWindow();
}

void TMainForm::ConnectAll()
{
    for (int i = 0; i < FSessions->Count(); ++i) {
        if (!FSessions->Items(i)->Connected()) {
            ConnectServer(i);
        }
    }
}

void TMainForm::DisconnectAll()
{
    for (int i = 0; i < FSessions->Count(); ++i) {
        if (FSessions->Items(i)->Connected()) {
            // ResetChannelTabs blocks the tab bar's signals, so the change to tab 0 is passed on
            // by hand, before the session quits.
            if (i == FSessions->ActiveIndex) {
                ResetChannelTabs();
                TabControl1Change(0);
            }
            FSessions->Items(i)->Quit(FromHostBytes(FServerSettings->Items(i)->OutMessage()));
        }
    }
}

void TMainForm::QuitFromTray()
{
    // While this is set ClosesToTray answers false. It is cleared again because the form stays in
    // use if the close is refused.
    FQuitting = true;
    close();
    FQuitting = false;
}

bool TMainForm::ClosesToTray() const
{
    // The icon must be on show, or a window hidden to the tray would leave nothing to bring it
    // back.
    return FCloseToTray && !FQuitting && !FCloseRequested && FCloseQuestion == TCloseQuestion::cqAsk &&
           FTray != nullptr && FTray->IsShown();
}

} // namespace ombrel
