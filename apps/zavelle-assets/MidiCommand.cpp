// midi FILE: the stream events the music player's loader makes of a standard MIDI file,
// one a line: delta ticks and the event word in hexadecimal.
#include <cstdio>
#include <cstring>

#include "Commands.h"
#include "audio/MidiPlayer.h"

namespace assets {

int runMidi(const Inputs& in) {
    const std::vector<std::uint8_t>& bytes = in.bytes;
    if (bytes.size() < 14 || std::memcmp(bytes.data(), "MThd", 4) != 0) {
        std::fprintf(stderr, "zavelle-assets: %s: not a standard MIDI file (no \"MThd\" header)\n",
                     in.file.c_str());
        return 1;
    }
    zavelle::audio::MidiPlayer player(nullptr);
    player.load(bytes.data(), bytes.size());
    if (player.currentState() != zavelle::audio::MidiPlayer::kLoaded) {
        std::fprintf(stderr, "zavelle-assets: %s: no channel or tempo event in any track\n",
                     in.file.c_str());
        return 1;
    }
    for (const zavelle::platform::MidiEvent& e : player.events)
        std::printf("%u %08X\n", e.deltaTime, e.event);
    return 0;
}

}  // namespace assets
