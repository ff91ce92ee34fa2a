#pragma once
// The music's synthesiser on Linux: FluidSynth with a General MIDI soundfont (the
// "soundFont" setting, Debian's default-GM.sf2 when unset), rendering into the mix.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/MidiSynth.h"

typedef struct _fluid_hashtable_t fluid_settings_t;
typedef struct _fluid_synth_t fluid_synth_t;
typedef struct _fluid_voice_t fluid_voice_t;

namespace zavelle::platform::fluidsynth {

// What the synthesiser is built with; the defaults are the program's. The music sends
// nothing to the chorus, so it is left out: the same sound for less work.
struct SynthOptions {
    int polyphony = 64;  // voices at most; the music needs fewer than 60, and the fewer slots
                         // the cheaper each look at them
    bool reverb = true;  // the music's reverb sends are part of its sound
    bool chorus = false;
    int interpolation = 4;  // order of the sample interpolation: 0, 1 (linear), 4 or 7
    // A released voice ends once its envelope is this far below the voice's peak, rather
    // than rendering on towards -96 dB (a ride cymbal rings for ten seconds, and most voices
    // of the music are such tails); 0 leaves the voices to FluidSynth.
    double releaseFloorDb = 60;
};

class FluidSynthMidi : public MidiSynth {
  public:
    // Debian's General MIDI soundfont: the one played with when the setting names none.
    static constexpr std::string_view kDefaultSoundFont = "/usr/share/sounds/sf2/default-GM.sf2";

    // `soundFont` empty: the setting, read at start.
    explicit FluidSynthMidi(std::uint32_t sampleRate, std::string soundFont = {},
                            SynthOptions options = {});
    ~FluidSynthMidi() override;
    FluidSynthMidi(const FluidSynthMidi&) = delete;
    FluidSynthMidi& operator=(const FluidSynthMidi&) = delete;

    // Creates the synthesiser and loads the soundfont (once); false when it cannot.
    bool start() override;
    void shortMessage(std::uint32_t message) override;
    void allNotesOff() override;
    void mixInto(float* stereo, std::size_t frames) override;

    const std::string& soundFont() const { return soundFont_; }
    int activeVoices() const;

  private:
    struct Released {
        const fluid_voice_t* voice;
        unsigned int id;
        std::uint64_t since;  // frame from which its release is counted
        bool faded;           // silenced at the last look: ends now
    };
    void endFadedVoices();

    std::uint32_t sampleRate_;
    std::string soundFont_;
    SynthOptions options_;
    fluid_settings_t* settings_ = nullptr;
    fluid_synth_t* synth_ = nullptr;
    bool failed_ = false;
    std::uint64_t clock_ = 0;      // frames rendered
    std::uint64_t lastLook_ = 0;   // frame of the last look at the released voices
    std::uint64_t noteDelay_ = 0;  // frames a note-off may wait for the shortest note
    std::vector<Released> released_, stillReleased_;
    std::vector<fluid_voice_t*> voices_;
    std::vector<float> chunk_;
};

}  // namespace zavelle::platform::fluidsynth
