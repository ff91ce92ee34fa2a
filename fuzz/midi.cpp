// Fuzz target: bytes as the music resource -> the MIDI player's loader, then the piece played
// through the stream scheduler for a while (tempo and division as the bytes make them).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "audio/MidiPlayer.h"
#include "audio/MidiScheduler.h"

namespace {

using namespace zavelle;

// Takes the messages and checks they are channel messages.
class CheckingSynth : public platform::MidiSynth {
  public:
    bool start() override { return true; }
    void shortMessage(std::uint32_t message) override {
        if ((message & 0x80) == 0 || (message & 0xFF) >= 0xF0 || message > 0xFFFFFF)
            __builtin_trap();
    }
    void allNotesOff() override {}
    void mixInto(float*, std::size_t) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> bytes(data, data + size);
    static CheckingSynth synth;
    audio::MidiScheduler scheduler(&synth, 44100);
    audio::MidiPlayer player(&scheduler);
    player.load(bytes.data(), bytes.size());
    if (player.currentState() != audio::MidiPlayer::kLoaded) return 0;
    player.play();
    std::vector<float> out(2 * 1024);
    for (int i = 0; i < 4; ++i) scheduler.mixInto(out.data(), 1024);
    player.stop();
    player.play();
    scheduler.mixInto(out.data(), 512);
    return 0;
}
