// The MIDI buffer headers crossing to the system and back, and the done-reports from the
// system's thread to the player's callback.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/win32/MidiHeaderTranslation.h"
#include "platform/win32/WinMidiStream.h"

namespace zavelle::platform::win32 {
namespace {

TEST(MidiHeaderTranslation, WhatTheSystemReadsIsCopiedAndTheUserWordLeadsBack) {
    platform::MidiEvent events[3] = {};
    platform::MidiHeader seam;
    seam.data = reinterpret_cast<std::uint8_t*>(events);
    // Three events of 12 bytes each make the 36 expected in dwBufferLength. The recorded length
    // (24) and the offset (12) are chosen different from it, so two swapped fields would show.
    seam.bufferLength = sizeof events;
    seam.bytesRecorded = 24;
    seam.offset = 12;
    seam.user = 0x1234;  // the player's own word stays its own
    // The two headers start with different flags. MHDR_PREPARED still standing alone after the
    // copy shows that toSystemHeader carries no flags in this direction.
    seam.flags = platform::kMidiHeaderInQueue;
    MIDIHDR system{};
    system.dwFlags = MHDR_PREPARED;  // the system's own flags are not touched
    toSystemHeader(seam, system);
    EXPECT_EQ(system.lpData, reinterpret_cast<LPSTR>(events));
    EXPECT_EQ(system.dwBufferLength, 36u);
    EXPECT_EQ(system.dwBytesRecorded, 24u);
    EXPECT_EQ(system.dwOffset, 12u);
    EXPECT_EQ(system.dwFlags, static_cast<DWORD>(MHDR_PREPARED));
    // A done-report brings only the MIDIHDR, so the system header itself has to hold the way back
    // to the player's header. That link lives on the system side, which is why seam.user keeps
    // 0x1234.
    EXPECT_EQ(seamHeaderOf(system), &seam);
    EXPECT_EQ(seam.user, 0x1234u);
}

TEST(MidiHeaderTranslation, WhatTheSystemWritesComesBackFlagByFlag) {
    struct Case {
        DWORD system;
        std::uint32_t seam;
    };
    // Each row is checked in both directions: system flags to seam flags through fromSystemHeader,
    // and back through toSystemFlags. The rows with two flags catch a mapping that stops at the
    // first match.
    const Case cases[] = {
        {0, 0},
        {MHDR_DONE, platform::kMidiHeaderDone},
        {MHDR_PREPARED, platform::kMidiHeaderPrepared},
        {MHDR_INQUEUE, platform::kMidiHeaderInQueue},
        {MHDR_DONE | MHDR_PREPARED, platform::kMidiHeaderDone | platform::kMidiHeaderPrepared},
        {MHDR_ISSTRM | MHDR_PREPARED, platform::kMidiHeaderPrepared},  // no seam flag for "stream"
    };
    for (const Case& c : cases) {
        MIDIHDR system{};
        system.dwFlags = c.system;
        // 1200 is far more than the 4-byte buffer below: the count is copied as it stands, not
        // limited to bufferLength.
        system.dwBytesRecorded = 1200;
        system.dwOffset = 48;
        platform::MidiHeader seam;
        std::uint8_t data[4];
        // The system header's own data pointer and length are zero here, so copying them back by
        // mistake would wipe these two fields.
        seam.data = data;
        seam.bufferLength = 4;
        fromSystemHeader(system, seam);
        EXPECT_EQ(seam.flags, c.seam) << "system flags " << c.system;
        EXPECT_EQ(seam.bytesRecorded, 1200u);
        EXPECT_EQ(seam.offset, 48u);
        EXPECT_EQ(seam.data, data);  // the player's buffer stays where it is
        EXPECT_EQ(seam.bufferLength, 4u);
        // The stream flag has no seam counterpart and is lost on the way, so it is masked out of
        // the expected value. The last row comes back as MHDR_PREPARED alone.
        EXPECT_EQ(toSystemFlags(c.seam), c.system & ~static_cast<DWORD>(MHDR_ISSTRM));
    }
}

// What the player's callback saw.
struct Reports {
    // Guards all the fields below: the callback fills them on the queue's thread while the test
    // reads them on its own.
    std::mutex mutex;
    std::vector<platform::MidiHeader*> headers;
    std::vector<std::uint32_t> messages;
    std::vector<std::thread::id> threads;
    platform::MidiStreamHandle stream = nullptr;

