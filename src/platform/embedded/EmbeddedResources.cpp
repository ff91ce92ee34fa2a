/*
 * Looks a resource up by type and id in the built-in table; the first match wins, a miss returns
 * false and leaves out untouched.
 */
#include "platform/embedded/EmbeddedResources.h"

#include "platform/embedded/ResourceTable.h"

namespace zavelle::platform::embedded {

bool EmbeddedResources::find(ResourceType type, int id, ResourceBlob& out) {
    for (const EmbeddedResource& r : embeddedResources()) {
        if (r.type == type && r.id == id) {
            out.data = r.data;
            out.size = r.size;
            return true;
        }
    }
    return false;
}

}  // namespace zavelle::platform::embedded
