#pragma once
// One link of a NodeList.
namespace zavelle::engine {

class SceneNode;

struct NodeCell {
    NodeCell* prev = nullptr;
    NodeCell* next = nullptr;
    SceneNode* node = nullptr;
};

}  // namespace zavelle::engine
