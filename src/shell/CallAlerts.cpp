#include "shell/CallAlerts.h"
#include "ui/FCalled.h"

#include <QApplication>
#include <QAudioOutput>
#include <QMediaPlayer>
#include <QUrl>

namespace ombrel {

TCallAlerts::TCallAlerts(TCalledForm& calledForm, QWidget* mainWindow)
    : FCalledForm(calledForm), FMainWindow(mainWindow)
{
}

TCallAlerts::~TCallAlerts() = default;

void TCallAlerts::PlaySound(const std::string& fileName)
{
    if (!FPlayer) {
        FOutput = std::make_unique<QAudioOutput>();
        FPlayer = std::make_unique<QMediaPlayer>();
        FPlayer->setAudioOutput(FOutput.get());
    }
    FPlayer->stop();
    FPlayer->setSource(QUrl::fromLocalFile(QString::fromStdString(fileName)));
    FPlayer->play();
}

void TCallAlerts::FlashWindow(int, int)
{
    if (FMainWindow != nullptr)
        QApplication::alert(FMainWindow, 0);
}

void TCallAlerts::AddCall(int serverIndex, const WideString& serverName, const WideString& channel,
                          const WideString& nick)
{
    FCalledForm.AddCall(serverIndex, serverName, channel, nick);
}

} // namespace ombrel
