/*
 * Checks how a MIDI file becomes a list of timed events and how those events are fed to a stream
 * in buffers. The load cases build small files in memory, load them and compare the player's event
 * list, flattened to delta and word, with an expected one. The playback cases put RecordingStream
 * under the player: it logs calls as text, keeps the queued headers and hands them back through
 * the stored callback, from finishOne() or from stop(). The callback is known only after a
 * successful open, so a test loads, plays and then finishes buffers, in that order.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AudioFixtures.h"
#include "audio/MidiPlayer.h"

namespace zavelle::testing {
namespace {

using testing::Bytes;
using testing::midiFile;
using testing::track;

// A MIDI stream that writes down the calls and holds the queued buffers.
class RecordingStream : public platform::MidiStreamSystem {
  public:
    // Stores the callback and instance on success, since finishOne() and stop() call back through
    // them. On failure it logs the attempt and leaves the caller's handle untouched.
    bool open(platform::MidiStreamHandle* stream, int device, platform::MidiDoneCallback cb,
              void* inst) override {
        calls.push_back("open " + std::to_string(device));
        if (!openResult) return false;
        *stream = handle;
        callback = cb;
        instance = inst;
        return true;
    }
    bool setTimeDivision(platform::MidiStreamHandle, std::uint32_t division) override {
        calls.push_back("division " + std::to_string(division));
        return divisionResult;
    }
    bool prepareHeader(platform::MidiStreamHandle, platform::MidiHeader* h, std::size_t) override {
        calls.push_back("prepare " + std::to_string(h->bufferLength));
        return true;
    }
    bool out(platform::MidiStreamHandle, platform::MidiHeader* h, std::size_t) override {
        queued.push_back(h);
        calls.push_back("out " + std::to_string(h->bytesRecorded));
        return true;
    }
    bool restart(platform::MidiStreamHandle) override {
        calls.push_back("restart");
        return true;
    }
    // Runs the callback synchronously, inside the player's own call to stop(), so the player has
    // to cope with a buffer coming back before stop() returns.
    bool stop(platform::MidiStreamHandle stream) override {
        calls.push_back("stop");
        // The queued buffer comes back as done.
        std::vector<platform::MidiHeader*> back;
        // Swapping first empties the queue and lets the loop walk a local list. A callback that
        // queued another buffer would not disturb the loop, and that buffer would stay in `queued`
        // for a test to notice.
        back.swap(queued);
        for (platform::MidiHeader* h : back)
            callback(stream, platform::kMomDone, instance, reinterpret_cast<std::uintptr_t>(h), 0);
        return true;
    }
    bool unprepareHeader(platform::MidiStreamHandle, platform::MidiHeader*, std::size_t) override {
        calls.push_back("unprepare");
        return true;
    }
    bool close(platform::MidiStreamHandle) override {
        calls.push_back("close");
        return true;
    }
    // The stream finished the oldest queued buffer.
    void finishOne() {
        // On failure this leaves just the helper; the calling test goes on.
        ASSERT_FALSE(queued.empty());
        platform::MidiHeader* h = queued.front();
        // Taken off before the callback, because a playing player answers by queuing its next
        // buffer from inside it; afterwards the queue holds just that new one.
        queued.erase(queued.begin());
        callback(handle, platform::kMomDone, instance, reinterpret_cast<std::uintptr_t>(h), 0);
    }

    platform::MidiStreamHandle handle = reinterpret_cast<platform::MidiStreamHandle>(0x1000);
    platform::MidiDoneCallback callback = nullptr;
    void* instance = nullptr;
    bool openResult = true;
    bool divisionResult = true;
    std::vector<platform::MidiHeader*> queued;
    std::vector<std::string> calls;
};

using Calls = std::vector<std::string>;

// One stream event without its stream id. The word packs a short message with the status in the
// lowest byte: 0x90, 60, 100 becomes 0x643C90. A tempo change has 0x01 in the top byte and the
// microseconds a quarter note below it, so 0x0107A120 is 500,000.
struct Expected {
    std::uint32_t delta;
    std::uint32_t event;
};

std::vector<Expected> eventsOf(const audio::MidiPlayer& player) {
    std::vector<Expected> out;
    for (const platform::MidiEvent& e : player.events) {
        EXPECT_EQ(e.streamId, 0u);
        out.push_back({e.deltaTime, e.event});
    }
    return out;
}

// Sits in the same namespace as Expected so that the vector comparison behind EXPECT_EQ finds it
// by argument-dependent lookup.
bool operator==(const Expected& a, const Expected& b) {
    return a.delta == b.delta && a.event == b.event;
}
// Goes back to decimal at the end, because std::hex sticks and later numbers in the failure
// message would come out in hex.
std::ostream& operator<<(std::ostream& os, const Expected& e) {
    return os << "{" << e.delta << ", 0x" << std::hex << e.event << std::dec << "}";
}

// A track of `count` note-ons, one tick apart.
Bytes notes(int count) {
    Bytes t;
    // The mask keeps the note below 0x80, where a byte would be read as a status: from i = 128 the
    // notes start again at 0.
    for (int i = 0; i < count; ++i) {
        testing::putVarLen(t, 1);
        testing::append(t, Bytes{0x90, static_cast<std::uint8_t>(i & 0x7F), 100});
    }
    // The end-of-track meta yields no stream event, so the player ends up with exactly `count`
    // events.
    testing::append(t, Bytes{0x00, 0xFF, 0x2F, 0x00});
    return t;
}

struct LoadCase {
    const char* name;
    Bytes file;
    std::vector<Expected> events;
};

// A delta counts from the previous kept event, so time in front of a skipped one is passed on: the
// 3 ticks before 0xFE turn up on the 0xB0 message. In the merging case the tracks hold ticks 0,
// 10, 20 and 5, 10, 25; together they give 0, 5, 10, 10, 20, 25 and so deltas 0, 5, 5, 0, 10, 5.
// Running status is shared between tracks, so how one track ends decides how bare data bytes in
// the next are read.
std::vector<LoadCase> loadCases() {
    return {
        {"channel messages, one or two data bytes, running status",
         midiFile({track({{0, {0xC0, 5}},
                          {10, {0x90, 60, 100}},
                          {5, {62, 90}},  // running status
                          {0, {0xD3, 40}},
                          {20, {0x80, 60, 0}},
                          {0, {0xEF, 0x00, 0x40}}})}),  // pitch bend, channel 16
         {{0, 0x05C0}, {10, 0x64'3C90}, {5, 0x5A'3E90}, {0, 0x28D3}, {20, 0x3C80}, {0, 0x40'00EF}}},
        {"tempo kept, other meta, sysex and single bytes skipped",
         midiFile({track({{0, {0xFF, 0x03, 3, 'a', 'b', 'c'}},
                          {0, {0xF0, 3, 1, 2, 0xF7}},
                          {7, {0xFF, 0x51, 3, 0x07, 0xA1, 0x20}},
                          {0, {0xF8}},
                          {3, {0xFE}},
                          {0, {0xB0, 7, 127}}})}),
         {{7, 0x0107A120}, {3, 0x7F07B0}}},
        {"interleaved tracks merged by time, equal ticks in track order",
         midiFile({track({{0, {0x90, 1, 1}}, {10, {0x90, 2, 1}}, {10, {0x90, 3, 1}}}),
                   track({{5, {0x91, 4, 1}}, {5, {0x91, 5, 1}}, {15, {0x91, 6, 1}}})}),
         {{0, 0x010190},
          {5, 0x010491},
          {5, 0x010290},
          {0, 0x010591},
          {10, 0x010390},
          {5, 0x010691}}},
        {"running status carries into the next track (one ended by its length)",
         midiFile({track({{0, {0x92, 60, 1}}}, false), Bytes{0x04, 61, 2, 0x00, 0xFF, 0x2F, 0x00}}),
         {{0, 0x013C92}, {4, 0x023D92}}},
        {"after an end-of-track meta the running status is 0xFF",
         midiFile({track({{0, {0x92, 60, 1}}}),
                   Bytes{0x00, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x00, 0xFF, 0x2F, 0x00}}),
         {{0, 0x013C92}, {0, 0x0107A120}}},
        {"undefined byte ends its track only",
         midiFile({track({{0, {0x90, 1, 1}}, {0, {0xF9}}, {0, {0x90, 2, 2}}}),
                   track({{1, {0x90, 3, 3}}})}),
         {{0, 0x010190}, {1, 0x030390}}},
        {"a data byte with no status seen ends the track", midiFile({Bytes{0x00, 0x40, 0x40}}), {}},
        {"end of track meta ends it before the chunk does",
         midiFile({track({{0, {0x90, 1, 1}}, {0, {0xFF, 0x2F, 0}}, {0, {0x90, 2, 2}}}, false)}),
         {{0, 0x010190}}},
        {"long variable-length time",
         midiFile({track({{0x0FFFFFFF, {0x90, 1, 1}}})}),
         {{0x0FFFFFFF, 0x010190}}},
        {"more tracks counted than there are: the file's end stops the walk",
         midiFile({track({{2, {0x90, 1, 1}}})}, 480, 3),
         {{2, 0x010190}}},
        {"a chunk longer than the file ends with the file; a cut event is dropped",
         [] {
             // The file header takes 14 bytes and the chunk tag 4, so index 18 is the top byte of
             // the length. The second note has a delta, a status and one data byte before the file
             // ends.
             Bytes f = midiFile({track({{0, {0x90, 1, 1}}, {3, {0x90, 2}}}, false)});
             f[18] = 0x7F;  // the track's length, far past the end
             return f;
         }(),
         {{0, 0x010190}}},
    };
}

TEST(MidiPlayerLoad, TurnsTheFileIntoTimeOrderedStreamEvents) {
    for (const LoadCase& c : loadCases()) {
        SCOPED_TRACE(c.name);
        // Loading needs no stream, so the player gets a null one.
        audio::MidiPlayer player(nullptr);
        player.load(c.file.data(), c.file.size());
        EXPECT_EQ(eventsOf(player), c.events);
        // A file that yields no events counts as a failed load.
        EXPECT_EQ(player.currentState(),
                  c.events.empty() ? audio::MidiPlayer::kFailed : audio::MidiPlayer::kLoaded);
    }
}

TEST(MidiPlayerLoad, RunningStatusCarriesIntoTheNextLoad) {
    audio::MidiPlayer player(nullptr);
    // Built without an end-of-track meta, which would leave 0xFF as the running status. 0x93
    // therefore survives in the player, and the second file's bare 2, 2 becomes 0x020293.
    Bytes first = midiFile({track({{0, {0x93, 1, 1}}}, false)});
    Bytes second = midiFile({Bytes{0x00, 2, 2, 0x00, 0xFF, 0x2F, 0x00}});
    player.load(first.data(), first.size());
    player.load(second.data(), second.size());
    EXPECT_EQ(eventsOf(player), (std::vector<Expected>{{0, 0x020293}}));
}

TEST(MidiPlayerLoad, BadDataLeavesThePlayerFailedAndSilentForGood) {
    RecordingStream stream;
    audio::MidiPlayer player(&stream);
    // As long as a real header, with one track and 480 ticks in the usual places, so it cannot be
    // refused just for being short.
    Bytes notMidi = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 0, 0, 0, 1, 1, 0xE0};
    player.load(notMidi.data(), notMidi.size());
    EXPECT_EQ(player.currentState(), audio::MidiPlayer::kFailed);
    player.play();
    player.stop();
    EXPECT_TRUE(stream.queued.empty());
    EXPECT_EQ(stream.calls, Calls{});
    Bytes good = midiFile({notes(3)});
    // Failure is final for this player: a valid file does not revive it, so the size check below
    // needs a new one.
    player.load(good.data(), good.size());
    EXPECT_EQ(player.currentState(), audio::MidiPlayer::kFailed);
    EXPECT_TRUE(player.events.empty());
    audio::MidiPlayer tiny(&stream);
    tiny.load(good.data(), 5);
    EXPECT_EQ(tiny.currentState(), audio::MidiPlayer::kFailed);
}

// An event takes 12 bytes, three 32-bit fields, so 100 of them fill 1200 and 201 make 1200, 1200
// and 12. An exact multiple such as 200 must not produce an empty third buffer.
TEST(MidiPlayerBuffers, HundredEventsABufferTheLastHoldingTheRest) {
    struct Case {
        int events;
        std::vector<std::uint32_t> lengths;
    } cases[] = {{200, {1200, 1200}}, {201, {1200, 1200, 12}}, {1, {12}}, {100, {1200}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.events);
        RecordingStream stream;
        audio::MidiPlayer player(&stream);
        Bytes file = midiFile({notes(c.events)});
        player.load(file.data(), file.size());
        player.play();
        // Fatal on a mismatch, as the loop below indexes the headers by the expected count.
        ASSERT_EQ(player.headers.size(), c.lengths.size());
        for (std::size_t i = 0; i < c.lengths.size(); ++i) {
            EXPECT_EQ(player.headers[i].bufferLength, c.lengths[i]);
            EXPECT_EQ(player.headers[i].bytesRecorded, c.lengths[i]);
            // The header points straight into player.events, without a copy, so the event list
            // must stay put while buffers are with the stream.
            EXPECT_EQ(player.headers[i].data,
                      reinterpret_cast<std::uint8_t*>(&player.events[100 * i]));
        }
    }
}

TEST(MidiPlayerPlay, QueuesOneBufferAtATimeAndLoopsBackToTheFirst) {
    RecordingStream stream;
    audio::MidiPlayer player(&stream);
    Bytes file = midiFile({notes(201)}, 96);
    player.load(file.data(), file.size());
    player.play();
    EXPECT_EQ(player.currentState(), audio::MidiPlayer::kPlaying);
    // The division is set before the first buffer is prepared; then all three are prepared up
    // front, and just the first is queued before the restart.
    EXPECT_EQ(stream.calls, (Calls{"open -1", "division 96", "prepare 1200", "prepare 1200",
                                   "prepare 12", "out 1200", "restart"}));
    player.play();  // playing: nothing
    EXPECT_EQ(stream.calls.size(), 7u);
    std::vector<const platform::MidiHeader*> order;
    // The fourth round sees the wrap from the third buffer back to the first.
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(stream.queued.size(), 1u);
        order.push_back(stream.queued.front());
        stream.finishOne();
    }
    EXPECT_EQ(order,
              (std::vector<const platform::MidiHeader*>{&player.headers[0], &player.headers[1],
                                                     &player.headers[2], &player.headers[0]}));
}

TEST(MidiPlayerPlay, StopQueuesNothingMoreAndPlayStartsFromTheBeginning) {
    RecordingStream stream;
    audio::MidiPlayer player(&stream);
    Bytes file = midiFile({notes(150)});
    player.load(file.data(), file.size());
    player.play();
    // Moves playback on to the second of two buffers (100 and 50 events), so that finding
    // headers[0] queued later proves a rewind.
    stream.finishOne();
    stream.calls.clear();
    player.stop();
    EXPECT_EQ(player.currentState(), audio::MidiPlayer::kStopped);
    // The stop comes first so that the queued buffer is back before its header is unprepared. Both
    // headers are unprepared, though one of them was no longer queued.
    EXPECT_EQ(stream.calls, (Calls{"stop", "unprepare", "unprepare", "close"}));
    EXPECT_TRUE(stream.queued.empty());
    EXPECT_TRUE(player.headers.empty());
    player.stop();  // stopped: nothing
    EXPECT_EQ(stream.calls.size(), 4u);
    player.play();
    ASSERT_EQ(stream.queued.size(), 1u);
    // stop() emptied the headers and play() built them anew from the kept events, so the address
    // is taken from the current list.
    EXPECT_EQ(stream.queued.front(), &player.headers[0]);
    EXPECT_EQ(player.events.size(), 150u);  // kept across the stop
}

TEST(MidiPlayerPlay, NoOutputOrBadDivisionFailsAndStopClosesAgain) {
    Bytes file = midiFile({notes(3)});
    {
        RecordingStream stream;
        stream.openResult = false;
        audio::MidiPlayer player(&stream);
        player.load(file.data(), file.size());
        player.play();
        EXPECT_EQ(player.currentState(), audio::MidiPlayer::kFailed);
        EXPECT_TRUE(stream.queued.empty());
        EXPECT_EQ(stream.calls, (Calls{"open -1"}));
    }
    RecordingStream stream;
    // Here the open succeeds and the division is refused. The log therefore ends with a stop and a
    // close, has no unprepare because no header was prepared, and gains nothing from the last
    // play().
    stream.divisionResult = false;
    audio::MidiPlayer player(&stream);
    player.load(file.data(), file.size());
    player.play();
    EXPECT_EQ(player.currentState(), audio::MidiPlayer::kFailed);
    EXPECT_TRUE(stream.queued.empty());
    player.stop();
    player.play();
    EXPECT_EQ(stream.calls, (Calls{"open -1", "division 480", "stop", "close"}));
    EXPECT_EQ(player.currentState(), audio::MidiPlayer::kFailed);
}

TEST(MidiPlayerPlay, LoadWhilePlayingStopsFirst) {
    RecordingStream stream;
    audio::MidiPlayer player(&stream);
    Bytes file = midiFile({notes(3)});
    player.load(file.data(), file.size());
    player.play();
    stream.calls.clear();
    Bytes other = midiFile({notes(5)});
    player.load(other.data(), other.size());
    // One unprepare, as three events fit in one buffer. The stream has to give that buffer back
    // before the new events replace the old ones it points into.
    EXPECT_EQ(stream.calls, (Calls{"stop", "unprepare", "close"}));
    EXPECT_EQ(player.currentState(), audio::MidiPlayer::kLoaded);
    EXPECT_EQ(player.events.size(), 5u);
}

}  // namespace
}  // namespace zavelle::testing
