#pragma once
// Seam: a MIDI output stream fed with buffers of timed events. Opened paused; each buffer
// handed to `out` is played in turn and reported done through the callback, on the
// stream's own thread.
#include <cstddef>
#include <cstdint>

namespace zavelle::platform {

// One event without parameters: delta ticks, stream id (0), event word. The top byte of
// the event word is the kind: 0 a short channel message (status | data1 << 8 | data2 << 16),
// 1 a tempo change (microseconds a quarter note in the low 24 bits).
struct MidiEvent {
    std::uint32_t deltaTime = 0;
    std::uint32_t streamId = 0;
    std::uint32_t event = 0;
};
static_assert(sizeof(MidiEvent) == 12);

inline constexpr std::uint32_t kMidiEventShortMsg = 0x00;
inline constexpr std::uint32_t kMidiEventTempo = 0x01;

// A buffer of events: `data` points at the first event; lengths are in bytes.
struct MidiHeader {
    std::uint8_t* data = nullptr;
    std::uint32_t bufferLength = 0;
    std::uint32_t bytesRecorded = 0;
    std::uintptr_t user = 0;
    std::uint32_t flags = 0;  // kMidiHeaderPrepared, kMidiHeaderDone, kMidiHeaderInQueue
    MidiHeader* next = nullptr;
    std::uintptr_t reserved = 0;
    std::uint32_t offset = 0;
    std::uintptr_t reservedMore[4] = {};
};

inline constexpr std::uint32_t kMidiHeaderDone = 0x1;
inline constexpr std::uint32_t kMidiHeaderPrepared = 0x2;
inline constexpr std::uint32_t kMidiHeaderInQueue = 0x4;

inline constexpr int kMidiMapper = -1;            // the default output
inline constexpr std::uint32_t kMomDone = 0x3C9;  // callback message: a buffer is done
inline constexpr std::uint32_t kMomOpen = 0x3C7;
inline constexpr std::uint32_t kMomClose = 0x3C8;

struct MidiStream;  // opaque handle
using MidiStreamHandle = MidiStream*;

// Called for kMomDone (param1: the MidiHeader*), on the stream's thread or, for the
// buffer a `stop` returns, on the thread calling `stop`.
using MidiDoneCallback = void (*)(MidiStreamHandle stream, std::uint32_t message, void* instance,
                                  std::uintptr_t param1, std::uintptr_t param2);

class MidiStreamSystem {
  public:
    virtual ~MidiStreamSystem() = default;
    // Opens one stream on `device` (kMidiMapper), paused. False when there is no output.
    virtual bool open(MidiStreamHandle* stream, int device, MidiDoneCallback callback,
                      void* instance) = 0;
    // The division word of the file header. False when it is not usable.
    virtual bool setTimeDivision(MidiStreamHandle stream, std::uint32_t division) = 0;
    virtual bool prepareHeader(MidiStreamHandle stream, MidiHeader* header,
                               std::size_t headerSize) = 0;
    // Queues a prepared buffer behind those already queued.
    virtual bool out(MidiStreamHandle stream, MidiHeader* header, std::size_t headerSize) = 0;
    // Starts (or resumes) playing.
    virtual bool restart(MidiStreamHandle stream) = 0;
    // Stops, silences every note, and returns every queued buffer as done.
    virtual bool stop(MidiStreamHandle stream) = 0;
    virtual bool unprepareHeader(MidiStreamHandle stream, MidiHeader* header,
                                 std::size_t headerSize) = 0;
    // After close no callback for the stream runs any more.
    virtual bool close(MidiStreamHandle stream) = 0;
};

}  // namespace zavelle::platform
