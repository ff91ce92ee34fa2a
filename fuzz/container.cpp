// Fuzz target: bytes as an RCDATA container resource -> FrameSet, then every decoded frame
// blitted (both paths, clipped and not) and tested for overlap, pixel-precisely.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "engine/FrameSet.h"
#include "engine/HotspotImageNode.h"
#include "engine/Image.h"
#include "engine/Overlap.h"
#include "platform/Resources.h"
#include "platform/Services.h"

namespace {

using namespace zavelle;

// Offers the fuzzer's bytes as RCDATA resource 1, the id the target loads, and reports every other
// request as not found.
class OneResource : public platform::Resources {
  public:
    bool find(platform::ResourceType type, int id, platform::ResourceBlob& out) override {
        if (type != platform::ResourceType::RCDATA || id != 1) return false;
        out = blob;
        return true;
    }
    platform::ResourceBlob blob;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Static because the global services keep a pointer to it after this call returns; only its
    // blob changes from run to run.
    static OneResource resources;
    platform::services().resources = &resources;
    resources.blob = {data, size};

    engine::FrameSet set;
    // Bytes the loader refuses are an ordinary outcome and end the run.
    if (!set.loadFrameSet(1)) return 0;
    engine::Image target(64, 48);
    target.fill(7);
    for (const auto& frame : set.frames) {
        const engine::Image& f = *frame;
        if (f.pixelCount != f.width * f.height) std::abort();
        // For a 20 by 10 frame, {44, 38} sits flush in the bottom right corner, {-19, -9} and {63,
        // 47} leave one pixel visible, and {64, 0} and {-20, 0} lie wholly outside.
        const std::int32_t offsets[][2] = {{0, 0},       {-3, 0},
                                           {0, -2},      {64 - f.width, 48 - f.height},
                                           {10, 40},     {-f.width + 1, -f.height + 1},
                                           {63, 47},     {64, 0},
                                           {-f.width, 0}};
        for (const auto& o : offsets) {
            target.blit(f, o[0], o[1]);
            target.copyOpaque(f, o[0], o[1]);
        }
    }
    // Pairwise overlap with coverage masks over the first few frames.
    for (int i = 0; i + 1 < set.frameCount() && i < 4; ++i) {
        // Compares neighbouring frames, at most four pairs; set still owns the images.
        engine::HotspotImageNode a(set.frames[static_cast<std::size_t>(i)].get());
        engine::HotspotImageNode b(set.frames[static_cast<std::size_t>(i) + 1].get());
        a.pixelPrecise = b.pixelPrecise = true;
        b.setXY(101, 99);
        // The answer is ignored: only a crash or a sanitizer report counts here.
        engine::drawnAreasOverlap(a, b);
    }
    return 0;
}
