#pragma once
// The picture a window shows now, kept by the backend that shows it: its indices (rows
// packed), its colour table and its place. A pass that would present the same again can
// paint nothing, since exposures repaint on their own.
#include <cstdint>
#include <vector>

#include "platform/WindowSystem.h"

namespace zavelle::platform::common {

class PresentCache {
  public:
    // True when the picture differs from the one kept (or none is kept), which it then
    // replaces; false when it is the same. A picture of no pixels is never kept.
    bool update(const std::uint8_t* pixels, int width, int height, int stride,
                const ColourTable& colours, const PicturePlacement& placement);
    // The next update is a change, whatever it shows.
    void forget() { kept_ = false; }

    bool empty() const { return !kept_; }
    const std::vector<std::uint8_t>& indices() const { return indices_; }  // width apart
    int width() const { return width_; }
    int height() const { return height_; }
    const ColourTable& colours() const { return colours_; }
    const PicturePlacement& placement() const { return placement_; }

  private:
    bool kept_ = false;
    std::vector<std::uint8_t> indices_;
    int width_ = 0, height_ = 0;
    ColourTable colours_{};
    PicturePlacement placement_{};
};

bool samePlace(const PicturePlacement& a, const PicturePlacement& b);

}  // namespace zavelle::platform::common
