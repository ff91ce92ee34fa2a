// The cost of producing one second of the game's sound: the looping ambience, two one-shot
// effects started each second, and the music rendered by FluidSynth with the General MIDI
// soundfont, mixed into 44.1 kHz stereo. Real time allows one second a second; the goal is
// at most 5 % of one core. The effects alone and the music alone are measured beside it.
#include <benchmark/benchmark.h>

#include <memory>

#include "audio/MidiPlayer.h"
#include "audio/MidiScheduler.h"
#include "audio/SoftwareMixer.h"
#include "audio/SoundDevice.h"
#include "audio/SoundEffect.h"
#include "engine/ByteReader.h"
#include "platform/embedded/EmbeddedResources.h"
#include "platform/Services.h"
#include "platform/headless/RenderedAudio.h"
#include "platform/fluidsynth/FluidSynthMidi.h"

namespace {

using namespace zavelle;

struct GameSound {
    explicit GameSound(bool music) {
        platform::services().resources = &resources;
        device.createDirectSound(nullptr);
        ambience.load(407);
        ambience.looping = true;
        call.load(408);
        satisfied.load(403);
        ambience.play();
        if (music && reader.load(402)) {
            player.load(reader.data, reader.dataSize);
            player.play();
        }
    }
    ~GameSound() {
        player.stop();
        platform::services().resources = nullptr;
    }
    // One second: two one-shots at its start, 25 passes of 40 ms.
    void second() {
        call.play();
        satisfied.play();
        for (int pass = 0; pass < 25; ++pass) output.renderPass();
    }

    platform::embedded::EmbeddedResources resources;
    platform::headless::RenderedAudio output;
    audio::SoftwareMixer mixer{&output};
    platform::fluidsynth::FluidSynthMidi synth{audio::SoftwareMixer::kSampleRate};
    audio::MidiScheduler midi{&synth, audio::SoftwareMixer::kSampleRate, &mixer};
    audio::SoundDevice device{&mixer};
    audio::SoundEffect ambience{device};
    audio::SoundEffect call{device};
    audio::SoundEffect satisfied{device};
    engine::ByteReader reader;
    audio::MidiPlayer player{&midi};
};

void run(benchmark::State& state, bool music) {
    GameSound sound(music);
    if (music && sound.player.currentState() != audio::MidiPlayer::kPlaying) {
        state.SkipWithError("the music does not play (no soundfont?)");
        return;
    }
    for (auto _ : state) sound.second();
    // Each iteration is one second of sound, so the share of one core is 100 x the seconds an
    // iteration takes: the inverted rate of iterations / 100.
    state.counters["core_percent"] =
        benchmark::Counter(static_cast<double>(state.iterations()) / 100.0,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_OneSecondOfGameSound(benchmark::State& state) { run(state, true); }
void BM_OneSecondOfEffectsOnly(benchmark::State& state) { run(state, false); }

}  // namespace

BENCHMARK(BM_OneSecondOfGameSound)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OneSecondOfEffectsOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
