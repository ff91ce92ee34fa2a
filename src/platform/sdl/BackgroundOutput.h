#pragma once
// An output whose device opens on a thread of its own, so that the window's first frame
// never waits for it (finding out that a machine has no sound device takes SDL a tenth of a
// second). open() answers at once that it will play; when no device opens after all, the
// program runs silent and says so in one line on standard error.
#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>

#include "platform/AudioOutput.h"

namespace zavelle::platform::sdl {

class BackgroundOutput : public AudioOutput {
  public:
    // `threadEnd` runs on the opening thread just before it ends (what the device's library
    // keeps for that thread is given back there).
    explicit BackgroundOutput(AudioOutput& device, std::function<void()> threadEnd = {})
        : device_(device), threadEnd_(std::move(threadEnd)) {}
    ~BackgroundOutput() override;
    BackgroundOutput(const BackgroundOutput&) = delete;
    BackgroundOutput& operator=(const BackgroundOutput&) = delete;

    // Starts opening the device; false only when an open is already under way or done.
    bool open(AudioRenderer& renderer, std::uint32_t sampleRate) override;
    // Waits for the open to finish, then closes the device.
    void close() override;

    // Once the open has finished: whether a device plays.
    bool finished() const { return finished_; }
    bool playing() const { return playing_; }

  private:
    AudioOutput& device_;
    std::function<void()> threadEnd_;
    std::thread opener_;
    std::atomic<bool> finished_{false};
    std::atomic<bool> playing_{false};
};

}  // namespace zavelle::platform::sdl
