#pragma once
// FluidSynth's worker threads. It loads a soundfont's samples in an OpenMP team, which
// starts a worker for every core (and keeps them spinning for a while afterwards): a fifth
// of a second of processor time at start-up for what one thread does about as fast.
namespace zavelle::platform::fluidsynth {

// Threads of the OpenMP team the calling thread gets for FluidSynth's parallel work.
inline constexpr int kSynthThreads = 1;

// Caps the calling thread's OpenMP team at kSynthThreads (nothing when FluidSynth was built
// without OpenMP). Call it on the thread that loads the soundfont, before it does.
void limitSynthThreads();

}  // namespace zavelle::platform::fluidsynth
