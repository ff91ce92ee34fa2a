#include "platform/fluidsynth/SynthThreads.h"

#include <dlfcn.h>

namespace zavelle::platform::fluidsynth {

void limitSynthThreads() {
    // Taken from the OpenMP runtime FluidSynth brought in, if it did.
    using SetThreads = void (*)(int);
    if (auto set = reinterpret_cast<SetThreads>(dlsym(RTLD_DEFAULT, "omp_set_num_threads")))
        set(kSynthThreads);
}

}  // namespace zavelle::platform::fluidsynth
