#pragma once
// The background music: a standard MIDI file turned once into one time-ordered array of
// stream events, played in an endless loop through a MIDI stream, 100 events a buffer.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/MidiStreamSystem.h"

namespace zavelle::audio {

class MidiPlayer {
  public:
    enum State : std::int32_t { kEmpty = 0, kLoaded = 1, kFailed = 2, kPlaying = 3, kStopped = 4 };
    static constexpr std::size_t kEventsPerBuffer = 100;

    // `system` null: no stream (the music fails to play) until setStreamSystem gives one.
    explicit MidiPlayer(platform::MidiStreamSystem* system = nullptr);
    // The stream system of later plays.
    void setStreamSystem(platform::MidiStreamSystem* system) { system_ = system; }
    virtual ~MidiPlayer();
    MidiPlayer(const MidiPlayer&) = delete;
    MidiPlayer& operator=(const MidiPlayer&) = delete;

    // Parses a standard MIDI file of `size` bytes. Ends loaded, or failed for good.
    void load(const std::uint8_t* bytes, std::size_t size);
    // Starts the piece from its beginning when loaded or stopped; otherwise nothing.
    void play();
    // Stops when playing (and closes the stream again when failed); otherwise nothing.
    void stop();

    // The stream's done-report: queues the next buffer while playing.
    static void onStreamDone(platform::MidiStreamHandle stream, std::uint32_t message, void* instance,
                             std::uintptr_t param1, std::uintptr_t param2);

    State currentState() const { return static_cast<State>(state.load()); }

    platform::MidiStreamHandle stream = nullptr;
    // Shared with the stream's thread, hence atomic.
    std::atomic<std::int32_t> nextBuffer{0};
    std::uint16_t timeDivision = 0;
    std::vector<platform::MidiEvent> events;
    std::vector<platform::MidiHeader> headers;
    std::atomic<std::int32_t> state{kEmpty};

  private:
    void openStream();
    void buildBuffers();
    void releaseBuffers();
    void closeStream();
    platform::MidiStreamSystem* streamSystem() const;

    platform::MidiStreamSystem* system_ = nullptr;
    platform::MidiStreamSystem* open_ = nullptr;  // the system `stream` was opened on
    std::uint8_t runningStatus_ = 0;  // carries from track to track and from load to load
};

}  // namespace zavelle::audio
