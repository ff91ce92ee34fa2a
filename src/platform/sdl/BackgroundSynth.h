#pragma once
// A synthesiser whose start (FluidSynth's soundfont load, a quarter of a second) runs on a
// thread of its own from beginLoading() on, so that it never holds up the first frame. Until
// the load is done the music is silent: notes are dropped, while the channels' settings
// (programs, controllers, pitch bends) are kept and handed on, in order, once it is ready.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/MidiSynth.h"

namespace zavelle::platform::sdl {

class BackgroundSynth : public MidiSynth {
  public:
    static constexpr std::size_t kPendingLimit = 4096;  // settings kept while loading

    // `inner` is started on the loading thread and used only once it has started.
    explicit BackgroundSynth(MidiSynth& inner) : inner_(inner) {}
    ~BackgroundSynth() override;
    BackgroundSynth(const BackgroundSynth&) = delete;
    BackgroundSynth& operator=(const BackgroundSynth&) = delete;

    // Starts the load (once).
    void beginLoading();
    // Waits for the load; true when the synthesiser sounds.
    bool waitLoaded();

    // Begins the load if nobody did; false once it has failed, true while it runs.
    bool start() override;
    void shortMessage(std::uint32_t message) override;
    void allNotesOff() override;
    void mixInto(float* stereo, std::size_t frames) override;

  private:
    enum State { kIdle, kLoading, kReady, kFailed };
    void deliverPending();

    MidiSynth& inner_;
    std::thread loader_;
    std::atomic<int> state_{kIdle};
    std::atomic<bool> delivered_{false};
    std::mutex pendingMutex_;
    std::vector<std::uint32_t> pending_;
};

}  // namespace zavelle::platform::sdl
