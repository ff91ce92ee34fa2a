/*
 * Runs another output's open on a helper thread and joins that thread before closing the device,
 * so the renderer must live until close.
 */
#include "platform/sdl/BackgroundOutput.h"

#include <cstdio>

namespace zavelle::platform::sdl {

BackgroundOutput::~BackgroundOutput() { close(); }

bool BackgroundOutput::open(AudioRenderer& renderer, std::uint32_t sampleRate) {
    if (opener_.joinable()) return false;
    finished_ = false;
    playing_ = false;
    opener_ = std::thread([this, &renderer, sampleRate] {
        playing_ = device_.open(renderer, sampleRate);
        if (!playing_) std::fputs("zavelle: no sound device found; the game runs silent\n", stderr);
        if (threadEnd_) threadEnd_();
        // Set last, so whoever sees finished() true also sees the final playing().
        finished_ = true;
    });
    return true;
}

void BackgroundOutput::close() {
    if (!opener_.joinable()) return;
    opener_.join();
    device_.close();
    playing_ = false;
}

}  // namespace zavelle::platform::sdl
