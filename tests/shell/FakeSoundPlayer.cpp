/*
 * Every player made by this module writes into one shared record, which counts the players and
 * lists their calls in order and is never cleared here.
 */
#include "FakeSoundPlayer.h"

namespace {

TFakeSoundRecord gRecord;

class TFakeSoundPlayer : public ombrel::ISoundPlayer {
public:
    void Play(const std::string& fileName) override { gRecord.Calls.push_back("play " + fileName); }
    void Stop() override { gRecord.Calls.push_back("stop"); }
};

} // namespace

TFakeSoundRecord* FakeSoundRecord()
{
    return &gRecord;
}

ombrel::ISoundPlayer* OmbrelCreateSoundPlayer(std::string*)
{
    ++gRecord.Players;
    return new TFakeSoundPlayer();
}
