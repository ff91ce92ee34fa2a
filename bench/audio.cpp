// The cost of the game's sound, rendered as the desktop renders it (the software mixer at
// 44.1 kHz stereo, the music through the MIDI scheduler and FluidSynth with the General MIDI
// soundfont), in 40 ms passes without a device: the music alone under each of the
// synthesiser's levers (polyphony, reverb, chorus, interpolation, where released voices
// end), against FluidSynth's own
// defaults in the same round; then the game's sound (the music, the looping ambience and two
// one-shot effects a second) and the effects alone. A figure is the CPU time of rendering as a
// share of one core (real time allows one second a second); median, min and max of the rounds.
// Beside each lever: the most voices that sounded at once and their mean over the passes,
// and how far its music is from the reference's (the energy of the difference against the
// reference's, in dB).
//   bench_audio [ROUNDS [SECONDS]]
//   bench_audio --one LEVER SECONDS     (LEVER: 0 for the first row of the table)
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "Paired.h"
#include "audio/MidiPlayer.h"
#include "audio/MidiScheduler.h"
#include "audio/SoftwareMixer.h"
#include "audio/SoundDevice.h"
#include "audio/SoundEffect.h"
#include "engine/ByteReader.h"
#include "platform/Services.h"
#include "platform/embedded/EmbeddedResources.h"
#include "platform/fluidsynth/FluidSynthMidi.h"
#include "platform/headless/RenderedAudio.h"

namespace {

using namespace zavelle;
using platform::fluidsynth::SynthOptions;

struct GameSound {
    GameSound(const SynthOptions& options, bool music, bool effects)
        : synth(audio::SoftwareMixer::kSampleRate, {}, options), effects(effects) {
        platform::services().resources = &resources;
        output.setRecording(true);
        device.createDirectSound(nullptr);
        ambience.load(407);
        ambience.looping = true;
        call.load(408);
        satisfied.load(403);
        if (effects) ambience.play();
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
        if (effects) {
            call.play();
            satisfied.play();
        }
        for (int pass = 0; pass < 25; ++pass) {
            output.renderPass();
            maxVoices = std::max(maxVoices, synth.activeVoices());
            voiceSum += synth.activeVoices();
            ++passes;
        }
    }

    platform::embedded::EmbeddedResources resources;
    platform::headless::RenderedAudio output;
    audio::SoftwareMixer mixer{&output};
    platform::fluidsynth::FluidSynthMidi synth;
    audio::MidiScheduler midi{&synth, audio::SoftwareMixer::kSampleRate, &mixer};
    audio::SoundDevice device{&mixer};
    audio::SoundEffect ambience{device};
    audio::SoundEffect call{device};
    audio::SoundEffect satisfied{device};
    engine::ByteReader reader;
    audio::MidiPlayer player{&midi};
    bool effects;
    int maxVoices = 0;
    long voiceSum = 0;
    long passes = 0;
};

struct Rendered {
    double corePercent = 0;
    int maxVoices = 0;
    double meanVoices = 0;
    bool playing = false;
    std::vector<std::int16_t> recording;
};

Rendered render(const SynthOptions& options, int seconds, bool music, bool effects) {
    GameSound sound(options, music, effects);
    Rendered r;
    r.playing = !music || sound.player.currentState() == audio::MidiPlayer::kPlaying;
    const std::clock_t start = std::clock();
    for (int s = 0; s < seconds; ++s) sound.second();
    const double cpu = static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
    r.corePercent = 100.0 * cpu / seconds;
    r.maxVoices = sound.maxVoices;
    r.meanVoices = sound.passes ? static_cast<double>(sound.voiceSum) / sound.passes : 0;
    r.recording = sound.output.recording();
    return r;
}

// The energy of a - b against that of b, in dB (-inf: the same).
double differenceDb(const std::vector<std::int16_t>& a, const std::vector<std::int16_t>& b) {
    double diff = 0, own = 0;
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
        const double d = static_cast<double>(a[i]) - b[i];
        diff += d * d;
        own += static_cast<double>(b[i]) * b[i];
    }
    return diff == 0 ? -INFINITY : 10.0 * std::log10(diff / own);
}

