#pragma once
// The music's synthesiser on Linux: FluidSynth with a General MIDI soundfont (the
// "soundFont" setting, Debian's default-GM.sf2 when unset), rendering into the mix.
#include <cstdint>
#include <string>

#include "platform/MidiSynth.h"

typedef struct _fluid_hashtable_t fluid_settings_t;
typedef struct _fluid_synth_t fluid_synth_t;

namespace zavelle::platform::fluidsynth {

class FluidSynthMidi : public MidiSynth {
  public:
    // `soundFont` empty: the setting, read at start.
    explicit FluidSynthMidi(std::uint32_t sampleRate, std::string soundFont = {});
    ~FluidSynthMidi() override;
    FluidSynthMidi(const FluidSynthMidi&) = delete;
    FluidSynthMidi& operator=(const FluidSynthMidi&) = delete;

    // Creates the synthesiser and loads the soundfont (once); false when it cannot.
    bool start() override;
    void shortMessage(std::uint32_t message) override;
    void allNotesOff() override;
    void mixInto(float* stereo, std::size_t frames) override;

    const std::string& soundFont() const { return soundFont_; }

  private:
    std::uint32_t sampleRate_;
    std::string soundFont_;
    fluid_settings_t* settings_ = nullptr;
    fluid_synth_t* synth_ = nullptr;
    bool failed_ = false;
};

}  // namespace zavelle::platform::fluidsynth
