/*
 * Carries a MIDI buffer header across the seam in both directions. On the way out the system
 * header keeps the seam header's address, and on the way back that address finds the header to
 * update.
 */
#include "platform/win32/MidiHeaderTranslation.h"

namespace zavelle::platform::win32 {

DWORD toSystemFlags(std::uint32_t flags) {
    DWORD out = 0;
    if (flags & platform::kMidiHeaderDone) out |= MHDR_DONE;
    if (flags & platform::kMidiHeaderPrepared) out |= MHDR_PREPARED;
    if (flags & platform::kMidiHeaderInQueue) out |= MHDR_INQUEUE;
    return out;
}

std::uint32_t fromSystemFlags(DWORD flags) {
    std::uint32_t out = 0;
    if (flags & MHDR_DONE) out |= platform::kMidiHeaderDone;
    if (flags & MHDR_PREPARED) out |= platform::kMidiHeaderPrepared;
    if (flags & MHDR_INQUEUE) out |= platform::kMidiHeaderInQueue;
    return out;
}

// dwFlags stays untouched, so a header that is already prepared keeps its mark.
void toSystemHeader(const platform::MidiHeader& seam, MIDIHDR& system) {
    system.lpData = reinterpret_cast<LPSTR>(seam.data);
    system.dwBufferLength = seam.bufferLength;
    system.dwBytesRecorded = seam.bytesRecorded;
    system.dwOffset = seam.offset;
    // An address, not a copy: seam must stay in place while seamHeaderOf may still be used.
    system.dwUser = reinterpret_cast<DWORD_PTR>(&seam);
}

void fromSystemHeader(const MIDIHDR& system, platform::MidiHeader& seam) {
    seam.flags = fromSystemFlags(system.dwFlags);
    seam.bytesRecorded = system.dwBytesRecorded;
    seam.offset = system.dwOffset;
}

platform::MidiHeader* seamHeaderOf(const MIDIHDR& system) {
    return reinterpret_cast<platform::MidiHeader*>(system.dwUser);
}

}  // namespace zavelle::platform::win32
