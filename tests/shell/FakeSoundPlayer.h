#pragma once
// A player module for the call-alert tests: it plays nothing and keeps what it was asked, which a test
// reads through FakeSoundRecord after loading the same module.
#include "shell/sound/SoundPlayer.h"

#include <string>
#include <vector>

struct TFakeSoundRecord {
    int Players = 0;                // players made
    std::vector<std::string> Calls; // "stop", "play <file>", in order
};

extern "C" TFakeSoundRecord* FakeSoundRecord();