struct Lever {
    const char* name;
    SynthOptions options;
};

}  // namespace

int main(int argc, char** argv) {
    // --one LEVER SECONDS: that lever's music alone, once (for counting instructions under
    // valgrind, which load does not move).
    const bool one = argc > 1 && std::string(argv[1]) == "--one";
    if (one) {
        argv += 1;
        argc -= 1;
    }
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const int seconds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 145;  // the whole piece
    const SynthOptions fluidDefaults{256, true, true, 4, 0};
    const Lever levers[] = {
        {"FluidSynth's defaults (reference)", fluidDefaults},
        {"polyphony 64", {64, true, true, 4, 0}},
        {"polyphony 32", {32, true, true, 4, 0}},
        {"no chorus", {256, true, false, 4, 0}},
        {"no reverb", {256, false, true, 4, 0}},
        {"linear interpolation", {256, true, true, 1, 0}},
        {"released voices end at -72 dB", {256, true, true, 4, 72}},
        {"released voices end at -60 dB", {256, true, true, 4, 60}},
        {"released voices end at -48 dB", {256, true, true, 4, 48}},
        {"the program's", SynthOptions{}},
    };
    constexpr std::size_t kLevers = std::size(levers);
    if (one) {
        const int lever = std::atoi(argv[1]);
        if (lever < 0 || static_cast<std::size_t>(lever) >= kLevers) return 2;
        const auto i = static_cast<std::size_t>(lever);
        Rendered r = render(levers[i].options, seconds, true, false);
        std::printf("%s: %.3f %% of one core, %.1f voices on average\n", levers[i].name,
                    r.corePercent, r.meanVoices);
        return r.playing ? 0 : 2;
    }
    std::vector<double> share[kLevers], ratio[kLevers];
    std::vector<double> game, effectsOnly;
    int voices[kLevers] = {};
    double meanVoices[kLevers] = {};
    double db[kLevers] = {};
    std::vector<std::int16_t> reference;
    for (int round = 0; round < rounds; ++round) {
        double shares[kLevers] = {};
        for (std::size_t k = 0; k < kLevers; ++k) {
            const std::size_t i = (k + static_cast<std::size_t>(round)) % kLevers;
            Rendered r = render(levers[i].options, seconds, true, false);
            if (!r.playing) {
                std::fprintf(stderr, "bench_audio: the music does not play (no soundfont?)\n");
                return 2;
            }
            shares[i] = r.corePercent;
            voices[i] = r.maxVoices;
            meanVoices[i] = r.meanVoices;
            if (i == 0 && reference.empty())
                reference = std::move(r.recording);  // rendered first in round 0
            else if (i != 0)
                db[i] = differenceDb(r.recording, reference);
        }
        for (std::size_t i = 0; i < kLevers; ++i) {
            share[i].push_back(shares[i]);
            ratio[i].push_back(shares[i] / shares[0]);
        }
        game.push_back(render(SynthOptions{}, seconds, true, true).corePercent);
        effectsOnly.push_back(render(SynthOptions{}, seconds, false, true).corePercent);
    }
    std::printf("bench_audio: %d s of the music a render, %d rounds, %u cores\n\n", seconds, rounds,
                bench::coreCount());
    std::printf("%-36s %7s %7s %7s   %7s %7s %7s   %6s %6s %9s\n", "music alone, % of one core",
                "median", "min", "max", "ratio", "min", "max", "voices", "mean", "diff dB");
    for (std::size_t i = 0; i < kLevers; ++i) {
        const bench::Spread s = bench::spreadOf(share[i]), q = bench::spreadOf(ratio[i]);
        std::printf("%-36s %7.3f %7.3f %7.3f   %7.3f %7.3f %7.3f   %6d %6.1f %9.1f\n",
                    levers[i].name, s.median, s.min, s.max, q.median, q.min, q.max, voices[i],
                    meanVoices[i], db[i]);
    }
    std::printf("\n");
    bench::printHeader("the program's sound, % of one core");
    bench::printSpread("music and effects", bench::spreadOf(game), "");
    bench::printSpread("effects alone", bench::spreadOf(effectsOnly), "");
    return 0;
}
