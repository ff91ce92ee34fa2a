#pragma once
// Seam: the program's resources by type and integer id.
#include <cstddef>
#include <cstdint>

namespace zavelle::platform {

enum class ResourceType : int { BITMAP = 2, ICON = 3, RCDATA = 10, WAVE = 100 };

struct ResourceBlob {
    const std::uint8_t* data = nullptr;  // read-only, valid for the whole run
    std::size_t size = 0;
};

class Resources {
public:
    virtual ~Resources() = default;
    // The bytes of resource `id` of `type`; false when the program has no such resource.
    virtual bool find(ResourceType type, int id, ResourceBlob& out) = 0;
};

}  // namespace zavelle::platform
