#pragma once
// Resources served from the table built into the executable.
#include "platform/Resources.h"

namespace zavelle::platform::embedded {

class EmbeddedResources : public Resources {
public:
    bool find(ResourceType type, int id, ResourceBlob& out) override;
};

}  // namespace zavelle::platform::embedded
