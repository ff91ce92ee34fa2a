#include "engine/Surface.h"

namespace zavelle {

namespace {
Image* currentSurface = nullptr;
}

Image* engineSurface() { return currentSurface; }

void setEngineSurface(Image* surface) { currentSurface = surface; }

}  // namespace zavelle
