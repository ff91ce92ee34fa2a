/*
 * Checks which calls a SoundEffect makes on its mixer, using a fake that makes no sound and logs
 * calls as text. The fake numbers buffers in order of creation, so after the first load 0 is the
 * source and 1 and 2 are its duplicates, and "1 play" means that buffer 1 was started. Sample
 * bytes go from the resources through load into the source buffer, and the duplicates share them.
 * Tests set flags on the fake or the device, clear the log where earlier calls would be in the
 * way, and compare the full list in order.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "AudioFixtures.h"
#include "audio/SoundDevice.h"
#include "audio/SoundEffect.h"

namespace zavelle::testing {
namespace {

using testing::FakeResources;
using testing::monoWave8;

// A mixer that writes down every call made to it, buffer by buffer.
class RecordingSound : public audio::SoundSystem {
  public:
    // Holds the samples through a shared pointer, so a duplicate is a new buffer with its own
    // flags over the same vector. It logs through a reference to its owner, which must outlive it.
    class Buffer : public audio::SoundBuffer {
      public:
        Buffer(RecordingSound& owner, int index, std::shared_ptr<std::vector<std::uint8_t>> data)
            : owner_(owner), index_(index), data(std::move(data)) {}
        bool lock(std::uint32_t offset, std::uint32_t bytes, std::uint8_t** first,
                  std::uint32_t* firstBytes, std::uint8_t** second,
                  std::uint32_t* secondBytes) override {
            // The range comes back as one piece that points straight into the shared vector, so
            // whatever is written there shows in every duplicate. Lock, unlock and getStatus are
            // not logged, which keeps the expected lists to calls that act on the sound.
            if (offset + bytes > data->size()) return false;
            *first = data->data() + offset;
            *firstBytes = bytes;
            *second = nullptr;
            *secondBytes = 0;
            return true;
        }
        bool unlock() override { return true; }
        bool getStatus(std::uint32_t* status) override {
            *status = (playing ? audio::kSoundPlaying : 0) | (lost ? audio::kSoundLost : 0);
            return true;
        }
        bool restore() override {
            log("restore");
            // Cleared even when the restore is set to fail: the result reported and the state of
            // the buffer are separate in this fake.
            lost = false;
            return restoreResult;
        }
        bool setVolume(std::int32_t volume) override {
            log("volume " + std::to_string(volume));
            return true;
        }
        bool setPan(std::int32_t pan) override {
            log("pan " + std::to_string(pan));
            return true;
        }
        bool play(bool looping) override {
            log(looping ? "play looping" : "play");
            // Time does not pass in the fake, so a one-shot counts as sounding until stop is
            // called.
            playing = true;
            return true;
        }
        bool stop() override {
            log("stop");
            playing = false;
            return true;
        }
        void log(const std::string& what) {
            owner_.calls.push_back(std::to_string(index_) + " " + what);
        }

        RecordingSound& owner_;
        int index_;
        std::shared_ptr<std::vector<std::uint8_t>> data;
        bool playing = false;
        bool lost = false;
        bool restoreResult = true;
    };

    // Stores the configured result and returns it, so a test can make a later attempt succeed by
    // changing openResult.
    bool openMixer(const void*) override { return open = openResult; }
    bool mixerOpen() const override { return open; }
    audio::SoundBuffer* createBuffer(const audio::WaveFormat& format,
                                     std::uint32_t bytes) override {
        // Noted before the refusal, so the format of a refused sound can be seen too.
        lastFormat = format;
        if (refuseCreate) return nullptr;
        return add(std::make_shared<std::vector<std::uint8_t>>(bytes));
    }
    audio::SoundBuffer* duplicateBuffer(audio::SoundBuffer* source) override {
        // Counts down before testing: 1 lets one duplicate through and refuses the second, 0
        // refuses the first.
        if (--duplicatesLeft < 0) return nullptr;
        return add(static_cast<Buffer*>(source)->data);
    }
    void releaseBuffer(audio::SoundBuffer* buffer) override {
        // Only the index is noted. The buffer object stays in the list, so its pointer remains
        // valid and its number is not given out again.
        released.push_back(static_cast<Buffer*>(buffer)->index_);
    }
    void closeMixer() override { open = false; }
    bool playSound(int resourceId, bool loop) override {
        // Calls to the simple player carry no buffer number, which sets them apart from buffer
        // calls in the log.
        calls.push_back("playSound " + std::to_string(resourceId) + (loop ? " loop" : ""));
        return true;
    }

    Buffer* add(std::shared_ptr<std::vector<std::uint8_t>> data) {
        // The size before the insertion becomes the index. Each buffer is a separate allocation,
        // so pointers handed out stay valid when the vector grows.
        buffers.push_back(std::make_unique<Buffer>(*this, static_cast<int>(buffers.size()), data));
        return buffers.back().get();
    }
    Buffer& buffer(int i) { return *buffers.at(i); }

    bool openResult = true;
    bool open = false;
    bool refuseCreate = false;
    int duplicatesLeft = 1000;
    audio::WaveFormat lastFormat;
    std::vector<std::unique_ptr<Buffer>> buffers;
    std::vector<int> released;
    std::vector<std::string> calls;
};

using Calls = std::vector<std::string>;

class SoundEffectTest : public ::testing::Test {
  protected:
    // The two sounds differ in length and content, so a test can tell which one was loaded. The
    // device is set up before any effect loads, because load decides then how the effect will
    // play.
    void SetUp() override {
        resources.add(platform::ResourceType::WAVE, 408, monoWave8(11025, {10, 20, 30, 40, 50}));
        resources.add(platform::ResourceType::WAVE, 407, monoWave8(11025, {1, 2, 3, 4}));
        device.init();
        // The fake ignores the pointer given to openMixer; the fixture's address is merely
        // something that is not null.
        device.createDirectSound(this);
    }

    FakeResources resources;
    RecordingSound sound;
    audio::SoundDevice device{&sound};
};

TEST_F(SoundEffectTest, LoadCopiesTheDataOnceIntoASourceAndTwoDuplicates) {
    audio::SoundEffect effect(device);
    ASSERT_TRUE(effect.load(408));
    EXPECT_TRUE(effect.loaded);
    EXPECT_TRUE(effect.useDirectSound);
    EXPECT_EQ(effect.resourceId, 408);
    ASSERT_EQ(sound.buffers.size(), 3u);
    EXPECT_EQ(*sound.buffer(0).data, (std::vector<std::uint8_t>{10, 20, 30, 40, 50}));
    // Compares the shared pointers themselves, so equal bytes in a separate copy would not pass.
    EXPECT_EQ(sound.buffer(1).data, sound.buffer(0).data);  // shared, not copied
    EXPECT_EQ(sound.buffer(2).data, sound.buffer(0).data);
    EXPECT_EQ(sound.lastFormat.samplesPerSec, 11025u);
    EXPECT_EQ(sound.lastFormat.bitsPerSample, 8);
}

TEST_F(SoundEffectTest, OneShotsAlternateBetweenTheDuplicatesWithoutRewind) {
    audio::SoundEffect effect(device);
    ASSERT_TRUE(effect.load(408));
    effect.play();
    effect.play();
    effect.play();  // buffer 1 is still sounding: played again as it is
    // Each play first sets the pan, on the source alone, and the volume on all three buffers, then
    // starts one duplicate. The third play comes back to buffer 1 with no stop before it.
    EXPECT_EQ(sound.calls, (Calls{"0 pan 0", "0 volume 0", "1 volume 0", "2 volume 0", "1 play",
                                  "0 pan 0", "0 volume 0", "1 volume 0", "2 volume 0", "2 play",
                                  "0 pan 0", "0 volume 0", "1 volume 0", "2 volume 0", "1 play"}));
    // The value found after a single play as well: it flips with each play, so three leave it
    // where one does.
    EXPECT_EQ(effect.nextVoice, 1);
}

TEST_F(SoundEffectTest, LoopingPlaysTheSourceAndIgnoresRequestsWhileItSounds) {
    audio::SoundEffect effect(device);
    ASSERT_TRUE(effect.load(407));
    effect.looping = true;
    effect.volume = -600;
    effect.pan = 2500;
    effect.play();
    // A looping play moves the voice on too, although it starts the source and not a duplicate.
    EXPECT_EQ(effect.nextVoice, 1);
    sound.calls.clear();
    effect.play();
    // Buffer 0 still reports playing, so the second request ends before pan and volume are sent
    // and before the voice moves.
    EXPECT_TRUE(sound.calls.empty());
    EXPECT_EQ(effect.nextVoice, 1);
    effect.stop();
    // All three are stopped, also the duplicates that were not started.
    EXPECT_EQ(sound.calls, (Calls{"0 stop", "1 stop", "2 stop"}));
    sound.calls.clear();
    effect.play();
    EXPECT_EQ(sound.calls, (Calls{"0 pan 2500", "0 volume -600", "1 volume -600", "2 volume -600",
                                  "0 play looping"}));
}

TEST_F(SoundEffectTest, MutedPlayIsIgnoredButStopStillStops) {
    audio::SoundEffect effect(device);
    ASSERT_TRUE(effect.load(408));
    effect.play();
    device.muted = true;
    sound.calls.clear();
    effect.play();
    EXPECT_TRUE(sound.calls.empty());
    // Still the value from the play before muting: an ignored request does not use up a voice.
    EXPECT_EQ(effect.nextVoice, 1);
    effect.stop();
    EXPECT_EQ(sound.calls, (Calls{"0 stop", "1 stop", "2 stop"}));
}

TEST_F(SoundEffectTest, LostBuffersAreRestoredInOrderUntilOneFails) {
    audio::SoundEffect effect(device);
    ASSERT_TRUE(effect.load(408));
    // One lost buffer, even the last, makes play restore from buffer 0 onwards. Buffer 1 then
    // fails, so buffer 2 is not tried, yet the settings are still sent and buffer 1 is started.
    sound.buffer(2).lost = true;
    sound.buffer(1).restoreResult = false;
    effect.play();
    EXPECT_EQ(sound.calls, (Calls{"0 restore", "1 restore", "0 pan 0", "0 volume 0", "1 volume 0",
                                  "2 volume 0", "1 play"}));
    // The samples are those from the load; restoring did not change them.
    EXPECT_EQ(*sound.buffer(1).data, (std::vector<std::uint8_t>{10, 20, 30, 40, 50}));
}

TEST_F(SoundEffectTest, MissingResourceLeavesTheEffectSilent) {
    audio::SoundEffect effect(device);
    ASSERT_TRUE(effect.load(408));
    // A failed load does not fall back on the sound loaded before: the effect counts as unloaded,
    // so play and stop reach no buffer.
    EXPECT_FALSE(effect.load(999));
    EXPECT_FALSE(effect.loaded);
    sound.calls.clear();
    effect.play();
    effect.stop();
    EXPECT_TRUE(sound.calls.empty());
}

TEST_F(SoundEffectTest, UnloadReleasesTheThreeBuffers) {
    {
        audio::SoundEffect effect(device);
        ASSERT_TRUE(effect.load(408));
        // Loading over a loaded effect gives back the first three buffers; the new ones become 3,
        // 4 and 5.
        ASSERT_TRUE(effect.load(407));
        EXPECT_EQ(sound.released, (std::vector<int>{0, 1, 2}));
    }
    // The end of the inner scope destroys the effect, which releases the second set.
    EXPECT_EQ(sound.released, (std::vector<int>{0, 1, 2, 3, 4, 5}));
}

TEST(SoundEffectFallback, WithoutAMixerEffectsUseTheSimplePlayerForGood) {
    FakeResources resources;
    resources.add(platform::ResourceType::WAVE, 407, monoWave8(11025, {1, 2, 3, 4}));
    RecordingSound sound;
    sound.openResult = false;
    audio::SoundDevice device(&sound);
    device.init();
    device.createDirectSound(nullptr);
    EXPECT_FALSE(device.isReady());
    audio::SoundEffect effect(device);
    // With no mixer open, load succeeds without making a buffer and settles on the simple player.
    ASSERT_TRUE(effect.load(407));
    EXPECT_FALSE(effect.useDirectSound);
    EXPECT_TRUE(sound.buffers.empty());
    // The mixer comes up later: the effect keeps to the simple player.
    sound.openResult = true;
    device.createDirectSound(nullptr);
    // The device is ready now, but the choice made at load time stands.
    EXPECT_TRUE(device.isReady());
    effect.looping = true;
    effect.play();
    effect.stop();
    device.muted = true;
    effect.play();
    // Stop becomes playSound with id 0, and the muted play at the end adds no entry.
    EXPECT_EQ(sound.calls, (Calls{"playSound 407 loop", "playSound 0"}));
}

// What the mixer refuses is reported, not played: the shell then ends the program.
TEST_F(SoundEffectTest, ARefusedOrUnduplicableOrUnparsableSoundIsNotedAndLeavesNothingHeld) {
    struct Case {
        const char* what;
        bool refuseCreate;
        int duplicatesLeft;
        int id;
        // Whatever was made before the refusal must be given back: when the second duplicate
        // fails, buffers 0 and 1 already exist.
        std::vector<int> released;  // buffers given back
    } const cases[] = {
        {"source refused", true, 1000, 408, {}},
        {"second duplicate refused", false, 1, 408, {0, 1}},
        {"first duplicate refused", false, 0, 408, {0}},
        {"not a WAVE file", false, 1000, 403, {}},
    };
    // The resource is found but ends after the 8 bytes of tag and length, before any WAVE tag, so
    // it is the parsing that fails.
    resources.add(platform::ResourceType::WAVE, 403, {'R', 'I', 'F', 'F', 0, 0, 0, 0});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case has its own mixer and device, so buffer numbers and the note of a refusal
        // start afresh. The effect is declared last and destroyed first, while both still exist.
        RecordingSound mixer;
        mixer.refuseCreate = c.refuseCreate;
        mixer.duplicatesLeft = c.duplicatesLeft;
        audio::SoundDevice fresh{&mixer};
        fresh.init();
        fresh.createDirectSound(this);
        audio::SoundEffect effect(fresh);
        EXPECT_FALSE(effect.load(c.id));
        EXPECT_TRUE(fresh.refusedSound());
        EXPECT_FALSE(effect.loaded);
        // Checked while the effect is still alive, so load itself must have released them, not the
        // destructor.
        EXPECT_EQ(mixer.released, c.released);
        mixer.calls.clear();
        effect.play();
        EXPECT_TRUE(mixer.calls.empty());
    }
    // A sound the mixer takes leaves the device as it was.
    audio::SoundEffect effect(device);
    ASSERT_TRUE(effect.load(408));
    EXPECT_FALSE(device.refusedSound());
}

}  // namespace
}  // namespace zavelle::testing
