/*
 * Gives a test a known clock, resource store and drawing surface, so that results do not depend on
 * real time or files. A test class derives from EngineTest, whose SetUp() installs these members
 * before the test body runs. The builders return pictures already scanned for transparency, ready
 * to be drawn or handed to a frame set.
 */
#pragma once
// Shared pieces of the engine tests: headless clock and in-memory resources installed as
// the platform services, and small picture builders.
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "engine/FrameSet.h"
#include "engine/Image.h"
#include "engine/Surface.h"
#include "platform/Resources.h"
#include "platform/Services.h"
#include "platform/headless/VirtualClock.h"

namespace zavelle::testing {

class MemoryResources : public platform::Resources {
  public:
    bool find(platform::ResourceType type, int id, platform::ResourceBlob& out) override {
        auto it = blobs.find({type, id});
        if (it == blobs.end()) return false;
        // The blob points into the stored vector instead of copying it, so the entry must stay
        // unchanged while the blob is in use. On a miss, out is left as it was.
        out = {it->second.data(), it->second.size()};
        return true;
    }
    std::map<std::pair<platform::ResourceType, int>, std::vector<std::uint8_t>> blobs;
};

class EngineTest : public ::testing::Test {
  protected:
    // A derived class that overrides this must call it before using the clock or surface, as
    // LevelClockTest does.
    void SetUp() override {
        services_->clock = &clock;
        services_->resources = &resources;
        engine::setEngineSurface(&surface);
    }
    // The surface is a member and dies with the fixture, so the engine must let go of it first.
    void TearDown() override { engine::setEngineSurface(nullptr); }

    platform::ServicesScope services_;
    platform::headless::VirtualClock clock{1000};
    MemoryResources resources;
    engine::Image surface{40, 30};
};

// A w x h picture from row-major pixels, with transparency scanned.
inline std::unique_ptr<engine::Image> makeImage(std::int32_t w, std::int32_t h,
                                                std::initializer_list<int> pixels) {
    // The list must hold w * h values, since the iterator moves on once per pixel.
    auto image = std::make_unique<engine::Image>(w, h);
    auto it = pixels.begin();
    for (std::int32_t y = 0; y < h; ++y)
        for (std::int32_t x = 0; x < w; ++x) image->row(y)[x] = static_cast<std::uint8_t>(*it++);
    image->scanTransparency();
    return image;
}

// A w x h picture of one value.
inline std::unique_ptr<engine::Image> solidImage(std::int32_t w, std::int32_t h,
                                                 std::uint8_t value) {
    auto image = std::make_unique<engine::Image>(w, h);
    image->fill(value);
    image->scanTransparency();
    return image;
}

inline std::vector<std::uint8_t> bytes(std::initializer_list<int> values) {
    std::vector<std::uint8_t> out;
    for (int v : values) out.push_back(static_cast<std::uint8_t>(v));
    return out;
}

}  // namespace zavelle::testing
