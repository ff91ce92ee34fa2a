#pragma once
// The drawing surface every node targets by default: the back buffer, owned by the shell.
namespace zavelle::engine {

class Image;

// The surface nodes built from now on draw into (null until the shell sets one).
Image* engineSurface();
void setEngineSurface(Image* surface);

}  // namespace zavelle::engine
