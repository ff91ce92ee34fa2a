#pragma once
// The MIDI stream on a software synthesiser: buffers of timed events are played in turn,
// each event dispatched on the output sample that its delta ticks, the time division and
// the tempo in force give (500,000 microseconds a quarter note until the first tempo
// event); a finished buffer is reported done through the stream's callback. Rendering runs
// on the output's thread, everything else on the program's.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>

#include "platform/AudioOutput.h"
#include "platform/MidiSynth.h"
#include "platform/MidiStreamSystem.h"

namespace zavelle::audio {

class SoftwareMixer;

class MidiScheduler : public platform::MidiStreamSystem, public platform::SampleSource {
  public:
    static constexpr std::uint32_t kDefaultTempo = 500000;
    // Buffers that may finish within one render call without time passing (a piece of
    // zero-length buffers would otherwise be played round and round at once).
    static constexpr int kMaxBuffersPerRender = 8;

    // `synth` null: open fails (no MIDI output). `mixer` (may be null) is where the stream is
    // heard: the scheduler adds itself as a source while a stream is open.
    MidiScheduler(platform::MidiSynth* synth, std::uint32_t sampleRate,
                  SoftwareMixer* mixer = nullptr);
    ~MidiScheduler() override;

    bool open(platform::MidiStreamHandle* stream, int device, platform::MidiDoneCallback callback,
              void* instance) override;
    bool setTimeDivision(platform::MidiStreamHandle stream, std::uint32_t division) override;
    bool prepareHeader(platform::MidiStreamHandle stream, platform::MidiHeader* header,
                       std::size_t headerSize) override;
    bool out(platform::MidiStreamHandle stream, platform::MidiHeader* header,
             std::size_t headerSize) override;
    bool restart(platform::MidiStreamHandle stream) override;
    bool stop(platform::MidiStreamHandle stream) override;
    bool unprepareHeader(platform::MidiStreamHandle stream, platform::MidiHeader* header,
                         std::size_t headerSize) override;
    bool close(platform::MidiStreamHandle stream) override;

    // SampleSource: plays the stream for `frames` frames.
    void mixInto(float* stereo, std::size_t frames) override;

    bool isOpen() const;
    std::uint32_t tempo() const;

  private:
    bool valid(platform::MidiStreamHandle stream) const;       // mutex_ held
    double samplesPerTick() const;                          // mutex_ held
    void finishBuffer(std::unique_lock<std::mutex>& lock);  // mutex_ held; releases it meanwhile

    platform::MidiSynth* synth_;
    std::uint32_t sampleRate_;
    SoftwareMixer* mixer_;
    bool synthStarted_ = false;

    std::mutex callbackMutex_;  // held while a done-report runs; taken before mutex_
    mutable std::mutex mutex_;  // guards everything below
    platform::MidiStream* stream_ = nullptr;
    std::uint32_t generation_ = 0;  // counts opens and closes
    platform::MidiDoneCallback callback_ = nullptr;
    void* instance_ = nullptr;
    bool paused_ = true;
    std::uint32_t division_ = 0;
    std::uint32_t tempo_ = kDefaultTempo;
    std::deque<platform::MidiHeader*> queue_;
    std::size_t eventIndex_ = 0;     // next event in the front buffer
    bool eventPending_ = false;      // its due sample has been computed
    double eventDue_ = 0;            // output sample at which it is dispatched
    double lastEventAt_ = 0;         // output sample of the event before
    std::uint64_t sampleClock_ = 0;  // output samples played since restart
};

}  // namespace zavelle::audio
