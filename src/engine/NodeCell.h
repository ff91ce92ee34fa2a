#pragma once
// One link of a NodeList.
namespace zavelle {

class SceneNode;

struct NodeCell {
    NodeCell* prev = nullptr;
    NodeCell* next = nullptr;
    SceneNode* node = nullptr;
};

}  // namespace zavelle
