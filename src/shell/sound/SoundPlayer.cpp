#include "shell/sound/SoundPlayer.h"

#include <QAudioOutput>
#include <QMediaPlayer>
#include <QString>
#include <QUrl>

namespace ombrel {
namespace {

class TMediaSoundPlayer : public ISoundPlayer {
public:
    TMediaSoundPlayer() { FPlayer.setAudioOutput(&FOutput); }

    void Play(const std::string& fileName) override
    {
        FPlayer.setSource(QUrl::fromLocalFile(QString::fromStdString(fileName)));
        FPlayer.play();
    }

    void Stop() override { FPlayer.stop(); }

private:
    // Declared first: the player is destroyed before the output it plays to.
    QAudioOutput FOutput;
    QMediaPlayer FPlayer;
};

} // namespace
} // namespace ombrel

ombrel::ISoundPlayer* OmbrelCreateSoundPlayer()
{
    return new ombrel::TMediaSoundPlayer();
}
