/*
 * Lets a scene node carry a tamper-checked number by forwarding each call to its GuardedCounter
 * member, so even a plain read checks the stored words for damage.
 */
#pragma once
// A SceneNode carrying one GuardedCounter (value 0 at construction).
#include <cstdint>

#include "engine/GuardedCounter.h"
#include "engine/SceneNode.h"

namespace zavelle::engine {

class CounterNode : public SceneNode {
  public:
    CounterNode() = default;

    void set(std::int32_t value) { counter.set(value); }
    std::int32_t get() const { return counter.get(); }
    void add(std::int32_t delta) { counter.add(delta); }
    void moveStorage(std::int32_t* words) { counter.moveStorage(words); }

    GuardedCounter counter;
};

}  // namespace zavelle::engine
