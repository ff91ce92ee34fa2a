#pragma once
// Shows a counter's value with digit pictures, or as a row of repeated icons (bucket kind 3).
#include <cstdint>

#include "engine/CounterNode.h"

namespace zavelle::engine {

class FrameSet;
class Image;

class NumberDisplay : public CounterNode {
  public:
    enum Align : std::int32_t { Centre = 0, Left = 1, Right = 2 };
    static constexpr std::int32_t kMaxDigits = 10;

    NumberDisplay();                                    // a counter only; draws nothing
    explicit NumberDisplay(FrameSet* digits);           // digits mode, spacing 0
    NumberDisplay(Image* icon, std::int32_t maxIcons);  // icons mode, spacing 3

    void draw() override;

    std::int32_t minDigits = 0;  // at most kMaxDigits
    std::int32_t maxIcons = 0;
    std::int32_t spacing = 0;
    std::int32_t align = Left;
    bool iconMode = false;
    FrameSet* digits = nullptr;
    Image* icon = nullptr;

  private:
    std::int32_t startX(std::int64_t totalWidth) const;
};

}  // namespace zavelle::engine
