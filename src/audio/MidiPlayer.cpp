/*
 * Turns a standard MIDI file into one array of delta-timed stream events and loops it through a
 * MIDI stream. Loading counts each track from time zero, merges the tracks by time and stores the
 * gaps between events. Playing opens the stream, cuts the array into buffers that point into it
 * and queues the first by calling the done-report itself; each later report queues the next. The
 * atomic state steers this: reports act only while it is playing, and once it is failed neither
 * load nor play does anything more.
 */
#include "audio/MidiPlayer.h"

#include <algorithm>
#include <cstring>

#include "platform/Services.h"

namespace zavelle::audio {

namespace {

constexpr std::size_t kHeaderSize = sizeof(platform::MidiHeader);

struct TimedEvent {
    std::uint32_t time;
    std::uint32_t word;
};

// Reads at most the bytes before `end`; past it, reads give 0 and move nothing.
struct Cursor {
    const std::uint8_t* data;
    std::size_t end;
    std::size_t& pos;

    bool atEnd() const { return pos >= end; }
    std::uint8_t peek() const { return pos < end ? data[pos] : 0; }
    std::uint8_t next() { return pos < end ? data[pos++] : 0; }
    // Compares n with the bytes left instead of adding first, so a huge length cannot wrap pos
    // round; it stops at end.
    void skip(std::uint32_t n) { pos = n >= end - std::min(pos, end) ? end : pos + n; }
    // Variable-length quantity: 7 bits a byte, most significant first.
    std::uint32_t readVarLen() {
        std::uint32_t value = 0;
        while (pos < end) {
            std::uint8_t b = data[pos++];
            // For example, 81 48 gives (1 << 7) | 0x48 = 200; the clear top bit of 48 ends the
            // number.
            value = (value << 7) | (b & 0x7F);
            if (!(b & 0x80)) break;
        }
        return value;
    }
};

std::uint32_t be32(const std::uint8_t* p) {
    return (static_cast<std::uint32_t>(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
}

// Reads one event at `in.pos`: true to go on with the track, false at its end.
bool parseEvent(Cursor& in, std::uint32_t& trackTime, std::uint8_t& runningStatus,
                std::vector<TimedEvent>& out) {
    trackTime += in.readVarLen();
    if (in.atEnd()) return false;  // nothing after the time: the track is cut short
    // A byte below 0x80 is already data, so it stays unread and the last status applies again:
    // after 90 3C 64, the bytes 00 3C 00 are a delta of 0 and a second 90 event.
    if (in.peek() & 0x80) runningStatus = in.next();
    std::uint8_t status = runningStatus;
    if (status >= 0x80 && status <= 0xEF) {
        std::uint8_t kind = status >> 4;
        std::size_t dataBytes = kind == 0xC || kind == 0xD ? 1 : 2;
        if (in.end - in.pos < dataBytes) return false;  // cut short: nothing to play
        std::uint32_t word = status;
        // The status goes lowest, then the data bytes: 90 3C 64 becomes 0x643C90, with the top
        // byte left 0.
        word |= static_cast<std::uint32_t>(in.next()) << 8;
        if (dataBytes == 2) word |= static_cast<std::uint32_t>(in.next()) << 16;
        out.push_back({trackTime, word});
        return true;
    }
    switch (status) {
        case 0xFF: {
            std::uint8_t type = in.next();
            std::uint32_t length = in.readVarLen();
            if (type == 0x2F) return false;
            if (type == 0x51) {
                std::uint32_t tempo = 0;
                // Reads ahead without moving pos, since the skip below steps over the whole
                // payload. 07 A1 20 gives 500000 microseconds a quarter note.
                for (std::size_t i = 0; i < 3; ++i)
                    tempo = (tempo << 8) | (in.pos + i < in.end ? in.data[in.pos + i] : 0);
                out.push_back({trackTime, (platform::kMidiEventTempo << 24) | tempo});
            }
            in.skip(length);
            return true;
        }
        case 0xF0:
        case 0xF1:
        case 0xF2:
        case 0xF3:
        case 0xF4:
        case 0xF5:
        case 0xF6:
        case 0xF7:
            in.skip(in.readVarLen());
            return true;
        case 0xF8:
        case 0xFA:
        case 0xFB:
        case 0xFC:
        case 0xFE:
            return true;
        default:  // 0xF9, 0xFD, or a data byte where no status has been seen yet
            return false;
    }
}

}  // namespace

MidiPlayer::MidiPlayer(platform::MidiStreamSystem* system) : system_(system) {}

MidiPlayer::~MidiPlayer() {
    stop();
    events.clear();
    headers.clear();
}

platform::MidiStreamSystem* MidiPlayer::streamSystem() const { return system_; }

void MidiPlayer::load(const std::uint8_t* bytes, std::size_t size) {
    if (state.load() == kFailed) return;
    // Closes the stream while events is still intact, because the queued headers point into it.
    stop();
    events.clear();
    headers.clear();
    // Failed until proved otherwise, so each early return below leaves that state behind.
    state.store(kFailed);
    if (!bytes || size < 14 || std::memcmp(bytes, "MThd", 4) != 0) return;
    std::uint16_t tracks = static_cast<std::uint16_t>((bytes[10] << 8) | bytes[11]);
    timeDivision = static_cast<std::uint16_t>((bytes[12] << 8) | bytes[13]);

    std::vector<TimedEvent> parsed;
    std::size_t chunk = 14;
    for (std::uint16_t t = 0; t < tracks && chunk + 8 <= size; ++t) {
        std::uint32_t length = be32(bytes + chunk + 4);
        std::size_t start = chunk + 8;
        // The track ends at its length or at the end of the data, whichever comes first.
        std::size_t end = length < size - start ? start + length : size;
        std::size_t pos = start;
        Cursor in{bytes, end, pos};
        std::uint32_t trackTime = 0;
        while (!in.atEnd() && parseEvent(in, trackTime, runningStatus_, parsed)) {
        }
        // A track that reaches the end of the data is the last one; leaving here also keeps start
        // + length within size.
        if (length >= size - start) break;
        chunk = start + length;
    }
    if (parsed.empty()) return;
    // The tracks were appended one after another, each counted from 0. The stable sort keeps file
    // order among events of equal time.
    if (parsed.size() > 1)
        std::stable_sort(parsed.begin(), parsed.end(),
                         [](const TimedEvent& a, const TimedEvent& b) { return a.time < b.time; });
    events.reserve(parsed.size());
    std::uint32_t previous = 0;
    for (const TimedEvent& e : parsed) {
        // Times 0, 96, 96, 192 become deltas 0, 96, 0, 96; the sort keeps the unsigned subtraction
        // from wrapping.
        events.push_back({e.time - previous, 0, e.word});
        previous = e.time;
    }
    state.store(kLoaded);
}

void MidiPlayer::openStream() {
    platform::MidiStreamSystem* system = streamSystem();
    if (!system || !system->open(&stream, platform::kMidiMapper, &MidiPlayer::onStreamDone, this)) {
        stream = nullptr;
        state.store(kFailed);
        return;
    }
    // Remembered so that the stream is closed on the system that opened it, even if
    // setStreamSystem has named another since.
    open_ = system;
    if (!system->setTimeDivision(stream, timeDivision)) state.store(kFailed);
}

void MidiPlayer::buildBuffers() {
    if (state.load() == kFailed) return;
    headers.clear();
    // 250 events make buffers of 100, 100 and 50. They point into events, which must not change
    // while the stream holds them.
    for (std::size_t first = 0; first < events.size(); first += kEventsPerBuffer) {
        std::size_t count = std::min(kEventsPerBuffer, events.size() - first);
        platform::MidiHeader header;
        header.data = reinterpret_cast<std::uint8_t*>(&events[first]);
        header.bufferLength = static_cast<std::uint32_t>(count * sizeof(platform::MidiEvent));
        header.bytesRecorded = header.bufferLength;
        headers.push_back(header);
    }
    // A separate pass, because push_back may move the headers and the stream is handed their
    // addresses.
    for (platform::MidiHeader& header : headers) open_->prepareHeader(stream, &header, kHeaderSize);
}

void MidiPlayer::releaseBuffers() {
    if (open_ && stream)
        for (platform::MidiHeader& header : headers)
            open_->unprepareHeader(stream, &header, kHeaderSize);
    headers.clear();
}

void MidiPlayer::closeStream() {
    if (open_ && stream) {
        // The order matters: a queued header cannot be unprepared, and after close the handle is
        // no longer valid for unpreparing.
        open_->stop(stream);
        releaseBuffers();
        open_->close(stream);
    } else {
        headers.clear();
    }
    stream = nullptr;
    open_ = nullptr;
}

void MidiPlayer::play() {
    std::int32_t current = state.load();
    if (current != kLoaded && current != kStopped) return;
    // Set before the stream opens, so that openStream can replace it with failed and the direct
    // done-report below is not ignored.
    state.store(kPlaying);
    openStream();
    buildBuffers();
    nextBuffer.store(0);
    onStreamDone(stream, platform::kMomDone, this, 0, 0);
    if (state.load() == kPlaying) open_->restart(stream);
}

void MidiPlayer::stop() {
    if (state.load() == kPlaying) {
        // Set first, so that the done-report of the buffer the stop returns queues nothing.
        state.store(kStopped);
        closeStream();
    }
    if (state.load() == kFailed) closeStream();
}

void MidiPlayer::onStreamDone(platform::MidiStreamHandle, std::uint32_t message, void* instance,
                              std::uintptr_t, std::uintptr_t) {
    auto* player = static_cast<MidiPlayer*>(instance);
    if (message != platform::kMomDone || player->state.load() != kPlaying) return;
    std::int32_t index = player->nextBuffer.load();
    std::int32_t count = static_cast<std::int32_t>(player->headers.size());
    // Also covers an empty headers, where count is 0.
    if (index < 0 || index >= count) return;
    player->open_->out(player->stream, &player->headers[index], kHeaderSize);
    std::int32_t following = index + 1;
    // With three buffers the order is 0, 1, 2, 0: this wrap is what makes the music loop.
    if (following >= count) following = 0;
    player->nextBuffer.store(following);
}

}  // namespace zavelle::audio
