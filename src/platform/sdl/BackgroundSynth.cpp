/*
 * Wraps a synthesiser so that it can be called while its slow start runs on another thread. The
 * atomic state moves from idle to loading and then to ready or failed, and each call chooses by it
 * whether to pass through, queue or do nothing. The first call after loading flushes the queue.
 */
#include "platform/sdl/BackgroundSynth.h"

#include "platform/fluidsynth/SynthThreads.h"

namespace zavelle::platform::sdl {

namespace {

// Note on, note off and key pressure: what sounds now, not what a channel is set to.
bool isNote(std::uint32_t message) {
    // Masks out the channel in the low four bits: status 0x93 becomes 0x90, a note on.
    const std::uint32_t kind = message & 0xF0;
    return kind == 0x80 || kind == 0x90 || kind == 0xA0;
}

}  // namespace

BackgroundSynth::~BackgroundSynth() {
    if (loader_.joinable()) loader_.join();
}

void BackgroundSynth::beginLoading() {
    int idle = kIdle;
    // Only the caller that moves the state out of idle creates the thread. A failed load is never
    // retried.
    if (!state_.compare_exchange_strong(idle, kLoading)) return;
    loader_ = std::thread([this] {
        fluidsynth::limitSynthThreads();
        state_ = inner_.start() ? kReady : kFailed;
    });
}

bool BackgroundSynth::waitLoaded() {
    beginLoading();
    if (loader_.joinable()) loader_.join();
    return state_ == kReady;
}

bool BackgroundSynth::start() {
    beginLoading();
    return state_ != kFailed;
}

void BackgroundSynth::deliverPending() {
    if (delivered_) return;
    std::vector<std::uint32_t> settings;
    {
        std::lock_guard guard(pendingMutex_);
        // Checked again under the lock, as another thread may have taken the queue since the first
        // look.
        if (delivered_) return;
        settings.swap(pending_);
        delivered_ = true;
    }
    for (std::uint32_t message : settings) inner_.shortMessage(message);
}

void BackgroundSynth::shortMessage(std::uint32_t message) {
    const int state = state_;
    if (state == kReady) {
        deliverPending();
        inner_.shortMessage(message);
    } else if (state == kLoading && !isNote(message)) {
        std::lock_guard guard(pendingMutex_);
        if (!delivered_ && pending_.size() < kPendingLimit) pending_.push_back(message);
    }
}

void BackgroundSynth::allNotesOff() {
    const int state = state_;
    if (state == kReady) {
        deliverPending();
        inner_.allNotesOff();
    } else if (state == kLoading) {
        // The reset makes every setting before it void.
        std::lock_guard guard(pendingMutex_);
        pending_.clear();
    }
}

void BackgroundSynth::mixInto(float* stereo, std::size_t frames) {
    // The buffer is left as it was, so other sound in it is kept.
    if (state_ != kReady) return;
    deliverPending();
    inner_.mixInto(stereo, frames);
}

}  // namespace zavelle::platform::sdl
