#pragma once
// The call sound player, built as a module of its own (ombrelirc-sound) that the program loads at the first
// sound: Qt Multimedia and the audio stack it brings stay out of runs that never play one.
#include <string>

namespace ombrel {

// Made and used on the GUI thread. Play returns at once; the sound goes on without the caller.
class ISoundPlayer {
public:
    virtual ~ISoundPlayer() = default;
    // Plays the file at FileName (UTF-8).
    virtual void Play(const std::string& fileName) = 0;
    // Ends the sound playing now, if any.
    virtual void Stop() = 0;
};

} // namespace ombrel

// The module's one export: a new player, owned by the caller, who frees it before unloading the module;
// null with WhyNot filled in when this machine cannot play (checked before the media back end is touched,
// since a back end missing its parts can bring the whole program down as it starts).
extern "C" __attribute__((visibility("default"))) ombrel::ISoundPlayer* OmbrelCreateSoundPlayer(std::string* whyNot);

namespace ombrel {

using TCreateSoundPlayer = decltype(&OmbrelCreateSoundPlayer);
inline constexpr const char* kCreateSoundPlayer = "OmbrelCreateSoundPlayer";

} // namespace ombrel
