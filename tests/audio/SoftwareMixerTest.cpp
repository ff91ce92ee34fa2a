/*
 * Plays short hand-made buffers through the software mixer and compares what comes out with levels
 * worked out from the input bytes. Most tests use the fixture, which fills a buffer and then pulls
 * frames directly, so a play position moves only by the number of frames the test asks for.
 * Positions and playing states carry over from one render to the next, which makes the order of
 * calls inside a test part of what it checks. The later tests cover the resource player, the
 * 16-bit output pass with its limiter, and a second thread that pulls while buffers change.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "AudioFixtures.h"
#include "audio/SoftwareMixer.h"
#include "audio/WaveFile.h"
#include "platform/headless/RenderedAudio.h"

namespace zavelle::testing {
namespace {

using testing::FakeResources;
using testing::monoWave8;

// One frame of 8-bit mono is one byte, so the bytes per second equal the rate and the block size
// is 1. The field order is tag, channels, rate, bytes per second, block size, bits.
audio::WaveFormat mono8(std::uint32_t rate) { return {1, 1, rate, rate, 1, 8}; }

// A mixer on the headless output, open, with helpers to make and render buffers.
class MixerTest : public ::testing::Test {
  protected:
    // A closed mixer hands out no buffers; a fatal failure here keeps the test body from running
    // at all.
    void SetUp() override { ASSERT_TRUE(mixer.openMixer(nullptr)); }

    // At the default rate one sample byte gives one output frame, so tests can index the mix by
    // sample. The pointer goes back through releaseBuffer and is not deleted by the caller.
    audio::SoundBuffer* make(const std::vector<std::uint8_t>& samples,
                             std::uint32_t rate = audio::SoftwareMixer::kSampleRate) {
        audio::SoundBuffer* b =
            mixer.createBuffer(mono8(rate), static_cast<std::uint32_t>(samples.size()));
        // ASSERT macros work only in functions returning void, so a null buffer is reported here,
        // skipped by the test below and returned.
        EXPECT_NE(b, nullptr);
        if (b) {
            EXPECT_TRUE(
                audio::fillBuffer(b, samples.data(), static_cast<std::uint32_t>(samples.size())));
        }
        return b;
    }
    // `frames` stereo frames of the mix, as floats (left, right, left, ...).
    std::vector<float> render(std::size_t frames) {
        std::vector<float> out(2 * frames);
        mixer.renderFloat(out.data(), frames);
        return out;
    }
    std::vector<float> left(const std::vector<float>& mix) {
        std::vector<float> l;
        for (std::size_t i = 0; i < mix.size(); i += 2) l.push_back(mix[i]);
        return l;
    }
    // Unsigned 8-bit samples are silent at 128: 192 gives 0.5, 64 gives -0.5, 0 gives -1.0 and 255
    // gives 127/128, each then scaled by the effects gain.
    static float level(std::uint8_t sample) {
        return (sample - 128) / 128.0f * audio::SoftwareMixer::kEffectsGain;
    }
    bool playing(audio::SoundBuffer* b) {
        std::uint32_t status = 0;
        b->getStatus(&status);
        return status & audio::kSoundPlaying;
    }

    // Declared before the mixer, which holds its address: members are destroyed in reverse order,
    // so the output outlives the mixer.
    platform::headless::RenderedAudio output;
    audio::SoftwareMixer mixer{&output};
};

TEST_F(MixerTest, OneShotPlaysToItsEndAndRewinds) {
    audio::SoundBuffer* b = make({192, 64, 160});
    ASSERT_TRUE(b->play(false));
    // Two frames more than the buffer holds: the fourth must be silence, and the end must clear
    // the playing flag without a call to stop.
    auto l = left(render(5));
    EXPECT_FLOAT_EQ(l[0], level(192));
    EXPECT_FLOAT_EQ(l[1], level(64));
    EXPECT_FLOAT_EQ(l[2], level(160));
    EXPECT_FLOAT_EQ(l[3], 0.0f);
    EXPECT_FALSE(playing(b));
    b->play(false);
    EXPECT_FLOAT_EQ(left(render(1))[0], level(192));
}

TEST_F(MixerTest, LoopingWrapsAndStopKeepsThePosition) {
    audio::SoundBuffer* b = make({192, 64, 160});
    b->play(true);
    // Four frames of a three-sample loop read samples 0, 1, 2, 0, so sample 1 is next.
    auto l = left(render(4));
    EXPECT_FLOAT_EQ(l[3], level(192));
    std::uint32_t status = 0;
    b->getStatus(&status);
    EXPECT_EQ(status, audio::kSoundPlaying | audio::kSoundLooping);
    b->stop();
    // A stopped buffer gives silence and does not advance, so the next play still begins at sample
    // 1.
    EXPECT_FLOAT_EQ(left(render(1))[0], 0.0f);
    b->play(true);  // goes on from where it stopped
    EXPECT_FLOAT_EQ(left(render(1))[0], level(64));
    b->play(false);  // playing again while it plays: no rewind
    EXPECT_FLOAT_EQ(left(render(1))[0], level(160));
}

TEST_F(MixerTest, DuplicatesShareTheDataButNotThePosition) {
    audio::SoundBuffer* source = make({128, 128, 128, 128});
    audio::SoundBuffer* copy = mixer.duplicateBuffer(source);
    ASSERT_NE(copy, nullptr);
    std::vector<std::uint8_t> loud = {255, 0, 255, 0};
    // Filled only after the duplicate was made, so the copy can sound loud only if both use the
    // same bytes.
    audio::fillBuffer(source, loud.data(), 4);
    copy->play(false);
    // Puts the copy two frames ahead. The data repeats every two samples, so both then read 255
    // followed by 0 and the mix is twice one level.
    render(2);
    source->play(false);
    auto l = left(render(2));
    EXPECT_FLOAT_EQ(l[0], level(255) + level(255));
    EXPECT_FLOAT_EQ(l[1], level(0) + level(0));
    mixer.releaseBuffer(source);  // the duplicate keeps the data
    copy->play(false);
    EXPECT_FLOAT_EQ(left(render(1))[0], level(255));
}

TEST_F(MixerTest, VolumeInHundredthsOfADecibelAndPanPerBuffer) {
    // Gain is 10^(volume / 2000): -600 gives about 0.501 and -2000 gives 0.1. A negative pan
    // weakens the right side by the same scale, a positive one the left, and the volume applies to
    // both.
    struct Case {
        std::int32_t volume, pan;
        float left, right;
    } cases[] = {
        {0, 0, 1.0f, 1.0f},         {-600, 0, std::pow(10.0f, -0.3f), std::pow(10.0f, -0.3f)},
        {0, -2000, 1.0f, 0.1f},     {0, 2000, 0.1f, 1.0f},
        {-2000, 10000, 0.0f, 0.1f}, {-10000, 0, 0.0f, 0.0f},
    };
    // Stop keeps the position, so the six cases use up six samples; eight equal ones mean that no
    // case reaches the end and each sees the same level.
    audio::SoundBuffer* b = make({255, 255, 255, 255, 255, 255, 255, 255});
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.volume << " " << c.pan);
        ASSERT_TRUE(b->setVolume(c.volume));
        ASSERT_TRUE(b->setPan(c.pan));
        b->play(false);
        auto mix = render(1);
        b->stop();
        // The tolerance also covers the lowest setting: -10000 would be a factor of 0.00001, which
        // passes as zero here.
        EXPECT_NEAR(mix[0], level(255) * c.left, 1e-4);
        EXPECT_NEAR(mix[1], level(255) * c.right, 1e-4);
    }
    // The limits themselves are accepted in the table above; one step beyond them is refused.
    EXPECT_FALSE(b->setVolume(1));
    EXPECT_FALSE(b->setVolume(-10001));
    EXPECT_FALSE(b->setPan(10001));
}

TEST_F(MixerTest, SlowerRatesAreStretchedToTheOutputRate) {
    // 11025 Hz: four output frames a source frame, interpolated between them.
    audio::SoundBuffer* b = make(std::vector<std::uint8_t>(100, 200), 11025);
    b->play(false);
    // 100 source frames become 400 output frames. Frame 399 lies at source position 99.75, past
    // the last sample, and must hold that sample's level instead of fading towards silence.
    auto l = left(render(401));
    EXPECT_FLOAT_EQ(l[0], level(200));
    EXPECT_FLOAT_EQ(l[399], level(200));
    EXPECT_FLOAT_EQ(l[400], 0.0f);
    audio::SoundBuffer* ramp = make({128, 192}, 22050);
    ramp->play(false);
    // At half the output rate the second frame lies midway between the samples: (0 + 0.5) / 2 =
    // 0.25 before the gain. The first buffer has ended and adds nothing.
    l = left(render(2));
    EXPECT_FLOAT_EQ(l[0], level(128));
    EXPECT_FLOAT_EQ(l[1], (level(128) + level(192)) / 2);
}

TEST_F(MixerTest, LostBuffersRefuseToPlayUntilRestoredAndKeepTheirData) {
    audio::SoundBuffer* b = make({200, 200});
    b->play(true);
    mixer.loseBuffers();
    std::uint32_t status = 0;
    b->getStatus(&status);
    // Compared as a whole, not by bit: losing a buffer also clears its playing and looping flags.
    EXPECT_EQ(status, audio::kSoundLost);
    EXPECT_FALSE(b->play(false));
    std::uint8_t* first = nullptr;
    std::uint32_t bytes = 0;
    EXPECT_FALSE(b->lock(0, 2, &first, &bytes, nullptr, nullptr));
    EXPECT_TRUE(b->restore());
    EXPECT_TRUE(b->play(false));
    // Nothing was written after the restore, so sample 200 can only come from the first fill.
    EXPECT_FLOAT_EQ(left(render(1))[0], level(200));
}

// The block size must equal channels times bytes per sample, so two 8-bit channels with a block of
// 1 are refused. Zero bits is what readWaveFormat gives for a format chunk too short to hold that
// field.
TEST_F(MixerTest, RefusesWhatItCannotPlay) {
    struct Case {
        const char* name;
        audio::WaveFormat format;
    } refused[] = {
        {"compressed", {2, 1, 11025, 11025, 1, 8}},
        {"three channels", {1, 3, 11025, 33075, 3, 8}},
        {"12 bits", {1, 1, 11025, 11025, 2, 12}},
        {"rate 0", {1, 1, 0, 0, 1, 8}},
        {"block size wrong", {1, 2, 11025, 11025, 1, 8}},
        {"no bits field", {1, 1, 8000, 8000, 1, 0}},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(mixer.createBuffer(c.format, 100), nullptr);
    }
    EXPECT_EQ(mixer.createBuffer(mono8(8000), 0), nullptr);
    EXPECT_NE(mixer.createBuffer({1, 2, 44100, 176400, 4, 16}, 8), nullptr);
    // The format and size are acceptable, so the closed mixer alone accounts for the refusal.
    mixer.closeMixer();
    EXPECT_EQ(mixer.createBuffer(mono8(8000), 10), nullptr);
}

TEST_F(MixerTest, SixteenBitStereoKeepsItsChannels) {
    audio::SoundBuffer* b = mixer.createBuffer({1, 2, 44100, 176400, 4, 16}, 4);
    // Samples are little-endian and signed: 0x4000 is 16384 / 32768 = 0.5, and 0xC000 is -0.5.
    // Opposite signs would reveal swapped channels.
    std::vector<std::uint8_t> frame = {0x00, 0x40, 0x00, 0xC0};  // +0.5, -0.5
    audio::fillBuffer(b, frame.data(), 4);
    b->play(false);
    auto mix = render(1);
    EXPECT_FLOAT_EQ(mix[0], 0.5f * audio::SoftwareMixer::kEffectsGain);
    EXPECT_FLOAT_EQ(mix[1], -0.5f * audio::SoftwareMixer::kEffectsGain);
}

TEST(SimplePlayer, OneSoundAtATimeFromTheResourcesEvenWithoutTheMixer) {
    FakeResources resources;
    // Sound 1 is all positive and sound 2 all negative, so the sign of the mix tells which one is
    // heard.
    resources.add(platform::ResourceType::WAVE, 1, monoWave8(44100, {255, 255, 255, 255}));
    resources.add(platform::ResourceType::WAVE, 2, monoWave8(44100, {0, 0}));
    resources.add(platform::ResourceType::WAVE, 3, {'R', 'I', 'F', 'F'});
    platform::headless::RenderedAudio output;
    audio::SoftwareMixer mixer(&output);
    mixer.setMixerAvailable(false);
    EXPECT_FALSE(mixer.openMixer(nullptr));
    std::vector<float> mix(2);

    EXPECT_TRUE(mixer.playSound(1, true));
    // If both sounded, the mix would be near zero, (127 - 128) / 128, instead of a full -1.0.
    EXPECT_TRUE(mixer.playSound(2, false));  // replaces the first
    mixer.renderFloat(mix.data(), 1);
    EXPECT_FLOAT_EQ(mix[0], -1.0f * audio::SoftwareMixer::kEffectsGain);
    EXPECT_TRUE(mixer.playSound(1, true));
    // Six frames run past the four samples, so a sound that did not loop would be silent by now.
    for (int i = 0; i < 6; ++i) mixer.renderFloat(mix.data(), 1);
    EXPECT_GT(mix[0], 0.0f);  // still looping
    // Id 0 stops the current sound and still counts as success.
    EXPECT_TRUE(mixer.playSound(0, false));
    mixer.renderFloat(mix.data(), 1);
    EXPECT_FLOAT_EQ(mix[0], 0.0f);
    // Id 9 has no resource; id 3 has one, but its four bytes are too short for a WAVE header.
    EXPECT_FALSE(mixer.playSound(9, false));
    EXPECT_FALSE(mixer.playSound(3, false));
}

TEST(MixerOutput, RendersFortyMillisecondsAPassAndClipsTheSum) {
    platform::headless::RenderedAudio output;
    output.setRecording(true);
    audio::SoftwareMixer mixer(&output);
    output.renderPass();  // nothing open yet: silence, still in step
    ASSERT_TRUE(mixer.openMixer(nullptr));
    audio::SoundBuffer* a = mixer.createBuffer(mono8(44100), 2000);
    audio::SoundBuffer* b = mixer.duplicateBuffer(a);
    // 2000 samples outlast one pass of 1764 frames, so neither buffer ends within it.
    std::vector<std::uint8_t> loud(2000, 255);
    audio::fillBuffer(a, loud.data(), 2000);
    a->play(false);
    b->play(false);
    output.renderPass();
    // 40 ms at 44100 Hz is 1764 frames; two passes of two channels make 7056 values. The first
    // pass counts although the mixer was closed, so the loud one starts at index 3528.
    ASSERT_EQ(output.recording().size(), 2u * 2 * 1764);
    EXPECT_EQ(output.recording()[0], 0);
    float sum = 2 * (127 / 128.0f) * audio::SoftwareMixer::kEffectsGain;
    EXPECT_EQ(output.recording()[2 * 1764], std::lrint(audio::softLimit(sum) * 32767));
}

// Levels up to 0.75 in size pass unchanged; beyond that they bend towards 1 without going over it.
// Low and high are numeric bounds, also for the negative inputs.
TEST(MixerOutput, LevelsAboveTheKneeAreBentNotClipped) {
    struct Case {
        float in, low, high;
    } cases[] = {{0.5f, 0.5f, 0.5f},      {-0.75f, -0.75f, -0.75f}, {0.9f, 0.86f, 0.89f},
                 {-1.2f, -0.99f, -0.97f}, {3.0f, 0.999f, 1.0f},     {-50.0f, -1.0f, -0.999f}};
    for (const Case& c : cases) {
        EXPECT_GE(audio::softLimit(c.in), c.low) << c.in;
        EXPECT_LE(audio::softLimit(c.in), c.high) << c.in;
    }
    EXPECT_LT(audio::softLimit(0.95f), audio::softLimit(1.0f));  // still rising
}

TEST(MixerThreads, BuffersComeAndGoWhileTheOutputPulls) {
    platform::headless::RenderedAudio output;
    audio::SoftwareMixer mixer(&output);
    ASSERT_TRUE(mixer.openMixer(nullptr));
    std::atomic<bool> done{false};
    // The lambda uses the mixer and the flag by reference, so the thread has to be joined before
    // they go out of scope.
    std::thread pulling([&] {
        std::vector<std::int16_t> out(2 * 128);
        while (!done.load()) mixer.render(out.data(), 128);
    });
    std::vector<std::uint8_t> samples(500, 200);
    // Samples are not compared here; the point is that calls from both threads can interleave. Odd
    // rounds loop, and volumes run from 0 to -900.
    for (int i = 0; i < 300; ++i) {
        audio::SoundBuffer* b = mixer.createBuffer(mono8(22050), 500);
        ASSERT_NE(b, nullptr);
        audio::fillBuffer(b, samples.data(), 500);
        audio::SoundBuffer* d = mixer.duplicateBuffer(b);
        b->setVolume(-100 * (i % 10));
        b->play(i % 2);
        d->play(false);
        std::uint32_t status = 0;
        d->getStatus(&status);
        // The source may still be sounding when it goes, and its duplicate is used afterwards, so
        // shared data must survive the release.
        if (i % 3 == 0) mixer.releaseBuffer(b);
        d->stop();
    }
    // Closed before the flag is set, so the other thread may still call render on a closed mixer.
    mixer.closeMixer();
    done.store(true);
    pulling.join();
    EXPECT_FALSE(mixer.mixerOpen());
}

TEST(MixerOutput, NoDeviceMeansNoMixer) {
    platform::headless::RenderedAudio output;
    output.setNoDevice(true);
    audio::SoftwareMixer mixer(&output);
    EXPECT_FALSE(mixer.openMixer(nullptr));
    EXPECT_FALSE(mixer.mixerOpen());
    EXPECT_EQ(mixer.createBuffer(mono8(8000), 10), nullptr);
}

}  // namespace
}  // namespace zavelle::testing
