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

// The module's one export: a new player, owned by the caller, who frees it before unloading the module.
extern "C" __attribute__((visibility("default"))) ombrel::ISoundPlayer* OmbrelCreateSoundPlayer();

namespace ombrel {

using TCreateSoundPlayer = decltype(&OmbrelCreateSoundPlayer);
inline constexpr const char* kCreateSoundPlayer = "OmbrelCreateSoundPlayer";

} // namespace ombrel
