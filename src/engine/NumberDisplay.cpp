/*
 * Draws a counter's value into the target, either as zero-padded digit frames or as a row of one
 * repeated icon. The constructor picks the mode, draw turns get() into a text or an icon count,
 * and startX places the row by its total width. A missing target or picture set draws nothing.
 */
#include "engine/NumberDisplay.h"

#include <algorithm>
#include <string>

#include "engine/FrameSet.h"
#include "engine/Image.h"

namespace zavelle::engine {

NumberDisplay::NumberDisplay() { bucketKind = 3; }

NumberDisplay::NumberDisplay(FrameSet* digitSet) : digits(digitSet) { bucketKind = 3; }

NumberDisplay::NumberDisplay(Image* iconImage, std::int32_t most)
    : maxIcons(most), spacing(3), iconMode(true), icon(iconImage) {
    bucketKind = 3;
}

std::int32_t NumberDisplay::startX(std::int64_t total) const {
    switch (align) {
        case Centre:
            return static_cast<std::int32_t>(pixelX - total / 2);
        case Right:
            return static_cast<std::int32_t>(pixelX - total);
        default:
            return pixelX;
    }
}

void NumberDisplay::draw() {
    if (!target) return;
    if (iconMode) {
        if (!icon) return;
        // The inner max keeps the bounds in the order std::clamp requires, so a negative maxIcons
        // gives no icons.
        const std::int32_t n = std::clamp(get(), 0, std::max(maxIcons, 0));
        const std::int64_t advance = static_cast<std::int64_t>(icon->width) + spacing;
        // The width includes the spacing after the last icon: three icons 10 wide with spacing 3
        // make 39, so centring starts at pixelX - 19.
        const std::int64_t x = startX(n * advance);
        for (std::int32_t i = 0; i < n; ++i)
            target->blit(*icon, static_cast<std::int32_t>(x + i * advance), pixelY);
        return;
    }
    if (!digits || !digits->currentFrame) return;
    const std::int32_t value = get();
    std::string text = value < 0 ? "0" : std::to_string(value);
    const std::size_t wanted = static_cast<std::size_t>(std::clamp(minDigits, 0, kMaxDigits));
    if (text.size() < wanted) text.insert(0, wanted - text.size(), '0');
    // The advance follows the frame selected last in the digit set, as the pictures differ.
    const std::int64_t advance = static_cast<std::int64_t>(spacing) + digits->currentFrame->width;
    std::int64_t x = startX(static_cast<std::int64_t>(text.size()) * advance);
    for (char c : text) {
        // A digit without a frame leaves a gap, because x still advances.
        if (Image* frame = digits->frameAt(c - '0'))
            target->blit(*frame, static_cast<std::int32_t>(x), pixelY);
        x += advance;
    }
}

}  // namespace zavelle::engine
