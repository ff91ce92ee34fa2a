#pragma once
// The resources built into the executable: a generated table (see tools/embed).
#include <cstddef>
#include <span>

#include "platform/Resources.h"

namespace zavelle::platform::embedded {

struct EmbeddedResource {
    ResourceType type;
    int id;
    const unsigned char* data;
    std::size_t size;
};

// Every embedded resource, in id order within each type.
std::span<const EmbeddedResource> embeddedResources();

}  // namespace zavelle::platform::embedded
