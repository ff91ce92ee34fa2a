/*
 * Keeps a grid of character codes and draws it as glyph pictures. setFont supplies the glyphs and
 * the cell size, setText fills the grid, and draw looks each non-space code up in charMap to get a
 * frame number and blits that frame to the target. Glyphs cut from a strip belong to this object
 * and are deleted with it or at the next setFont, while a set of ready-made frames stays the
 * caller's.
 */
#include "engine/BitmapFont.h"

#include <algorithm>
#include <cstring>

#include "engine/FrameSet.h"
#include "engine/Image.h"

namespace zavelle::engine {

const std::array<std::uint8_t, 94>& BitmapFont::glyphOrder() {
    static const std::array<std::uint8_t, 94> order = [] {
        // Latin-1 codes: \xE5 \xE4 \xF6 are a-ring, a-umlaut, o-umlaut; \xC5 \xC4 \xD6 the
        // capitals.
        const char* text =
            "0123456789:#.+-*/=, abcdefghijklmnopqrstuvwxyz\xE5\xE4\xF6!?\"'()&@~_\\<>;[]"
            "ABCDEFGHIJKLMNOPQRSTUVWXYZ\xC5\xC4\xD6";
        std::array<std::uint8_t, 94> a{};
        // A character's place in the text is its glyph number: '0' is 0, 'a' is 20, 'A' is 65.
        for (std::size_t i = 0; i < a.size(); ++i) a[i] = static_cast<std::uint8_t>(text[i]);
        return a;
    }();
    return order;
}

BitmapFont::BitmapFont() {
    bucketKind = 4;
    layer = 0;
    setGridSize(80, 25);
    // Filled before the known characters are entered, so that a code outside glyphOrder draws as
    // the number sign.
    charMap.fill(kMissingGlyph);
    const auto& order = glyphOrder();
    for (std::size_t i = 0; i < order.size(); ++i) charMap[order[i]] = static_cast<std::uint8_t>(i);
}

BitmapFont::~BitmapFont() { dropGlyphs(); }

void BitmapFont::dropGlyphs() {
    if (ownsGlyphs) delete glyphs;
    glyphs = nullptr;
    ownsGlyphs = false;
}

void BitmapFont::setFont(FrameSet* font) {
    dropGlyphs();
    cellWidth = cellHeight = 0;
    if (!font) return;
    if (font->frameCount() == 1) {
        Image* strip = font->frameAt(0);
        auto* cut = new FrameSet;
        // The strip's width sets the number of glyphs: 752 pixels give 94, and a remainder
        // narrower than 8 is dropped.
        for (std::int32_t i = 0; i < strip->width / kGlyphWidth; ++i) {
            Image* glyph = cut->addBlankFrame(kGlyphWidth, kGlyphHeight);
            glyph->fill(kTransparentIndex);
            // The strip is shifted left by the glyph's offset: for glyph 3 by 24, which puts strip
            // column 24 at the glyph's column 0.
            glyph->blit(*strip, -kGlyphWidth * i, 0);
            glyph->scanTransparency();
        }
        glyphs = cut;
        ownsGlyphs = true;
    } else {
        glyphs = font;
    }
    // The first glyph's size becomes the spacing of the whole grid.
    if (Image* first = glyphs->frameAt(0)) {
        cellWidth = first->width;
        cellHeight = first->height;
    }
}

void BitmapFont::setGridSize(std::int32_t c, std::int32_t r) {
    columns = std::max(c, 0);
    rows = std::max(r, 0);
    // Resizing erases the text; a negative size has become 0 and leaves an empty grid.
    grid.assign(static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows), ' ');
}

void BitmapFont::clearText() {
    std::fill(grid.begin(), grid.end(), static_cast<std::uint8_t>(' '));
}

void BitmapFont::setText(std::int32_t column, std::int32_t row, std::string_view text) {
    if (row < 0 || row >= rows) return;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Summed in 64 bits so that a large column cannot overflow. Text may start left of the
        // grid: "abcd" at column -2 puts 'c' in column 0.
        const std::int64_t c = static_cast<std::int64_t>(column) + static_cast<std::int64_t>(i);
        if (c < 0) continue;
        if (c >= columns) break;
        grid[static_cast<std::size_t>(row) * static_cast<std::size_t>(columns) +
             static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(text[i]);
    }
}

std::uint8_t BitmapFont::cell(std::int32_t column, std::int32_t row) const {
    if (column < 0 || column >= columns || row < 0 || row >= rows) return ' ';
    return grid[static_cast<std::size_t>(row) * static_cast<std::size_t>(columns) +
                static_cast<std::size_t>(column)];
}

// Changes the pixels in place, so with glyphs that are not owned the caller's set is recoloured as
// well.
void BitmapFont::recolour(std::uint8_t index) {
    if (!glyphs) return;
    for (auto& frame : glyphs->frames)
        for (std::int32_t y = 0; y < frame->height; ++y) {
            std::uint8_t* p = frame->row(y);
            for (std::int32_t x = 0; x < frame->width; ++x)
                if (p[x] != kTransparentIndex) p[x] = index;
        }
}

namespace {

// True when the n cells from p are all spaces; compared in blocks, as most grids are blank.
bool allSpaces(const std::uint8_t* p, std::size_t n) {
    static const std::array<std::uint8_t, 256> spaces = [] {
        std::array<std::uint8_t, 256> a{};
        a.fill(' ');
        return a;
    }();
    for (; n > 0;) {
        // The last block may be short: 80 x 25 = 2000 cells take seven blocks of 256 and one of
        // 208.
        const std::size_t k = std::min(n, spaces.size());
        if (std::memcmp(p, spaces.data(), k) != 0) return false;
        p += k;
        n -= k;
    }
    return true;
}

}  // namespace

void BitmapFont::draw() {
    if (!glyphs || glyphs->frameCount() == 0 || !visible || !target) return;
    const std::size_t width = static_cast<std::size_t>(columns);
    const std::size_t cells = width * static_cast<std::size_t>(rows);
    // The grid and its dimensions are public fields, so their agreement is checked before any cell
    // is read.
    if (grid.size() < cells || allSpaces(grid.data(), cells)) return;
    for (std::int32_t r = 0; r < rows; ++r) {
        const std::uint8_t* line = grid.data() + static_cast<std::size_t>(r) * width;
        if (allSpaces(line, width)) continue;
        for (std::int32_t c = 0; c < columns; ++c) {
            const std::uint8_t ch = line[c];
            // Spaces are skipped although the strip has a glyph for them (number 19), which leaves
            // the target untouched there.
            if (ch == ' ') continue;
            if (Image* glyph = glyphs->frameAt(charMap[ch]))
                target->blit(*glyph, pixelX + c * cellWidth, pixelY + r * cellHeight);
        }
    }
}

}  // namespace zavelle::engine
