// The music's synthesiser on Linux and its soundfont setting.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "audio/AudioSettings.h"
#include "platform/Services.h"
#include "platform/fluidsynth/FluidSynthMidi.h"
#include "platform/headless/MemorySettings.h"
#include "text/RegistryStore.h"

namespace zavelle::testing {
namespace {

constexpr std::string_view kDefaultFont = platform::fluidsynth::FluidSynthMidi::kDefaultSoundFont;

class SettingsInstalled : public ::testing::Test {
  protected:
    SettingsInstalled() { services_->settings = &settings; }

    platform::ServicesScope services_;
    platform::headless::MemorySettings settings;
};

TEST_F(SettingsInstalled, TheSoundFontIsASettingWithDebiansDefault) {
    EXPECT_EQ(audio::soundFontSetting(kDefaultFont), "/usr/share/sounds/sf2/default-GM.sf2");
    text::RegistryStore store;
    ASSERT_TRUE(store.open(text::kProgramKeyPath));
    ASSERT_TRUE(store.writeString(audio::kSoundFontValue, "/opt/fonts/other.sf2"));
    EXPECT_EQ(audio::soundFontSetting(kDefaultFont), "/opt/fonts/other.sf2");
    ASSERT_TRUE(store.writeString(audio::kSoundFontValue, ""));
    EXPECT_EQ(audio::soundFontSetting(kDefaultFont), std::string(kDefaultFont));
}

TEST_F(SettingsInstalled, AMissingSoundFontMeansNoSynthesiser) {
    text::RegistryStore store;
    ASSERT_TRUE(store.open(text::kProgramKeyPath));
    ASSERT_TRUE(store.writeString(audio::kSoundFontValue, "/nonexistent/none.sf2"));
    platform::fluidsynth::FluidSynthMidi synth(44100);
    EXPECT_FALSE(synth.start());
    EXPECT_EQ(synth.soundFont(), "/nonexistent/none.sf2");
    EXPECT_FALSE(synth.start());  // remembered, not tried again
    std::vector<float> out(2 * 64, 0.0f);
    synth.shortMessage(0x7F3C90);
    synth.mixInto(out.data(), 64);  // silent, and no crash
    EXPECT_EQ(out[0], 0.0f);
}

TEST(FluidSynth, ANoteSoundsUntilItIsSilenced) {
    platform::fluidsynth::FluidSynthMidi synth(44100, std::string(kDefaultFont));
    if (!synth.start()) GTEST_SKIP() << "no soundfont at " << kDefaultFont;
    auto level = [&](std::size_t frames) {
        std::vector<float> out(2 * frames, 0.0f);
        synth.mixInto(out.data(), frames);
        double sum = 0;
        for (float v : out) sum += static_cast<double>(v) * v;
        return std::sqrt(sum / out.size());
    };
    EXPECT_LT(level(4410), 1e-5);
    synth.shortMessage(0x7F3C90);  // note on, middle C, channel 1
    EXPECT_GT(level(4410), 0.01);
    synth.shortMessage(0x0040E0);  // pitch bend centre: still sounding
    EXPECT_GT(level(4410), 0.01);
    synth.allNotesOff();
    EXPECT_LT(level(4410), 0.005);  // cut within the synthesiser's next block
    EXPECT_LT(level(4410), 1e-4);   // and nothing rings on (below -80 dB)
    synth.shortMessage(0x7F3C90);   // a later note sounds again
    EXPECT_GT(level(4410), 0.01);
}

// The font the release cases were measured with: its ride cymbal rings for seconds. The
// system's default font is whichever General MIDI font package ranks highest, and another
// font's instruments end sooner.
constexpr const char* kReleaseFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";

// Two synthesisers fed alike: FluidSynth's own voice ends against the program's floor.
struct SynthPair {
    SynthPair()
        : own(44100, kReleaseFont, {256, true, false, 4, 0}), floored(44100, kReleaseFont) {}
    bool start() { return own.start() && floored.start(); }
    void send(std::uint32_t message) {
        own.shortMessage(message);
        floored.shortMessage(message);
    }
    // Renders 10 ms on both; true when their samples are the same.
    bool step() {
        std::vector<float> a(2 * kStep, 0.0f), b(2 * kStep, 0.0f);
        own.mixInto(a.data(), kStep);
        floored.mixInto(b.data(), kStep);
        double sum = 0;
        for (float v : a) sum += static_cast<double>(v) * v;
        ownLevel = 10.0 * std::log10(sum / a.size() + 1e-30);
        return a == b;
    }
    static constexpr std::size_t kStep = 441;
    platform::fluidsynth::FluidSynthMidi own, floored;
    double ownLevel = 0;  // dB of full scale, of the last step
};

TEST(FluidSynth, AReleasedVoiceEndsOnceItsReleaseIsBelowTheFloor) {
    SynthPair synths;
    if (!synths.start()) GTEST_SKIP() << "no soundfont at " << kReleaseFont;
    synths.send(0x643399);  // ride cymbal on the drum channel: a release of seconds
    double peak = -300;
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(synths.step());
        peak = std::max(peak, synths.ownLevel);
    }
    synths.send(0x003389);  // note off
    int steps = 0, sameSteps = 0;
    while (synths.floored.activeVoices() > 0 && steps < 3000) {
        if (synths.step()) ++sameSteps;
        ++steps;
    }
    ASSERT_EQ(synths.floored.activeVoices(), 0) << "the voice rang on past 30 s";
    // It ends while FluidSynth's own would still be rendering, once it is 60 dB down...
    EXPECT_GE(synths.own.activeVoices(), 1);
    EXPECT_LE(synths.ownLevel, peak - 60.0);
    // ...and sounds the same up to then, but for its last few steps (the fade).
    EXPECT_GE(sameSteps, steps - 3);
    int ownSteps = steps;
    while (synths.own.activeVoices() > 0 && ownSteps < 6000) {
        synths.step();
        ++ownSteps;
    }
    EXPECT_GT(ownSteps, steps + 50) << "nothing saved: FluidSynth ended it as soon";
}

TEST(FluidSynth, HeldAndSustainedVoicesAreNeverEndedEarly) {
    SynthPair synths;
    if (!synths.start()) GTEST_SKIP() << "no soundfont at " << kReleaseFont;
    // Longer than a released vibraphone note takes to fall 60 dB (its release is 1.6 s).
    synths.send(0x000BC0);  // vibraphone on channel 1: a long ring
    synths.send(0x7F3C90);  // held note
    synths.send(0x7F40B1);  // sustain pedal down on channel 2 ...
    synths.send(0x000BC1);
    synths.send(0x7F4891);  // ... a note there ...
    synths.send(0x004881);  // ... released under the pedal
    for (int i = 0; i < 400; ++i) ASSERT_TRUE(synths.step()) << "differs at step " << i;
    EXPECT_EQ(synths.floored.activeVoices(), synths.own.activeVoices());
    EXPECT_GE(synths.floored.activeVoices(), 2);
}

}  // namespace
}  // namespace zavelle::testing
