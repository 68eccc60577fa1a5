#pragma once
// The desktop's call alerts: the call sound through Qt Multimedia, the window's attention mark, and a
// row in the call window.
#include "notify/CallNotify.h"

#include <memory>

class QAudioOutput;
class QMediaPlayer;
class QWidget;

namespace ombrel {

class TCalledForm;

class TCallAlerts : public ICallAlerts {
public:
    // MainWindow is the window marked for attention.
    TCallAlerts(TCalledForm& calledForm, QWidget* mainWindow);
    ~TCallAlerts() override;

    void PlaySound(const std::string& fileName) override;
    // The desktop decides how a window asks for attention; it stays marked until the window is active.
    void FlashWindow(int count, int intervalMs) override;
    void AddCall(int serverIndex, const WideString& serverName, const WideString& channel,
                 const WideString& nick) override;

private:
    TCalledForm& FCalledForm;
    QWidget* FMainWindow;
    // Made at the first sound, so that runs without call sounds never open the audio device.
    std::unique_ptr<QAudioOutput> FOutput;
    std::unique_ptr<QMediaPlayer> FPlayer;
};

} // namespace ombrel
