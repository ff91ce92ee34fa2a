#!/usr/bin/env python3
"""The rule of the rooms, checked from the source text.

Every folder of src/ is a room; imports run downward only. Only a backend,
src/platform/<backend>/, includes operating-system or toolkit headers: elsewhere every
#include <...> names a header of the C++ standard library or of a portable library listed
in PORTABLE_LIBRARIES. The seam (src/platform/*.h and *.cpp) includes nothing but the
seam; engine/ stands alone above it; each room includes only the rooms MAY_INCLUDE names
for it; no backend includes game/, shell/ or sim/, and of the rooms only the simulator
harness includes a backend. A backend includes no other backend's folder: what several
backends use lives in a room that SHARED_BY_BACKENDS names (the event log, the embedded
resources, the Linux services, ...), and such a room includes no backend either. A room
PORTABLE_SHARED names is one of them that is portable and includes only the seam.

  check_rooms.py SRC_DIR     prints each violation with its file and line; exit status 1
                             when there is one, 0 when the tree keeps the rule.
"""
import os
import re
import sys

# What each room may include besides itself and the standard library, lowest room first.
# "platform" is the seam (src/platform/*.h); a backend is "platform/<name>".
MAY_INCLUDE = {
    "platform": set(),
    "engine": {"platform"},
    "text": {"platform"},
    "audio": {"platform", "engine", "text"},
    "ui": {"platform", "engine", "text"},
    "game": {"platform", "engine", "audio", "ui"},
    "online": {"platform", "engine", "text", "ui"},
    "replay": {"platform", "engine", "audio", "ui", "game"},
    "shell": {"platform", "engine", "text", "audio", "ui", "game", "online", "replay"},
    "sim": {"platform", "engine", "text", "audio", "ui", "game", "online", "replay", "shell",
            "backends"},
}
# A backend may include the seam, the rooms shared by backends and the portable rooms
# below the game.
BACKENDS_MAY_NOT_INCLUDE = {"game", "shell", "sim"}
# The folders under platform/ that are no backend of their own but parts that any backend
# may use. Every other folder under platform/ is a backend, which no other backend includes.
SHARED_BY_BACKENDS = {
    "platform/common",      # the present cache, the icon file's directory
    "platform/gamepad",     # gamepads as keys: the mapping every backend uses
    "platform/eventlog",    # the event log (--log FILE) and the logged settings store
    "platform/embedded",    # the resources built into the executable
    "platform/keyfile",     # the settings store of key files
    "platform/posix",       # settings files, libcurl, browser launch, system facts
    "platform/sdl",         # the SDL2 audio output
    "platform/fluidsynth",  # the FluidSynth MIDI synth
}
# Of those, the ones every backend on every platform can use: standard headers and the seam
# only.
PORTABLE_SHARED = {"platform/common", "platform/gamepad"}

STANDARD_HEADERS = set("""
algorithm any array atomic barrier bit bitset cassert ccomplex cctype cerrno cfenv cfloat
charconv chrono cinttypes ciso646 climits clocale cmath codecvt compare complex concepts
condition_variable coroutine csetjmp csignal cstdarg cstdbool cstddef cstdint cstdio cstdlib
cstring ctgmath ctime cuchar cwchar cwctype deque exception execution filesystem format
forward_list fstream functional future initializer_list iomanip ios iosfwd iostream istream
iterator latch limits list locale map memory memory_resource mutex new numbers numeric
optional ostream queue random ranges ratio regex scoped_allocator semaphore set
shared_mutex source_location span sstream stack stdexcept stop_token streambuf string
string_view syncstream system_error thread tuple type_traits typeindex typeinfo
unordered_map unordered_set utility valarray variant vector version
""".split())

