/*
 * Lends its output and synthesiser to a Services, which must outlive it: the destructor there
 * clears only the pointers that still name them.
 */
#include "platform/headless/HeadlessAudio.h"

namespace zavelle::platform::headless {

HeadlessAudio::~HeadlessAudio() {
    if (installed_) {
        if (installed_->audioOutput == &output) installed_->audioOutput = nullptr;
        if (installed_->synth == synth_) installed_->synth = nullptr;
    }
}

void HeadlessAudio::install(Services& target) {
    target.audioOutput = &output;
    target.synth = synth_;
    target.midiStream = nullptr;
    installed_ = &target;
}

}  // namespace zavelle::platform::headless
