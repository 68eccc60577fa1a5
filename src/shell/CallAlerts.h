#pragma once
// The desktop's call alerts: the call sound through the player module (shell/sound/SoundPlayer.h), the
// window's attention mark, and a row in the call window.
#include "notify/CallNotify.h"
#include "platform/DynamicLibrary.h"
#include "ui/OnFirstUse.h"

#include <functional>
#include <memory>
#include <string>

class QWidget;

namespace ombrel {

class ISoundPlayer;
class TDesktopNotifier;
class TCalledForm;

class TCallAlerts : public ICallAlerts {
public:
    // MainWindow is the window marked for attention. The player module is the one installed with the
    // program.
    TCallAlerts(TOnFirstUse<TCalledForm>& calledForm, QWidget* mainWindow);
    // SoundModule: the path of the player module to load in its place.
    TCallAlerts(TOnFirstUse<TCalledForm>& calledForm, QWidget* mainWindow, std::string soundModule);
    ~TCallAlerts() override;

    // The first sound loads the player module, kept for the run. Without it calls have no sound (said
    // once on stderr) and alert as before.
    void PlaySound(const std::string& fileName) override;
    // Leaves the module unloaded when no sound was ever played.
    void StopSound() override;
    // The desktop decides how a window asks for attention; it stays marked until the window is active.
    void FlashWindow(int count, int intervalMs) override;
    void AddCall(int serverIndex, const WideString& serverName, const WideString& channel,
                 const WideString& nick) override;
    // Through the desktop's notification service, one per channel or talk, while the window is not active.
    void ShowNotification(int serverIndex, const WideString& target, const WideString& text) override;

    // A call or another request for attention arrived (the window is marked, or the call window has a row).
    std::function<void()> OnAttention;
    // The user clicked the notification of Target.
    std::function<void(int serverIndex, const WideString& target)> OnNotificationClicked;

private:
    // Loads the module and makes its player; why not when it cannot.
    std::string OpenSoundPlayer();

    TOnFirstUse<TCalledForm>& FCalledForm; // made at the first call
    QWidget* FMainWindow;
    std::string FSoundModule;
    bool FSoundTried = false;
    // Declared before the player, which must be freed while its code is still loaded.
    DynamicLibrary FSoundLibrary;
    std::unique_ptr<ISoundPlayer> FPlayer;
    // Made at the first notification: a run without one never opens the session bus for it.
    std::unique_ptr<TDesktopNotifier> FNotifier;
};

} // namespace ombrel
