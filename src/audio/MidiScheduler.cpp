/*
 * Plays queued buffers of timed MIDI events on a synthesiser, placing each event on its output
 * sample. The program's thread opens the stream, prepares and queues headers and restarts it; the
 * render thread walks the front buffer, sends due events and renders the synth up to the next one.
 * A finished buffer leaves the queue before its callback runs, so the callback can queue another.
 * Two locks keep the threads apart: one guards the stream's state, the other is held during
 * callbacks and is taken first.
 */
#include "audio/MidiScheduler.h"

#include <cmath>
#include <cstring>

#include "audio/SoftwareMixer.h"

namespace zavelle::platform {
// The one stream a scheduler plays.
struct MidiStream {
    audio::MidiScheduler* owner = nullptr;
};
}  // namespace zavelle::platform

namespace zavelle::audio {

namespace {

platform::MidiEvent eventAt(const platform::MidiHeader& header, std::size_t index) {
    platform::MidiEvent event;
    // Copied out because the buffer is plain bytes, with no promise of alignment for an event.
    std::memcpy(&event, header.data + index * sizeof(platform::MidiEvent), sizeof event);
    return event;
}

std::size_t eventCount(const platform::MidiHeader& header) {
    // The recorded length is capped by the buffer's, and the division drops a trailing partial
    // event.
    std::uint32_t bytes = std::min(header.bytesRecorded, header.bufferLength);
    return header.data ? bytes / sizeof(platform::MidiEvent) : 0;
}

}  // namespace

MidiScheduler::MidiScheduler(platform::MidiSynth* synth, std::uint32_t sampleRate,
                             SoftwareMixer* mixer)
    : synth_(synth), sampleRate_(sampleRate), mixer_(mixer) {
    // Registered for the scheduler's whole life; mixInto adds nothing while no stream is open. The
    // mixer must outlive the scheduler, whose destructor calls it again.
    if (mixer_) mixer_->addSource(this);
}

MidiScheduler::~MidiScheduler() {
    // Comes first: removeSource waits for a render in progress, so mixInto is not running when the
    // stream is deleted.
    if (mixer_) mixer_->removeSource(this);
    std::lock_guard guard(mutex_);
    delete stream_;
    stream_ = nullptr;
}

bool MidiScheduler::valid(platform::MidiStreamHandle stream) const {
    return stream && stream == stream_;
}

bool MidiScheduler::isOpen() const {
    std::lock_guard guard(mutex_);
    return stream_ != nullptr;
}

std::uint32_t MidiScheduler::tempo() const {
    std::lock_guard guard(mutex_);
    return tempo_;
}

bool MidiScheduler::open(platform::MidiStreamHandle* stream, int device,
                         platform::MidiDoneCallback callback, void* instance) {
    if (!stream) return false;
    *stream = nullptr;
    if (!synth_ || device != platform::kMidiMapper) return false;
    {
        // The lock is let go again before the output opens and the synth starts, so a render is
        // not held up by either.
        std::lock_guard guard(mutex_);
        if (stream_) return false;  // one stream at a time
    }
    // The stream is heard through the mixer's output: no output, no MIDI device.
    if (mixer_ && !mixer_->openOutput()) return false;
    // The synth is started once and stays started across streams; a failed start is tried again at
    // the next open.
    if (!synthStarted_) synthStarted_ = synth_->start();
    if (!synthStarted_) return false;
    std::lock_guard guard(mutex_);
    stream_ = new platform::MidiStream{this};
    // Marks reports of an earlier stream as stale: a buffer finished in generation 1 is not
    // reported once close has made it 2 or a new open 3.
    ++generation_;
    callback_ = callback;
    instance_ = instance;
    paused_ = true;
    division_ = 0;
    tempo_ = kDefaultTempo;
    queue_.clear();
    eventIndex_ = 0;
    eventPending_ = false;
    eventDue_ = 0;
    lastEventAt_ = 0;
    sampleClock_ = 0;
    *stream = stream_;
    return true;
}

bool MidiScheduler::setTimeDivision(platform::MidiStreamHandle stream, std::uint32_t division) {
    std::lock_guard guard(mutex_);
    if (!valid(stream) || division > 0xFFFF) return false;
    // With the top bit set, the high byte is a negative frame rate and the low byte the ticks per
    // frame: 0xE728 is 25 frames a second of 40 ticks. Otherwise the value is ticks per quarter
    // note. Zero ticks are refused, since samplesPerTick divides by them.
    if (division & 0x8000) {
        int framesPerSecond = -static_cast<std::int8_t>(division >> 8);
        if (framesPerSecond != 24 && framesPerSecond != 25 && framesPerSecond != 29 &&
            framesPerSecond != 30)
            return false;
        if ((division & 0xFF) == 0) return false;
    } else if (division == 0) {
        return false;
    }
    division_ = division;
    return true;
}

double MidiScheduler::samplesPerTick() const {
    if (division_ & 0x8000) {
        int framesPerSecond = -static_cast<std::int8_t>(division_ >> 8);
        double fps = framesPerSecond == 29 ? 29.97 : framesPerSecond;
        // 0xE728 at 44100 Hz gives 44100 / (25 * 40) = 44.1 samples; the tempo plays no part in
        // this form.
        return sampleRate_ / (fps * (division_ & 0xFF));
    }
    std::uint32_t ticks = division_ ? division_ : 96;  // the stream's own default
    // At 44100 Hz, tempo 500000 and 96 ticks, this is 44100 * 500000 / 96000000 = 229.6875
    // samples.
    return static_cast<double>(sampleRate_) * tempo_ / (1e6 * ticks);
}

bool MidiScheduler::prepareHeader(platform::MidiStreamHandle stream, platform::MidiHeader* header,
                                  std::size_t headerSize) {
    std::lock_guard guard(mutex_);
    if (!valid(stream) || !header || headerSize < sizeof(platform::MidiHeader)) return false;
    if (!header->data || header->bufferLength == 0) return false;
    // out refuses a header without this flag.
    header->flags |= platform::kMidiHeaderPrepared;
    return true;
}

bool MidiScheduler::unprepareHeader(platform::MidiStreamHandle stream, platform::MidiHeader* header,
                                    std::size_t headerSize) {
    std::lock_guard guard(mutex_);
    if (!valid(stream) || !header || headerSize < sizeof(platform::MidiHeader)) return false;
    if (header->flags & platform::kMidiHeaderInQueue) return false;  // still playing
    header->flags &= ~platform::kMidiHeaderPrepared;
    return true;
}

bool MidiScheduler::out(platform::MidiStreamHandle stream, platform::MidiHeader* header,
                        std::size_t headerSize) {
    std::lock_guard guard(mutex_);
    if (!valid(stream) || !header || headerSize < sizeof(platform::MidiHeader)) return false;
    if (!(header->flags & platform::kMidiHeaderPrepared)) return false;
    // A header may be in the queue only once; it can be queued again after its done-report has
    // begun.
    if (header->flags & platform::kMidiHeaderInQueue) return false;
    header->flags = (header->flags | platform::kMidiHeaderInQueue) & ~platform::kMidiHeaderDone;
    queue_.push_back(header);
    return true;
}

bool MidiScheduler::restart(platform::MidiStreamHandle stream) {
    std::lock_guard guard(mutex_);
    if (!valid(stream)) return false;
    paused_ = false;
    return true;
}

bool MidiScheduler::stop(platform::MidiStreamHandle stream) {
    // Waits for a done-report that is running, so that nothing reads the buffers once this
    // returns; then hands back every queued buffer as done, on this thread.
    std::lock_guard reports(callbackMutex_);
    std::deque<platform::MidiHeader*> returned;
    platform::MidiDoneCallback callback = nullptr;
    void* instance = nullptr;
    {
        std::lock_guard guard(mutex_);
        if (!valid(stream)) return false;
        // Emptied in one step under the lock, so the render thread finds no buffer from here on.
        returned.swap(queue_);
        paused_ = true;
        eventIndex_ = 0;
        eventPending_ = false;
        lastEventAt_ = 0;
        sampleClock_ = 0;
        // Called under mutex_ like the synth's rendering, so the two never overlap; it ends notes
        // whose note-off was still queued.
        synth_->allNotesOff();
        callback = callback_;
        instance = instance_;
    }
    // mutex_ is free here because the callback may call out, which takes it. callbackMutex_ is
    // still held, so a callback must not call stop or close.
    for (platform::MidiHeader* header : returned) {
        header->flags = (header->flags & ~platform::kMidiHeaderInQueue) | platform::kMidiHeaderDone;
        if (callback)
            callback(stream, platform::kMomDone, instance, reinterpret_cast<std::uintptr_t>(header),
                     0);
    }
    return true;
}

bool MidiScheduler::close(platform::MidiStreamHandle stream) {
    std::lock_guard reports(callbackMutex_);
    std::lock_guard guard(mutex_);
    if (!valid(stream)) return false;
    // Headers still queued are let go without a done-report, so they can be unprepared only before
    // this, after a stop.
    for (platform::MidiHeader* header : queue_) header->flags &= ~platform::kMidiHeaderInQueue;
    queue_.clear();
    synth_->allNotesOff();
    delete stream_;
    stream_ = nullptr;
    ++generation_;
    callback_ = nullptr;
    instance_ = nullptr;
    return true;
}

void MidiScheduler::finishBuffer(std::unique_lock<std::mutex>& lock) {
    platform::MidiHeader* header = queue_.front();
    queue_.pop_front();
    eventIndex_ = 0;
    eventPending_ = false;
    header->flags = (header->flags & ~platform::kMidiHeaderInQueue) | platform::kMidiHeaderDone;
    std::uint32_t generation = generation_;
    // Released before callbackMutex_ is taken: stop takes that one first and then mutex_, and the
    // opposite order here could deadlock.
    lock.unlock();
    {
        // Lock order: reports first. The report is skipped when the stream was closed
        // meanwhile; the callback itself runs with the scheduler unlocked (it queues the
        // next buffer through out).
        std::lock_guard reports(callbackMutex_);
        platform::MidiStreamHandle stream = nullptr;
        platform::MidiDoneCallback callback = nullptr;
        void* instance = nullptr;
        {
            std::lock_guard guard(mutex_);
            if (generation == generation_) {
                stream = stream_;
                callback = callback_;
                instance = instance_;
            }
        }
        if (callback)
            callback(stream, platform::kMomDone, instance, reinterpret_cast<std::uintptr_t>(header),
                     0);
    }
    lock.lock();
}

// Alternates between sending the events due now and rendering the synth up to the next due sample.
// With the stream paused or the queue empty, the synth still renders, so sounding notes can fade.
void MidiScheduler::mixInto(float* stereo, std::size_t frames) {
    std::unique_lock lock(mutex_);
    if (!stream_) return;
    std::size_t pos = 0;
    int finished = 0;
    while (pos < frames) {
        std::size_t n = frames - pos;
        // After eight finished buffers the rest of the call is rendered in one run, without
        // looking at events.
        if (!paused_ && !queue_.empty() && finished < kMaxBuffersPerRender) {
            const platform::MidiHeader& header = *queue_.front();
            if (eventIndex_ >= eventCount(header)) {
                finishBuffer(lock);
                ++finished;
                // The lock was open during the report, so the stream may be gone and the front
                // buffer another one; both are looked up afresh.
                if (!stream_) return;
                continue;
            }
            platform::MidiEvent event = eventAt(header, eventIndex_);
            if (!eventPending_) {
                // Computed once per event, with the tempo in force at that moment. A tempo event
                // therefore affects only the events after it.
                eventDue_ = lastEventAt_ + event.deltaTime * samplesPerTick();
                eventPending_ = true;
            }
            double now = static_cast<double>(sampleClock_);
            if (eventDue_ <= now) {
                std::uint32_t kind = (event.event >> 24) & 0x3F;
                if (kind == platform::kMidiEventShortMsg)
                    synth_->shortMessage(event.event & 0xFFFFFF);
                else if (kind == platform::kMidiEventTempo)
                    tempo_ = event.event & 0xFFFFFF;
                // Counts from the exact due time, not from the sample it fell on, so rounding does
                // not add up over a long piece.
                lastEventAt_ = eventDue_;
                ++eventIndex_;
                eventPending_ = false;
                continue;
            }
            // Rounded up so the event is due when the clock gets there: due at 229.6875 from 0
            // waits 230 samples. The wait is at least 1, so the loop moves on.
            double wait = std::ceil(eventDue_ - now);
            if (wait < static_cast<double>(n)) n = static_cast<std::size_t>(wait);
        }
        synth_->mixInto(stereo + 2 * pos, n);
        // The clock stands still while paused, but runs on when the queue is empty.
        if (!paused_) sampleClock_ += n;
        pos += n;
    }
}

}  // namespace zavelle::audio
