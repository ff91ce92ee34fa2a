/*
 * Plays MIDI buffers through the system's stream calls and reports each finished one to the
 * player's callback. A buffer is prepared, sent with out(), and comes back as MOM_DONE; the system
 * callback only queues it, and a MidiDoneQueue thread, or stop() on the caller's thread, delivers
 * it. Two kinds of lock are kept apart: WinMidiStream's mutex_ covers the stream and header maps,
 * while each queue has its own pair. Work that waits for a delivery runs without the stream mutex,
 * since the callback may call out() and need it.
 */
#include "platform/win32/WinMidiStream.h"

#include "platform/eventlog/EventLog.h"
#include "platform/win32/MidiHeaderTranslation.h"
#include "platform/win32/SerialLog.h"

namespace zavelle::platform::win32 {

// thread_ is declared last, so the mutexes and the queue exist before run() starts using them.
MidiDoneQueue::MidiDoneQueue(platform::MidiStreamHandle stream, platform::MidiDoneCallback callback,
                             void* instance)
    : stream_(stream), callback_(callback), instance_(instance), thread_([this] { run(); }) {}

MidiDoneQueue::~MidiDoneQueue() {
    {
        std::lock_guard guard(mutex_);
        // Set under the mutex, or run() could test the condition, miss the change and sleep
        // through the notify.
        stopping_ = true;
    }
    wake_.notify_all();
    // Waits for a callback in progress to return before the members go.
    thread_.join();
}

void MidiDoneQueue::push(MIDIHDR* header) {
    {
        std::lock_guard guard(mutex_);
        queue_.push_back(header);
    }
    wake_.notify_one();
}

void MidiDoneQueue::run() {
    for (;;) {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        // Stopping wins over a filled queue, so leftover reports are not delivered.
        if (stopping_) return;
        // Let go before deliveryMutex_ is taken: drain() and forget() lock that one first and
        // mutex_ second, and the opposite order here could deadlock.
        lock.unlock();
        // Taken before the header leaves the queue. Whoever holds this lock therefore knows that
        // no header is popped but still undelivered.
        std::lock_guard delivery(deliveryMutex_);
        MIDIHDR* header = nullptr;
        {
            std::lock_guard guard(mutex_);
            // drain() or forget() may have emptied the queue between the wake-up and this point.
            if (queue_.empty()) continue;
            header = queue_.front();
            queue_.pop_front();
        }
        deliver(header);
    }
}

void MidiDoneQueue::drain() {
    std::lock_guard delivery(deliveryMutex_);
    for (;;) {
        MIDIHDR* header = nullptr;
        {
            std::lock_guard guard(mutex_);
            // Reports pushed during the loop are delivered too; it ends only on an empty queue.
            if (queue_.empty()) return;
            header = queue_.front();
            queue_.pop_front();
        }
        deliver(header);
    }
}

void MidiDoneQueue::forget(MIDIHDR* header) {
    // Waits out a delivery under way, which may be using this very header.
    std::lock_guard delivery(deliveryMutex_);
    std::lock_guard guard(mutex_);
    // Goes through the whole queue, so a header queued twice is removed twice. erase() invalidates
    // deque iterators, hence the use of its result.
    for (auto it = queue_.begin(); it != queue_.end();)
        it = *it == header ? queue_.erase(it) : it + 1;
}

void MidiDoneQueue::deliver(MIDIHDR* header) {
    platform::MidiHeader* seam = seamHeaderOf(*header);
    if (!seam) return;
    // The seam header is brought up to date first, so the callback sees the finished state.
    fromSystemHeader(*header, *seam);
    if (callback_)
        callback_(stream_, platform::kMomDone, instance_, reinterpret_cast<std::uintptr_t>(seam), 0);
}

void CALLBACK midiStreamCallback(HMIDIOUT, UINT message, DWORD_PTR instance, DWORD_PTR param1,
                                 DWORD_PTR) {
    // Other stream messages, such as MOM_OPEN and MOM_CLOSE, carry no finished buffer.
    if (message != MOM_DONE || !instance || !param1) return;
    reinterpret_cast<MidiDoneQueue*>(instance)->push(reinterpret_cast<MIDIHDR*>(param1));
}

struct WinMidiStream::Stream {
    HMIDISTRM handle = nullptr;
    std::unique_ptr<MidiDoneQueue> done;
    // Keyed by the player's header. The MIDIHDR sits on the heap because the system keeps its
    // address while it is prepared.
    std::map<platform::MidiHeader*, std::unique_ptr<MIDIHDR>> headers;
};

WinMidiStream::WinMidiStream() = default;

WinMidiStream::~WinMidiStream() {
    std::map<platform::MidiStreamHandle, std::unique_ptr<Stream>> left;
    {
        std::lock_guard guard(mutex_);
        left.swap(streams_);
    }
    for (auto& [handle, stream] : left) {
        // Stopping makes the system give its buffers back; one still queued for playing cannot be
        // unprepared.
        midiStreamStop(stream->handle);
        for (auto& [seam, system] : stream->headers)
            midiOutUnprepareHeader(reinterpret_cast<HMIDIOUT>(stream->handle), system.get(),
                                   sizeof(MIDIHDR));
        midiStreamClose(stream->handle);
    }
}

// The caller holds mutex_. Null for a handle that was never opened or is already closed.
WinMidiStream::Stream* WinMidiStream::find(platform::MidiStreamHandle handle) {
    auto it = streams_.find(handle);
    return it == streams_.end() ? nullptr : it->second.get();
}

bool WinMidiStream::open(platform::MidiStreamHandle* out, int device, platform::MidiDoneCallback callback,
                         void* instance) {
    if (!out) return false;
    *out = nullptr;
    auto stream = std::make_unique<Stream>();
    // The handle is the Stream's own address, so it is unique among open streams and is only
    // looked up, not dereferenced.
    const auto handle = reinterpret_cast<platform::MidiStreamHandle>(stream.get());
    // Made before the system stream is opened, because its address is the instance value that the
    // system callback receives.
    stream->done = std::make_unique<MidiDoneQueue>(handle, callback, instance);
    UINT id = device == platform::kMidiMapper ? MIDI_MAPPER : static_cast<UINT>(device);
    const MMRESULT rc =
        midiStreamOpen(&stream->handle, &id, 1, reinterpret_cast<DWORD_PTR>(&midiStreamCallback),
                       reinterpret_cast<DWORD_PTR>(stream->done.get()), CALLBACK_FUNCTION);
    if (logging_)
        writeLog(eventlog::LogEntry("midi_open")
                     .add("ok", rc == MMSYSERR_NOERROR)
                     .add("error", std::int64_t{rc}));
    // Dropping the local stream also ends its queue thread; the caller's handle stays null.
    if (rc != MMSYSERR_NOERROR) return false;
    std::lock_guard guard(mutex_);
    streams_[handle] = std::move(stream);
    *out = handle;
    return true;
}

bool WinMidiStream::setTimeDivision(platform::MidiStreamHandle handle, std::uint32_t division) {
    std::lock_guard guard(mutex_);
    Stream* stream = find(handle);
    if (!stream) return false;
    MIDIPROPTIMEDIV property{};
    // The size must be filled in before the call, which reads it to check the structure.
    property.cbStruct = sizeof property;
    property.dwTimeDiv = division;
    return midiStreamProperty(stream->handle, reinterpret_cast<LPBYTE>(&property),
                              MIDIPROP_SET | MIDIPROP_TIMEDIV) == MMSYSERR_NOERROR;
}

bool WinMidiStream::prepareHeader(platform::MidiStreamHandle handle, platform::MidiHeader* header,
                                  std::size_t headerSize) {
    if (!header || headerSize != sizeof(platform::MidiHeader)) return false;
    std::lock_guard guard(mutex_);
    Stream* stream = find(handle);
    // A second prepare of the same header is refused: replacing the entry would free a MIDIHDR the
    // system still has prepared.
    if (!stream || stream->headers.count(header)) return false;
    auto system = std::make_unique<MIDIHDR>();
    *system = MIDIHDR{};
    toSystemHeader(*header, *system);
    if (midiOutPrepareHeader(reinterpret_cast<HMIDIOUT>(stream->handle), system.get(),
                             sizeof(MIDIHDR)) != MMSYSERR_NOERROR)
        return false;
    // Copies back what the system changed while preparing.
    fromSystemHeader(*system, *header);
    // Moves only the pointer; the MIDIHDR stays at the address the system was given.
    stream->headers[header] = std::move(system);
    return true;
}

bool WinMidiStream::out(platform::MidiStreamHandle handle, platform::MidiHeader* header,
                        std::size_t headerSize) {
    if (!header || headerSize != sizeof(platform::MidiHeader)) return false;
    std::lock_guard guard(mutex_);
    Stream* stream = find(handle);
    if (!stream) return false;
    auto it = stream->headers.find(header);
    // A header must go through prepareHeader() on this same stream first.
    if (it == stream->headers.end()) return false;
    MIDIHDR* system = it->second.get();
    // The player may have changed how much of its buffer holds events.
    system->dwBytesRecorded = header->bytesRecorded;
    // Holding mutex_ here cannot block the system callback, which takes only the queue's own
    // mutex.
    if (midiStreamOut(stream->handle, system, sizeof(MIDIHDR)) != MMSYSERR_NOERROR) return false;
    fromSystemHeader(*system, *header);
    return true;
}

bool WinMidiStream::restart(platform::MidiStreamHandle handle) {
    std::lock_guard guard(mutex_);
    Stream* stream = find(handle);
    return stream && midiStreamRestart(stream->handle) == MMSYSERR_NOERROR;
}

bool WinMidiStream::stop(platform::MidiStreamHandle handle) {
    MidiDoneQueue* done = nullptr;
    bool ok = false;
    {
        std::lock_guard guard(mutex_);
        Stream* stream = find(handle);
        if (!stream) return false;
        ok = midiStreamStop(stream->handle) == MMSYSERR_NOERROR;
        // Fetched under the lock, used after it. The drain runs even when the stop failed.
        done = stream->done.get();
    }
    // The buffers the stop returned are reported before it returns (outside the lock: the
    // callback may call back in).
    done->drain();
    return ok;
}

bool WinMidiStream::unprepareHeader(platform::MidiStreamHandle handle, platform::MidiHeader* header,
                                    std::size_t headerSize) {
    if (!header || headerSize != sizeof(platform::MidiHeader)) return false;
    std::unique_ptr<MIDIHDR> released;
    MidiDoneQueue* done = nullptr;
    {
        std::lock_guard guard(mutex_);
        Stream* stream = find(handle);
        if (!stream) return false;
        auto it = stream->headers.find(header);
        if (it == stream->headers.end()) return false;
        // Refused while the buffer is still playing; the entry then stays, so the caller can try
        // again after a stop.
        if (midiOutUnprepareHeader(reinterpret_cast<HMIDIOUT>(stream->handle), it->second.get(),
                                   sizeof(MIDIHDR)) != MMSYSERR_NOERROR)
            return false;
        fromSystemHeader(*it->second, *header);
        // Keeps the MIDIHDR alive past the erase, until forget() has removed the queued pointers
        // to it.
        released = std::move(it->second);
        stream->headers.erase(it);
        done = stream->done.get();
    }
    // Outside mutex_, because forget() waits for a running callback, and that callback may itself
    // be waiting for mutex_ in out().
    done->forget(released.get());
    return true;
}

bool WinMidiStream::close(platform::MidiStreamHandle handle) {
    std::unique_ptr<Stream> stream;
    {
        std::lock_guard guard(mutex_);
        auto it = streams_.find(handle);
        if (it == streams_.end()) return false;
        // Once out of the map, the handle is unknown to every other call.
        stream = std::move(it->second);
        streams_.erase(it);
    }
    const bool ok = midiStreamClose(stream->handle) == MMSYSERR_NOERROR;
    // Joins the queue thread while the MIDIHDRs still exist, as queued reports point at them; they
    // are freed with the stream on return.
    stream->done.reset();  // after close no report is passed on
    return ok;
}

}  // namespace zavelle::platform::win32
