// The music's synthesiser on Linux and its soundfont setting.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "audio/AudioSettings.h"
#include "platform/Services.h"
#include "platform/fluidsynth/FluidSynthMidi.h"
#include "platform/headless/MemorySettings.h"
#include "text/RegistryStore.h"

namespace zavelle::testing {
namespace {

class SettingsInstalled : public ::testing::Test {
  protected:
    SettingsInstalled() { services_->settings = &settings; }

    platform::ServicesScope services_;
    platform::headless::MemorySettings settings;
};

TEST_F(SettingsInstalled, TheSoundFontIsASettingWithDebiansDefault) {
    EXPECT_EQ(audio::soundFontSetting(), "/usr/share/sounds/sf2/default-GM.sf2");
    text::RegistryStore store;
    ASSERT_TRUE(store.open(text::kProgramKeyPath));
    ASSERT_TRUE(store.writeString(audio::kSoundFontValue, "/opt/fonts/other.sf2"));
    EXPECT_EQ(audio::soundFontSetting(), "/opt/fonts/other.sf2");
    ASSERT_TRUE(store.writeString(audio::kSoundFontValue, ""));
    EXPECT_EQ(audio::soundFontSetting(), std::string(audio::kDefaultSoundFont));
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
    platform::fluidsynth::FluidSynthMidi synth(44100, std::string(audio::kDefaultSoundFont));
    if (!synth.start()) GTEST_SKIP() << "no soundfont at " << audio::kDefaultSoundFont;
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

}  // namespace
}  // namespace zavelle::testing
