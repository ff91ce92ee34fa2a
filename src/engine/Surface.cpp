/*
 * Keeps one program-wide pointer; replacing it neither frees the old surface nor updates pointers
 * already fetched.
 */
#include "engine/Surface.h"

namespace zavelle::engine {

namespace {
Image* currentSurface = nullptr;
}

Image* engineSurface() { return currentSurface; }

void setEngineSurface(Image* surface) { currentSurface = surface; }

}  // namespace zavelle::engine
