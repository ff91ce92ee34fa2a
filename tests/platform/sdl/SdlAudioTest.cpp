// The desktop's SDL2 output, on SDL's own file-writing and missing drivers (no sound card
// needed): the mix reaches the device through the callback; without a device the program
// runs on silently.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "audio/SoftwareMixer.h"
#include "audio/SoundDevice.h"
#include "platform/sdl/SdlAudio.h"

namespace zavelle::testing {
namespace {

class Counting : public platform::AudioRenderer {
  public:
    void render(std::int16_t* stereo, std::size_t frames) override {
        for (std::size_t i = 0; i < frames; ++i) {
            stereo[2 * i] = 1234;
            stereo[2 * i + 1] = -1234;
        }
        rendered += frames;
    }
    std::atomic<std::size_t> rendered{0};
};

TEST(SdlAudio, TheCallbackPullsTheMixIntoTheDevice) {
    // A file of this run's own: another test run on the machine may be doing the same.
    std::string file =
        (std::filesystem::temp_directory_path() / "zavelle-sdl-disk-XXXXXX").string();
    const int fd = mkstemp(file.data());
    ASSERT_GE(fd, 0);
    close(fd);
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
    setenv("SDL_DISKAUDIODELAY", "1", 1);
    platform::sdl::SdlAudio output;
    Counting renderer;
    ASSERT_TRUE(output.open(renderer, 44100));
    for (int i = 0; i < 200 && renderer.rendered < 4096; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    output.close();
    std::size_t after = renderer.rendered;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(renderer.rendered, after);  // nothing pulls after close
    std::ifstream in(file, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
    ASSERT_GE(bytes.size(), 4096u * 4);
    const auto* samples = reinterpret_cast<const std::int16_t*>(bytes.data());
    EXPECT_EQ(samples[0], 1234);
    EXPECT_EQ(samples[1], -1234);
    unsetenv("SDL_AUDIODRIVER");
    std::filesystem::remove(file);
}

TEST(SdlAudio, NoDeviceLeavesTheProgramSilentAndWhole) {
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    platform::sdl::SdlAudio output;
    audio::SoftwareMixer mixer(&output);
    audio::SoundDevice device(&mixer);
    device.init();
    device.createDirectSound(nullptr);
    EXPECT_FALSE(device.isReady());
    EXPECT_FALSE(mixer.playSound(407, true));
    unsetenv("SDL_AUDIODRIVER");
}

}  // namespace
}  // namespace zavelle::testing
