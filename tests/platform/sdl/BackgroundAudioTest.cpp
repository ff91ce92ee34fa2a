// The desktop's sound off the start-up path: the soundfont loads and the device opens on
// threads of their own, the music keeps its channel settings through the load, no device
// gives one line about running silent, and SDL leaves the termination signals to us.
#include <gtest/gtest.h>

#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "platform/sdl/BackgroundOutput.h"
#include "platform/sdl/BackgroundSynth.h"
#include "platform/sdl/SdlAudio.h"

namespace zavelle::testing {
namespace {

// Something that holds a thread until the test lets it go.
class Gate {
  public:
    void wait() {
        std::unique_lock lock(mutex_);
        cv_.wait(lock, [this] { return open_; });
    }
    void open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        cv_.notify_all();
    }

  private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool open_ = false;
};

class SlowSynth : public platform::MidiSynth {
  public:
    bool start() override {
        gate.wait();
        return loads;
    }
    void shortMessage(std::uint32_t message) override { heard.push_back(message); }
    void allNotesOff() override { heard.push_back(0); }
    void mixInto(float*, std::size_t frames) override { mixed += frames; }

    Gate gate;
    bool loads = true;
    std::vector<std::uint32_t> heard;  // 0 for all notes off
    std::size_t mixed = 0;
};

TEST(BackgroundSynth, TheMusicWaitsSilentlyAndKeepsItsChannelSettings) {
    SlowSynth inner;
    platform::sdl::BackgroundSynth synth(inner);
    synth.beginLoading();
    EXPECT_TRUE(synth.start());  // still loading: it will sound
    float out[8] = {};
    synth.shortMessage(0x0504C0);  // program change, kept
    synth.shortMessage(0x403C90);  // note on, dropped
    synth.shortMessage(0x0A07B1);  // controller, kept
    synth.mixInto(out, 4);
    EXPECT_TRUE(inner.heard.empty());
    EXPECT_EQ(inner.mixed, 0u);
    inner.gate.open();
    ASSERT_TRUE(synth.waitLoaded());
    synth.mixInto(out, 4);
    EXPECT_EQ(inner.heard, (std::vector<std::uint32_t>{0x0504C0, 0x0A07B1}));
    EXPECT_EQ(inner.mixed, 4u);
    synth.shortMessage(0x403C90);
    synth.allNotesOff();
    EXPECT_EQ(inner.heard, (std::vector<std::uint32_t>{0x0504C0, 0x0A07B1, 0x403C90, 0}));
}

TEST(BackgroundSynth, AResetWhileLoadingVoidsTheSettingsBeforeIt) {
    SlowSynth inner;
    platform::sdl::BackgroundSynth synth(inner);
    EXPECT_TRUE(synth.start());  // begins the load itself
    synth.shortMessage(0x0504C0);
    synth.allNotesOff();
    synth.shortMessage(0x0607C1);
    inner.gate.open();
    ASSERT_TRUE(synth.waitLoaded());
    synth.shortMessage(0x403C90);
    EXPECT_EQ(inner.heard, (std::vector<std::uint32_t>{0x0607C1, 0x403C90}));
}

TEST(BackgroundSynth, AFailedLoadStaysSilent) {
    SlowSynth inner;
    inner.loads = false;
    inner.gate.open();
    platform::sdl::BackgroundSynth synth(inner);
    EXPECT_FALSE(synth.waitLoaded());
    EXPECT_FALSE(synth.start());
    float out[8] = {};
    synth.shortMessage(0x0504C0);
    synth.mixInto(out, 4);
    EXPECT_TRUE(inner.heard.empty());
    EXPECT_EQ(inner.mixed, 0u);
}

class SlowDevice : public platform::AudioOutput {
  public:
    bool open(platform::AudioRenderer&, std::uint32_t) override {
        gate.wait();
        opened = works;
        return works;
    }
    void close() override { ++closes; }
    Gate gate;
    bool works = true;
    bool opened = false;
    int closes = 0;
};

class Silence : public platform::AudioRenderer {
  public:
    void render(std::int16_t*, std::size_t) override {}
};

TEST(BackgroundOutput, OpensAwayFromTheCallerAndSaysOnceWhenThereIsNoDevice) {
    for (bool works : {true, false}) {
        SCOPED_TRACE(works);
        SlowDevice device;
        device.works = works;
        platform::sdl::BackgroundOutput output(device);
        Silence renderer;
        ::testing::internal::CaptureStderr();
        EXPECT_TRUE(output.open(renderer, 44100));  // answers while the device still opens
        EXPECT_FALSE(output.finished());
        EXPECT_FALSE(output.open(renderer, 44100));  // one open at a time
        device.gate.open();
        output.close();  // waits for the open, then closes
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(device.opened, works);
        EXPECT_EQ(device.closes, 1);
        EXPECT_EQ(said, works ? "" : "zavelle: no sound device found; the game runs silent\n");
    }
}

TEST(SdlAudio, LeavesTheTerminationSignalsAndStandardErrorAlone) {
    struct sigaction before {};
    ASSERT_EQ(sigaction(SIGTERM, nullptr, &before), 0);
    for (const char* driver : {"dummy", "alsa"}) {
        SCOPED_TRACE(driver);
        setenv("SDL_AUDIODRIVER", driver, 1);
        platform::sdl::SdlAudio output;
        Silence renderer;
        ::testing::internal::CaptureStderr();
        output.open(renderer, 44100);  // dummy opens; ALSA, without a sound card, does not
        struct sigaction during {};
        ASSERT_EQ(sigaction(SIGTERM, nullptr, &during), 0);
        output.close();
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(during.sa_handler, before.sa_handler);
        EXPECT_EQ(said.find("ALSA lib"), std::string::npos) << said;
    }
    unsetenv("SDL_AUDIODRIVER");
}

}  // namespace
}  // namespace zavelle::testing
