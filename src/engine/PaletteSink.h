#pragma once
// Where the Stage hands the shown Screen's palette before drawing (the main window).
namespace zavelle::engine {

class Palette;

class PaletteSink {
  public:
    virtual ~PaletteSink() = default;
    virtual void setPalette(Palette* palette) = 0;
};

}  // namespace zavelle::engine
