// The core's sound composed from a backend's devices: which parts each set of devices
// gives, the synthesiser heard through the output, and the output closed when it goes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "audio/AudioStack.h"
#include "platform/AudioOutput.h"
#include "platform/MidiStreamSystem.h"
#include "platform/MidiSynth.h"
#include "platform/headless/RenderedAudio.h"

namespace zavelle::testing {
namespace {

// A synthesiser that adds a constant while any note is on.
class ConstantSynth : public platform::MidiSynth {
  public:
    bool start() override { return true; }
    void shortMessage(std::uint32_t message) override {
        // The status is the low byte, and masking with 0xF0 ignores the channel. The velocity sits
        // in bits 16 to 22, and a note-on with velocity 0 counts as a note-off in MIDI, so it must
        // not switch the sound on. For 0x7F3C90 the status is 0x90 and the velocity 0x7F, so `on`
        // is set. Only allNotesOff() clears it.
        if ((message & 0xF0) == 0x90 && (message >> 16 & 0x7F) != 0) on = true;
    }
    void allNotesOff() override { on = false; }
    void mixInto(float* stereo, std::size_t frames) override {
        if (!on) return;
        // Two floats per frame, left and right. The value is added, not stored, so that sound
        // already in the buffer is kept.
        for (std::size_t i = 0; i < 2 * frames; ++i) stereo[i] += 0.25f;
    }
    bool on = false;
};

// A system MIDI stream that is never played here: only its identity matters.
class UnusedStream : public platform::MidiStreamSystem {
  public:
    // Like the other calls of this class it reports failure, so a test that tried to play through
    // it would notice.
    bool open(platform::MidiStreamHandle*, int, platform::MidiDoneCallback, void*) override {
        return false;
    }
    bool setTimeDivision(platform::MidiStreamHandle, std::uint32_t) override { return false; }
    bool prepareHeader(platform::MidiStreamHandle, platform::MidiHeader*, std::size_t) override {
        return false;
    }
    bool out(platform::MidiStreamHandle, platform::MidiHeader*, std::size_t) override {
        return false;
    }
    bool restart(platform::MidiStreamHandle) override { return false; }
    bool stop(platform::MidiStreamHandle) override { return false; }
    bool unprepareHeader(platform::MidiStreamHandle, platform::MidiHeader*,
                         std::size_t) override {
        return false;
    }
    bool close(platform::MidiStreamHandle) override { return false; }
};

TEST(AudioStack, EachSetOfDevicesGivesItsParts) {
    platform::headless::RenderedAudio output;
    ConstantSynth synth;
    UnusedStream stream;
    // Scheduler stands for a stream that is neither null nor the one passed in; Stream means the
    // very one passed in.
    enum class Music { None, Scheduler, Stream };
    struct Case {
        const char* name;
        platform::AudioOutput* output;
        platform::MidiSynth* synth;
        platform::MidiStreamSystem* stream;
        bool mixer;
        Music music;
    } cases[] = {
        {"nothing", nullptr, nullptr, nullptr, false, Music::None},
        {"output and synthesiser (desktop)", &output, &synth, nullptr, true, Music::Scheduler},
        {"output alone (simulator)", &output, nullptr, nullptr, true, Music::Scheduler},
        {"output and system stream (Windows)", &output, nullptr, &stream, true, Music::Stream},
        {"system stream alone", nullptr, nullptr, &stream, false, Music::Stream},
        {"synthesiser without output", nullptr, &synth, nullptr, false, Music::None},
    };
    // The devices are shared by all rows, but each stack is destroyed at the end of its turn,
    // before the next one is built on them.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        audio::AudioStack stack(c.output, c.synth, c.stream);
        EXPECT_EQ(stack.sound() != nullptr, c.mixer);
        // Compared as plain addresses: both are the same object, or both are null when there is no
        // output.
        EXPECT_EQ(static_cast<void*>(stack.sound()), static_cast<void*>(stack.mixer()));
        switch (c.music) {
            case Music::None:
                EXPECT_EQ(stack.midi(), nullptr);
                break;
            case Music::Stream:
                EXPECT_EQ(stack.midi(), &stream);
                break;
            case Music::Scheduler:
                EXPECT_NE(stack.midi(), nullptr);
                EXPECT_NE(stack.midi(), &stream);
                break;
        }
    }
}

// The inner block ends the stack's life while the output and the synthesiser, declared outside it,
// live on to be examined.
TEST(AudioStack, TheSynthesiserIsHeardThroughTheOutputUntilTheStackGoes) {
    platform::headless::RenderedAudio output;
    output.setRecording(true);
    ConstantSynth synth;
    {
        audio::AudioStack stack(&output, &synth, nullptr);
        ASSERT_TRUE(stack.sound()->openMixer(nullptr));
        // A pass before any note gives the baseline: the synthesiser is attached but adds nothing
        // yet.
        output.renderPass();
        // This is a copy, so it does not change with later passes.
        const auto silent = output.recording();
        // all_of is true for an empty range, so without this check a pass that rendered nothing
        // would count as silence.
        ASSERT_FALSE(silent.empty());
        EXPECT_TRUE(std::all_of(silent.begin(), silent.end(), [](std::int16_t s) { return s == 0; }));

        // A note through the music's stream sounds in the mix.
        platform::MidiStreamSystem& midi = *stack.midi();
        platform::MidiStreamHandle handle = nullptr;
        ASSERT_TRUE(midi.open(&handle, platform::kMidiMapper, nullptr, nullptr));
        std::vector<platform::MidiEvent> events{{0, 0, 0x7F3C90}};
        platform::MidiHeader header;
        header.data = reinterpret_cast<std::uint8_t*>(events.data());
        // The lengths are in bytes, not events. The header only points at the vector's storage, so
        // both must stay alive and unmoved until the header is unprepared.
        header.bufferLength = header.bytesRecorded =
            static_cast<std::uint32_t>(events.size() * sizeof(platform::MidiEvent));
        ASSERT_TRUE(midi.prepareHeader(handle, &header, sizeof header));
        ASSERT_TRUE(midi.out(handle, &header, sizeof header));
        ASSERT_TRUE(midi.restart(handle));
        // Drops the silent first pass, so a non-zero sample found below can only come from the
        // pass after the restart.
        output.clearRecording();
        output.renderPass();
        // The flag shows that the note reached the synthesiser; the samples show that its sound
        // reached the output.
        EXPECT_TRUE(synth.on);
        EXPECT_TRUE(std::any_of(output.recording().begin(), output.recording().end(),
                                [](std::int16_t s) { return s != 0; }));
        // Taken down in the reverse order of the setup, while the header and its events still
        // exist.
        midi.stop(handle);
        midi.unprepareHeader(handle, &header, sizeof header);
        midi.close(handle);
    }
    // The output was closed: what it renders now is silence, and nothing reaches the stack.
    output.clearRecording();
    output.renderPass();
    // An empty recording passes as well: no samples at all count as silence here.
    EXPECT_TRUE(std::all_of(output.recording().begin(), output.recording().end(),
                            [](std::int16_t s) { return s == 0; }));
}

}  // namespace
}  // namespace zavelle::testing