    // Static, because the queue takes a plain function pointer; the Reports object travels as the
    // instance argument. param1 is the player's header, and the last argument is ignored.
    static void callback(platform::MidiStreamHandle stream, std::uint32_t message, void* instance,
                         std::uintptr_t param1, std::uintptr_t) {
        auto* self = static_cast<Reports*>(instance);
        std::lock_guard guard(self->mutex);
        self->stream = stream;
        self->messages.push_back(message);
        self->headers.push_back(reinterpret_cast<platform::MidiHeader*>(param1));
        self->threads.push_back(std::this_thread::get_id());
    }
    // Takes the mutex itself, and std::mutex is not recursive, so never call this or waitFor while
    // holding it.
    std::size_t count() {
        std::lock_guard guard(mutex);
        return headers.size();
    }
    // Sleeps at most 500 times 2 ms, about a second or somewhat more. The count is read once more
    // after the loop, so a report that arrives during the last sleep still counts.
    bool waitFor(std::size_t n) {
        for (int i = 0; i < 500 && count() < n; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return count() >= n;
    }
};

TEST(MidiDoneQueue, ADoneBufferFromTheSystemsThreadReachesThePlayerAsItsOwnHeader) {
    Reports reports;
    // Only compared with what the callback receives, so the address at hand serves as a
    // recognisable value.
    const auto handle = reinterpret_cast<platform::MidiStreamHandle>(&reports);
    MidiDoneQueue queue(handle, &Reports::callback, &reports);
    platform::MidiHeader seam;
    MIDIHDR system{};
    // Must come before the report, since it stores the link from the system header to seam. The
    // flags and length set next play the system finishing the buffer.
    toSystemHeader(seam, system);
    system.dwFlags = MHDR_DONE | MHDR_PREPARED;
    system.dwBytesRecorded = 600;
    // The system's other reports, and a done-report without a header, pass nothing on.
    midiStreamCallback(nullptr, MOM_OPEN, reinterpret_cast<DWORD_PTR>(&queue), 0, 0);
    midiStreamCallback(nullptr, MOM_DONE, reinterpret_cast<DWORD_PTR>(&queue), 0, 0);
    std::thread systemThread([&] {
        midiStreamCallback(nullptr, MOM_DONE, reinterpret_cast<DWORD_PTR>(&queue),
                           reinterpret_cast<DWORD_PTR>(&system), 0);
    });
    // Once joined, only the hand-over to the queue's own thread is left to wait for.
    systemThread.join();
    ASSERT_TRUE(reports.waitFor(1));
    std::lock_guard guard(reports.mutex);
    // Also keeps the [0] accesses below within the vectors.
    ASSERT_EQ(reports.headers.size(), 1u);
    EXPECT_EQ(reports.headers[0], &seam);
    EXPECT_EQ(reports.messages[0], platform::kMomDone);
    EXPECT_EQ(reports.stream, handle);
    // These values were set on the system header only, so they arrived here through the
    // translation done for the report.
    EXPECT_EQ(seam.flags, platform::kMidiHeaderDone | platform::kMidiHeaderPrepared);
    EXPECT_EQ(seam.bytesRecorded, 600u);
    // Passed on from the stream's own thread, where the player may call the stream again.
    EXPECT_NE(reports.threads[0], std::this_thread::get_id());
}

TEST(MidiDoneQueue, DrainPassesOnEverythingQueuedBeforeItReturns) {
    Reports reports;
    MidiDoneQueue queue(nullptr, &Reports::callback, &reports);
    platform::MidiHeader seam;
    MIDIHDR system{};
    toSystemHeader(seam, system);
    // The same header is queued twice per round and must be reported twice, so the total is 2
    // after the first round and 100 after the last. The count is read straight after drain,
    // without waiting, which fails if drain returns early.
    for (int i = 1; i <= 50; ++i) {
        queue.push(&system);
        queue.push(&system);
        queue.drain();
        EXPECT_EQ(reports.count(), static_cast<std::size_t>(2 * i));
    }
}

TEST(MidiDoneQueue, AForgottenHeaderIsNeverReportedAfterwards) {
    Reports reports;
    MidiDoneQueue queue(nullptr, &Reports::callback, &reports);
    platform::MidiHeader freed;
    MIDIHDR system{};
    toSystemHeader(freed, system);
    // Many entries, so that some are likely still waiting when forget is called.
    for (int i = 0; i < 200; ++i) queue.push(&system);
    queue.forget(&system);
    // Part of the 200 may already have been reported, so no fixed number is expected, only that it
    // stops growing once forget has returned.
    const std::size_t before = reports.count();
    queue.drain();
    // Gives a late report time to show itself before the count is compared.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(reports.count(), before);
}

TEST(WinMidiStream, WithoutAMidiOutputTheStreamDoesNotOpenAndNothingElseActs) {
    if (midiOutGetNumDevs() > 0) GTEST_SKIP() << "this machine has a MIDI output";
    WinMidiStream system;
    Reports reports;
    // Starts as a non-null value, so the nullptr below proves that the failed open cleared it. The
    // calls that follow then get that null stream and must each refuse it.
    platform::MidiStreamHandle stream = reinterpret_cast<platform::MidiStreamHandle>(&reports);
    EXPECT_FALSE(system.open(&stream, platform::kMidiMapper, &Reports::callback, &reports));
    EXPECT_EQ(stream, nullptr);
    platform::MidiHeader header;
    EXPECT_FALSE(system.setTimeDivision(stream, 480));
    EXPECT_FALSE(system.prepareHeader(stream, &header, sizeof header));
    EXPECT_FALSE(system.out(stream, &header, sizeof header));
    EXPECT_FALSE(system.restart(stream));
    EXPECT_FALSE(system.stop(stream));
    EXPECT_FALSE(system.close(stream));
    EXPECT_EQ(reports.count(), 0u);
}

}  // namespace
}  // namespace zavelle::platform::win32
