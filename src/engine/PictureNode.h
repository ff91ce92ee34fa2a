#pragma once
// A still picture placed by its top-left corner (bucket kind 2).
#include "engine/SceneNode.h"

namespace zavelle::engine {

class FrameSet;
class Image;

class PictureNode : public SceneNode {
  public:
    explicit PictureNode(Image* image);
    explicit PictureNode(FrameSet* frameSet);  // shows frame 0

    void draw() override;

    Image* image = nullptr;
    FrameSet* frameSet = nullptr;
};

}  // namespace zavelle::engine