# Portable libraries (no operating system, no toolkit) that the rooms may use as well, by
# the folder of their headers.
PORTABLE_LIBRARIES = ("nlohmann/",)

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def room_of(rel):
    """The room of a file under src/: 'engine', 'platform' (the seam) or 'platform/gtk'."""
    parts = rel.split("/")
    if len(parts) < 2:
        return None
    if parts[0] == "platform" and len(parts) > 2:
        return "platform/" + parts[1]
    return parts[0]


def target_of(header):
    """The room a quoted include names, or None when it names no room."""
    parts = header.split("/")
    if len(parts) < 2:
        return None
    if parts[0] == "platform" and len(parts) > 2:
        return "platform/" + parts[1]
    return parts[0]


def is_backend(room):
    return room is not None and room.startswith("platform/")


def check_include(room, kind, header):
    """The violation of one include, or None."""
    if room in PORTABLE_SHARED:
        if kind == "<":
            if header in STANDARD_HEADERS:
                return None
            return ("includes <%s>: %s/ is shared by the backends and takes only standard "
                    "headers" % (header, room))
        if target_of(header) in ("platform", room):
            return None
        return 'includes "%s": %s/ is shared by the backends and includes only the seam' % (
            header, room)
    if kind == "<":
        if is_backend(room) or header in STANDARD_HEADERS or header.startswith(PORTABLE_LIBRARIES):
            return None
        return ("includes <%s>, which is not a standard header: only src/platform/<backend>/ "
                "may include operating-system or toolkit headers" % header)
    target = target_of(header)
    if target is None:
        return 'includes "%s" without its room: name it as "room/File.h"' % header
    if target not in MAY_INCLUDE and not is_backend(target):
        return 'includes "%s" of "%s", which is no room' % (header, target)
    if is_backend(room):
        if target in BACKENDS_MAY_NOT_INCLUDE:
            return 'a backend includes "%s": no backend reaches %s/' % (header, target)
        if is_backend(target) and target != room and target not in SHARED_BY_BACKENDS:
            return ('%s/ includes "%s" of the backend %s/: backends share code only through '
                    "the rooms SHARED_BY_BACKENDS names (tools/check_rooms.py)"
                    % (room, header, target))
        return None
    if target == room:
        return None
    allowed = MAY_INCLUDE[room]
    if is_backend(target):
        if "backends" in allowed:
            return None
        return 'includes the backend header "%s": only the backends and their compositions do' % header
    if target in allowed:
        return None
    if room == "platform":
        return 'the seam includes "%s": it knows nothing of the rooms above it' % header
    return 'includes "%s": %s/ may include only %s' % (
        header, room, ", ".join(sorted(allowed)) or "itself")


def check_tree(src):
    """Every violation under `src`, as (file, line, message)."""
    found = []
    for dirpath, dirnames, filenames in os.walk(src):
        dirnames.sort()
        for name in sorted(filenames):
            if not name.endswith((".h", ".cpp")):
                continue
            path = os.path.join(dirpath, name)
            rel = os.path.relpath(path, src).replace(os.sep, "/")
            room = room_of(rel)
            if room is None:
                found.append((rel, 0, "lies outside every room: put it into a folder of src/"))
                continue
            if room not in MAY_INCLUDE and not is_backend(room):
                found.append((rel, 0, 'lies in "%s", which is no room: give it a line in '
                                      "MAY_INCLUDE (tools/check_rooms.py) and docs/architecture.md"
                                      % room))
                continue
            with open(path, encoding="utf-8", errors="replace") as f:
                for number, line in enumerate(f, 1):
                    m = INCLUDE.match(line)
                    if not m:
                        continue
                    problem = check_include(room, m.group(1), m.group(2))
                    if problem:
                        found.append((rel, number, problem))
    return found


def main(argv):
    if len(argv) != 2:
        print("usage: check_rooms.py SRC_DIR", file=sys.stderr)
        return 2
    found = check_tree(argv[1])
    for rel, number, problem in found:
        print("src/%s:%d: %s" % (rel, number, problem))
    if found:
        print("%d include(s) break the rule of the rooms (docs/architecture.md)" % len(found))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
