#pragma once
// The background music: a standard MIDI file turned once into one time-ordered array of
// stream events, played in an endless loop through a MIDI stream, 100 events a buffer.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "audio/MidiStreamSystem.h"

namespace zavelle::audio {

class MidiPlayer {
  public:
    enum State : std::int32_t { kEmpty = 0, kLoaded = 1, kFailed = 2, kPlaying = 3, kStopped = 4 };
    static constexpr std::size_t kEventsPerBuffer = 100;

    // `system` null: the backend's, platform::services().midi, taken at each play.
    explicit MidiPlayer(audio::MidiStreamSystem* system = nullptr);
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
    static void onStreamDone(audio::MidiStreamHandle stream, std::uint32_t message, void* instance,
                             std::uintptr_t param1, std::uintptr_t param2);

    State currentState() const { return static_cast<State>(state.load()); }

    audio::MidiStreamHandle stream = nullptr;
    // Shared with the stream's thread, hence atomic.
    std::atomic<std::int32_t> nextBuffer{0};
    std::uint16_t timeDivision = 0;
    std::vector<audio::MidiEvent> events;
    std::vector<audio::MidiHeader> headers;
    std::atomic<std::int32_t> state{kEmpty};

  private:
    void openStream();
    void buildBuffers();
    void releaseBuffers();
    void closeStream();
    audio::MidiStreamSystem* streamSystem() const;

    audio::MidiStreamSystem* system_ = nullptr;
    audio::MidiStreamSystem* open_ = nullptr;  // the system `stream` was opened on
    std::uint8_t runningStatus_ = 0;  // carries from track to track and from load to load
};

}  // namespace zavelle::audio
