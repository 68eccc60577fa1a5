#include "shell/sound/SoundPlayer.h"

#include <QAudioOutput>
#include <QMediaPlayer>
#include <QString>
#include <QUrl>
#include <cstdlib>
#include <dlfcn.h>
#include <string_view>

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

// The GStreamer back end (Qt's default here) needs GStreamer's player element; without it the media
// player's constructor crashes. Asked of GStreamer itself, loaded the way the back end loads it.
std::string WhyGStreamerCannotPlay()
{
    void* library = ::dlopen("libgstreamer-1.0.so.0", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        return "GStreamer is not installed";
    }
    using TInitCheck = int (*)(int*, char***, void**);
    using TFactoryFind = void* (*)(const char*);
    using TObjectUnref = void (*)(void*);
    const auto initCheck = reinterpret_cast<TInitCheck>(::dlsym(library, "gst_init_check"));
    const auto factoryFind = reinterpret_cast<TFactoryFind>(::dlsym(library, "gst_element_factory_find"));
    const auto objectUnref = reinterpret_cast<TObjectUnref>(::dlsym(library, "gst_object_unref"));
    std::string why;
    if (initCheck == nullptr || factoryFind == nullptr || objectUnref == nullptr ||
        !initCheck(nullptr, nullptr, nullptr)) {
        why = "GStreamer does not start";
    } else if (void* playbin = factoryFind("playbin"); playbin == nullptr) {
        why = "GStreamer has no playbin element (its base plug-ins are missing)";
    } else {
        objectUnref(playbin);
    }
    // Left loaded: the back end uses the same library, and GStreamer does not support unloading.
    return why;
}

std::string WhyCannotPlay()
{
    const char* backend = std::getenv("QT_MEDIA_BACKEND");
    if (backend == nullptr || *backend == '\0' || std::string_view(backend) == "gstreamer") {
        return WhyGStreamerCannotPlay();
    }
    return std::string();
}

} // namespace
} // namespace ombrel

ombrel::ISoundPlayer* OmbrelCreateSoundPlayer(std::string* whyNot)
{
    if (std::string why = ombrel::WhyCannotPlay(); !why.empty()) {
        *whyNot = std::move(why);
        return nullptr;
    }
    return new ombrel::TMediaSoundPlayer();
}
