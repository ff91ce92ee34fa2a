/*
 * Carries MIDI buffer headers across to winmm and back. toSystemHeader leaves the seam header's
 * address in dwUser, so seamHeaderOf can find the header that fromSystemHeader is to update.
 */
#include "platform/win32/MidiHeaderTranslation.h"

namespace zavelle::platform::win32 {

DWORD toSystemFlags(std::uint32_t flags) {
    DWORD out = 0;
    if (flags & audio::kMidiHeaderDone) out |= MHDR_DONE;
    if (flags & audio::kMidiHeaderPrepared) out |= MHDR_PREPARED;
    if (flags & audio::kMidiHeaderInQueue) out |= MHDR_INQUEUE;
    return out;
}

// Bits without a counterpart here are dropped.
std::uint32_t fromSystemFlags(DWORD flags) {
    std::uint32_t out = 0;
    if (flags & MHDR_DONE) out |= audio::kMidiHeaderDone;
    if (flags & MHDR_PREPARED) out |= audio::kMidiHeaderPrepared;
    if (flags & MHDR_INQUEUE) out |= audio::kMidiHeaderInQueue;
    return out;
}

void toSystemHeader(const audio::MidiHeader& seam, MIDIHDR& system) {
    system.lpData = reinterpret_cast<LPSTR>(seam.data);
    system.dwBufferLength = seam.bufferLength;
    system.dwBytesRecorded = seam.bytesRecorded;
    system.dwOffset = seam.offset;
    // Only the address is kept, so the seam header must stay alive and in place while the MIDIHDR
    // may still be traced back to it.
    system.dwUser = reinterpret_cast<DWORD_PTR>(&seam);
}

void fromSystemHeader(const MIDIHDR& system, audio::MidiHeader& seam) {
    seam.flags = fromSystemFlags(system.dwFlags);
    seam.bytesRecorded = system.dwBytesRecorded;
    seam.offset = system.dwOffset;
}

audio::MidiHeader* seamHeaderOf(const MIDIHDR& system) {
    return reinterpret_cast<audio::MidiHeader*>(system.dwUser);
}

}  // namespace zavelle::platform::win32
