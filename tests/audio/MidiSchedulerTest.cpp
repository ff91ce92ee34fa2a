/*
 * Runs the real player on top of the scheduler and checks on which audio frame the MIDI messages
 * come out. RecordingSynth is the clock: its mixInto() advances a frame count and shortMessage()
 * stamps a message with the count so far, so a recorded time shows how much audio the scheduler
 * had mixed before sending it. A typical test plays a file, renders a stretch through
 * scheduler.mixInto() and compares the list. The last test renders on a second thread while the
 * first one plays and stops.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "AudioFixtures.h"
#include "audio/MidiPlayer.h"
#include "audio/MidiScheduler.h"

namespace zavelle::testing {
namespace {

using testing::Bytes;
using testing::midiFile;
using testing::track;

// Writes down each message with the output frame it arrived on.
class RecordingSynth : public platform::MidiSynth {
  public:
    struct Message {
        std::uint64_t frame;
        std::uint32_t word;
        bool operator==(const Message&) const = default;
    };
    bool start() override { return startResult; }
    void shortMessage(std::uint32_t message) override {
        std::lock_guard guard(mutex);
        messages.push_back({frames, message});
    }
    void allNotesOff() override { ++silenced; }
    void mixInto(float* stereo, std::size_t n) override {
        // Touches all 2 * n floats, two a frame, without changing the sound.
        for (std::size_t i = 0; i < 2 * n; ++i) stereo[i] += 0.0f;
        frames += n;
    }
    // Hands out a copy made under the lock, so the caller can walk it while a renderer goes on
    // adding.
    std::vector<Message> taken() {
        std::lock_guard guard(mutex);
        return messages;
    }

    bool startResult = true;
    std::mutex mutex;
    std::vector<Message> messages;
    std::uint64_t frames = 0;
    int silenced = 0;
};

std::ostream& operator<<(std::ostream& os, const RecordingSynth::Message& m) {
    return os << "{" << m.frame << ", 0x" << std::hex << m.word << std::dec << "}";
}

using Messages = std::vector<RecordingSynth::Message>;

class SchedulerTest : public ::testing::Test {
  protected:
    // Mixes at most `slice` frames a call, the last call taking the rest: 44100 frames make 44
    // slices of 1000 and one of 100. The buffer is reused uncleared, since the samples are not
    // looked at.
    void render(std::size_t frames, std::size_t slice = 1000) {
        std::vector<float> out(2 * slice);
        while (frames) {
            std::size_t n = std::min(frames, slice);
            scheduler.mixInto(out.data(), n);
            frames -= n;
        }
    }
    void playFile(const Bytes& file) {
        player.load(file.data(), file.size());
        player.play();
    }

    // The order matters: each member takes a pointer to the one before it, and destruction runs
    // backwards, so the player goes while its scheduler and synth still exist.
    RecordingSynth synth;
    audio::MidiScheduler scheduler{&synth, 44100};
    audio::MidiPlayer player{&scheduler};
};

// At 500,000 us a quarter, a tick is 44100 * 0.5 / 480 = 45.9375 samples, so 480 ticks reach frame
// 22050. At half that, 480 ticks add 11025 and give 33075; one more tick gives 33097.97, rounded
// up to 33098.
TEST_F(SchedulerTest, EventsLandOnTheSampleTheirTicksAndTheTempoGive) {
    // 480 ticks a quarter note, 500,000 us a quarter until the tempo changes to 250,000.
    playFile(midiFile({track({{0, {0x90, 60, 100}},
                              {480, {0x80, 60, 0}},  // 0.5 s
                              {0, {0xFF, 0x51, 3, 0x03, 0xD0, 0x90}},
                              {480, {0x90, 62, 100}},        // 0.25 s later
                              {1, {0xEF, 0x7F, 0x7F}}})}));  // pitch bend, channel 16
    // Ends before the repeat's second event, which would fall at about frame 44123.
    render(44100);
    // 22.97 samples a tick after the change; then the piece starts again at once, at the
    // tempo in force.
    EXPECT_EQ(synth.taken(), (Messages{{0, 0x643C90},
                                       {22050, 0x3C80},
                                       {33075, 0x643E90},
                                       {33098, 0x7F7FEF},
                                       {33098, 0x643C90}}));
    EXPECT_EQ(scheduler.tempo(), 250000u);
}

TEST_F(SchedulerTest, SliceBoundariesDoNotMoveTheEvents) {
    Bytes file =
        midiFile({track({{7, {0x90, 1, 1}}, {13, {0x90, 2, 2}}, {1000, {0x90, 3, 3}}})}, 96);
    playFile(file);
    // The events at ticks 7, 20 and 1020 all fall inside a 37-frame slice, not on its edge. The
    // third lands at frame 234,282, so the render also covers the start of the repeat.
    render(250000, 37);
    Messages sliced = synth.taken();
    RecordingSynth other;
    audio::MidiScheduler whole(&other, 44100);
    audio::MidiPlayer second(&whole);
    second.load(file.data(), file.size());
    second.play();
    std::vector<float> out(2 * 250000);
    whole.mixInto(out.data(), 250000);
    EXPECT_EQ(sliced, other.taken());
    ASSERT_GE(sliced.size(), 3u);
    EXPECT_EQ(sliced[0].frame, 1608u);  // 7 ticks of 229.6875 samples, rounded up
}

TEST_F(SchedulerTest, ThePieceStartsAgainAtOnceAfterItsLastBuffer) {
    Bytes t;
    for (int i = 0; i < 150; ++i) {
        testing::putVarLen(t, 4);
        testing::append(t, Bytes{0x90, static_cast<std::uint8_t>(i % 100), 1});
    }
    testing::append(t, Bytes{0x60, 0xFF, 0x2F, 0x00});  // a long wait before the end: dropped
    playFile(midiFile({t}, 441));                       // a tick is 50 samples
    // Reaches the last event at frame 30000 and the first repeat at 30200, but not the next at
    // 30400. The 150 events span two buffers, so the times also show that changing buffers adds no
    // gap.
    render(150 * 200 + 210);
    Messages got = synth.taken();
    ASSERT_EQ(got.size(), 151u);
    EXPECT_EQ(got[0].frame, 200u);
    EXPECT_EQ(got[149].frame, 150u * 200);
    EXPECT_EQ(got[150].frame, 150u * 200 + 200);  // the first event again, its own delta later
    EXPECT_EQ(got[150].word, got[0].word);
}

TEST_F(SchedulerTest, SwitchingOffSilencesAtOnceAndOnRestartsFromTheBeginning) {
    playFile(midiFile({track({{0, {0x90, 1, 1}}, {480, {0x90, 2, 2}}, {480, {0x90, 3, 3}}})}));
    // The events fall at frames 0, 22050 and 44100, so two have sounded and the third is still to
    // come.
    render(30000);
    ASSERT_EQ(synth.taken().size(), 2u);
    player.stop();
    EXPECT_FALSE(scheduler.isOpen());
    EXPECT_GE(synth.silenced, 1);
    // Long enough to pass frame 44100, where the third event would have sounded.
    render(50000);
    EXPECT_EQ(synth.taken().size(), 2u);  // nothing after the stop
    player.play();
    render(100);
    ASSERT_EQ(synth.taken().size(), 3u);
    EXPECT_EQ(synth.taken()[2].word, 0x010190u);
}

TEST_F(SchedulerTest, NoSynthesiserMeansNoOutputAndAFailedPlayer) {
    audio::MidiScheduler silent(nullptr, 44100);
    audio::MidiPlayer lonely(&silent);
    Bytes file = midiFile({track({{0, {0x90, 1, 1}}})});
    lonely.load(file.data(), file.size());
    lonely.play();
    EXPECT_EQ(lonely.currentState(), audio::MidiPlayer::kFailed);
    // Set after the scheduler was built, so the refusal has to show when the player starts
    // playing.
    synth.startResult = false;  // the soundfont does not load
    playFile(file);
    EXPECT_EQ(player.currentState(), audio::MidiPlayer::kFailed);
}

TEST_F(SchedulerTest, TimeDivisionsThatCannotBePlayedAreRefused) {
    platform::MidiStreamHandle stream = nullptr;
    ASSERT_TRUE(scheduler.open(&stream, platform::kMidiMapper, nullptr, nullptr));
    platform::MidiStreamHandle second = nullptr;
    // One stream at a time: a second open is refused while the first is held.
    EXPECT_FALSE(scheduler.open(&second, platform::kMidiMapper, nullptr, nullptr));
    // Up to 0x7FFF the value is ticks a quarter note. With bit 15 set, the high byte is a negative
    // frame rate and the low byte the ticks a frame, so 0xE728 is -25 and 40. 0xE700 has no ticks
    // in a frame, 0x9A28 would be 102 frames a second, and 0x10000 does not fit in 16 bits.
    struct Case {
        std::uint32_t division;
        bool ok;
    } cases[] = {{0, false},      {480, true},     {0x7FFF, true},
                 {0xE728, true},  // -25 fps, 40 a frame
                 {0xE700, false}, {0x9A28, false}, {0x10000, false}};
    for (const Case& c : cases)
        EXPECT_EQ(scheduler.setTimeDivision(stream, c.division), c.ok) << c.division;
    EXPECT_FALSE(scheduler.setTimeDivision(nullptr, 480));
    EXPECT_TRUE(scheduler.close(stream));
    EXPECT_FALSE(scheduler.close(stream));
}

TEST_F(SchedulerTest, SmpteDivisionIgnoresTheTempo) {
    // 25 frames of 40 ticks: a tick is a millisecond.
    playFile(
        midiFile({track({{0, {0xFF, 0x51, 3, 0x00, 0x00, 0x01}}, {100, {0x90, 1, 1}}})}, 0xE728));
    // A tick is 44.1 samples, so 100 ticks give 4410 and the repeat 8820; a third would fall at
    // 13230. Had the 1 us tempo counted, the notes would have crowded together at the start.
    render(10000);
    EXPECT_EQ(synth.taken(), (Messages{{4410, 0x010190}, {8820, 0x010190}}));
}

TEST_F(SchedulerTest, ZeroTempoPlaysButDoesNotSpinInOneRender) {
    Bytes t;
    testing::append(t, Bytes{0x00, 0xFF, 0x51, 3, 0, 0, 0});
    // With a tempo of zero these one-tick deltas take no time, so the piece could repeat endlessly
    // within one frame.
    for (int i = 0; i < 250; ++i) testing::append(t, Bytes{0x01, 0x90, 1, 1});
    playFile(midiFile({t}));
    render(10);
    std::size_t first = synth.taken().size();
    // One round sends 250 notes, so more than that means the piece did start again. The upper
    // bound comes from 100 events a buffer and the cap on buffers a render.
    EXPECT_GT(first, 250u);
    EXPECT_LE(first, audio::MidiScheduler::kMaxBuffersPerRender * 100u + 100u);
    render(10);
    EXPECT_GT(synth.taken().size(), first);
}

TEST(SchedulerThreads, PlayAndStopOnOneThreadWhileAnotherRenders) {
    RecordingSynth synth;
    audio::MidiScheduler scheduler(&synth, 44100);
    audio::MidiPlayer player(&scheduler);
    Bytes t;
    // With no delta at all, the 450 events are due as soon as the renderer gets to them, and they
    // span five buffers.
    for (int i = 0; i < 450; ++i) testing::append(t, Bytes{0x00, 0x90, 1, 1});
    Bytes file = midiFile({t});
    player.load(file.data(), file.size());
    std::atomic<bool> done{false};
    std::thread audio([&] {
        std::vector<float> out(2 * 64);
        while (!done.load()) scheduler.mixInto(out.data(), 64);
    });
    // At least 300 cycles, and more until the renderer has had its turn: on a loaded
    // machine it may not run at all during the first ones.
    for (int i = 0; i < 300 || (synth.taken().empty() && i < 300000); ++i) {
        // The 300,000 limit ends the loop even if the renderer never delivers a message; the last
        // check then fails instead of the test hanging.
        player.play();
        std::this_thread::yield();
        player.stop();
    }
    done.store(true);
    // Joined before the checks and before the locals it uses go away; destroying a thread that is
    // still joinable would end the program.
    audio.join();
    EXPECT_EQ(player.currentState(), audio::MidiPlayer::kStopped);
    EXPECT_FALSE(scheduler.isOpen());
    EXPECT_FALSE(synth.taken().empty());
}

}  // namespace
}  // namespace zavelle::testing
