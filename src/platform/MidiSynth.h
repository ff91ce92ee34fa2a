#pragma once
// A MIDI synthesiser that renders into the mix: takes short channel messages and produces
// stereo float frames at the rate it was made for.
#include <cstddef>
#include <cstdint>

namespace zavelle::platform {

class MidiSynth {
  public:
    virtual ~MidiSynth() = default;
    // Loads what it needs to sound (the soundfont); false when it cannot.
    virtual bool start() = 0;
    // A channel message: status | data1 << 8 | data2 << 16.
    virtual void shortMessage(std::uint32_t message) = 0;
    // Silences every note at once (and resets the controllers).
    virtual void allNotesOff() = 0;
    // Adds `frames` interleaved stereo frames to `stereo`.
    virtual void mixInto(float* stereo, std::size_t frames) = 0;
};

}  // namespace zavelle::platform
