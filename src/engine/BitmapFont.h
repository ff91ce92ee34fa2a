#pragma once
// A text grid drawn with glyph pictures cut from a font strip (bucket kind 4, layer 0).
#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/SceneNode.h"

namespace zavelle::engine {

class FrameSet;

class BitmapFont : public SceneNode {
  public:
    static constexpr int kGlyphWidth = 8;
    static constexpr int kGlyphHeight = 14;
    static constexpr std::uint8_t kMissingGlyph = 11;  // the number sign
    // Character of each glyph of the strip, in ISO 8859-1.
    static const std::array<std::uint8_t, 94>& glyphOrder();

    BitmapFont();  // 80 x 25 spaces, visible, no glyphs
    ~BitmapFont() override;

    // A one-frame set is a strip and is cut into owned 8 x 14 glyphs; any other set is used
    // as the glyphs as it is (not owned).
    void setFont(FrameSet* font);
    void setGridSize(std::int32_t columns, std::int32_t rows);
    void clearText();
    // Writes ISO 8859-1 text into the grid from (column, row), clipped to the grid.
    void setText(std::int32_t column, std::int32_t row, std::string_view text);
    std::uint8_t cell(std::int32_t column, std::int32_t row) const;
    void recolour(std::uint8_t index);
    void draw() override;

    std::vector<std::uint8_t> grid;
    std::int32_t columns = 80;
    std::int32_t rows = 25;
    bool visible = true;
    FrameSet* glyphs = nullptr;
    bool ownsGlyphs = false;
    std::int32_t cellWidth = 0;
    std::int32_t cellHeight = 0;
    std::array<std::uint8_t, 256> charMap{};

  private:
    void dropGlyphs();
};

}  // namespace zavelle::engine
