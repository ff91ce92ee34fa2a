#pragma once
// The MIDI stream seam on the system's own MIDI stream (midiStreamOpen on the MIDI mapper
// with a callback, the time division as a stream property, midiOutPrepareHeader,
// midiStreamOut, restart, stop, close). Each seam header gets a MIDIHDR of its own, filled
// from it field by field.
//
// The system reports a finished buffer on its own thread, where no multimedia call may be
// made; the report is queued there and passed on from a thread of the stream's own, where
// the player may queue its next buffer. A stop passes on the reports of the buffers it
// returned before it returns itself; after close nothing is reported any more.
// windows.h first: the others use its types.
// clang-format off
#include <windows.h>
#include <mmsystem.h>
// clang-format on

#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/MidiStreamSystem.h"

namespace zavelle::platform::win32 {

// The done-reports of one stream, from the system's thread to the seam's callback.
class MidiDoneQueue {
  public:
    MidiDoneQueue(platform::MidiStreamHandle stream, platform::MidiDoneCallback callback, void* instance);
    ~MidiDoneQueue();  // stops the thread; reports still queued are dropped
    MidiDoneQueue(const MidiDoneQueue&) = delete;
    MidiDoneQueue& operator=(const MidiDoneQueue&) = delete;

    // From any thread (the system's callback): a buffer is done.
    void push(MIDIHDR* header);
    // Passes on every queued report now, on the calling thread.
    void drain();
    // A header about to be freed: no report of it is passed on after this returns.
    void forget(MIDIHDR* header);

  private:
    void run();
    void deliver(MIDIHDR* header);  // deliveryMutex_ held

    platform::MidiStreamHandle stream_;
    platform::MidiDoneCallback callback_;
    void* instance_;
    std::mutex mutex_;  // guards queue_ and stopping_
    std::condition_variable wake_;
    std::deque<MIDIHDR*> queue_;
    bool stopping_ = false;
    std::mutex deliveryMutex_;  // held while a report is passed on
    std::thread thread_;
};

// The system's stream callback: MOM_DONE goes to the MidiDoneQueue in `instance`.
void CALLBACK midiStreamCallback(HMIDIOUT handle, UINT message, DWORD_PTR instance,
                                 DWORD_PTR param1, DWORD_PTR param2);

class WinMidiStream : public platform::MidiStreamSystem {
  public:
    WinMidiStream();
    ~WinMidiStream() override;
    WinMidiStream(const WinMidiStream&) = delete;
    WinMidiStream& operator=(const WinMidiStream&) = delete;

    // Whether a stream opened goes to the event log.
    void setLogging(bool on) { logging_ = on; }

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

    struct Stream;

  private:
    Stream* find(platform::MidiStreamHandle handle);

    std::mutex mutex_;  // guards streams_ and each stream's headers
    std::map<platform::MidiStreamHandle, std::unique_ptr<Stream>> streams_;
    bool logging_ = false;
};

}  // namespace zavelle::platform::win32
