#pragma once
// The seam's MIDI buffer header and the system's MIDIHDR hold the same facts in different
// layouts (MIDIHDR is byte-packed, with fields of other sizes and a reserved block of its
// own), so one is never cast to the other: each crossing copies field by field.
// windows.h first: the others use its types.
// clang-format off
#include <windows.h>
#include <mmsystem.h>
// clang-format on

#include <cstdint>

#include "platform/MidiStreamSystem.h"

namespace zavelle::platform::win32 {

// Flags of the seam's header as the system's (MHDR_*) and back.
DWORD toSystemFlags(std::uint32_t flags);
std::uint32_t fromSystemFlags(DWORD flags);

// What the system reads from a header it is handed: the data, both lengths, the offset.
// `dwUser` is the way back to the seam's header and `dwFlags` the system's own.
void toSystemHeader(const platform::MidiHeader& seam, MIDIHDR& system);
// What the system writes into a header: its flags, the bytes recorded, the offset.
void fromSystemHeader(const MIDIHDR& system, platform::MidiHeader& seam);

// The seam's header that a system header stands for (kept in its dwUser).
platform::MidiHeader* seamHeaderOf(const MIDIHDR& system);

}  // namespace zavelle::platform::win32
