// The in-memory settings store of tests and simulator runs.
#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>

#include "platform/headless/MemorySettings.h"

namespace zavelle::testing {
namespace {

using platform::StoredValue;
using platform::ValueType;

// Opens one path twice in the same store and reads through the second key what the first wrote,
// then checks that malformed paths open nothing.
TEST(MemorySettingsTest, KeysOfOneStoreShareValuesAndPathsAreChecked) {
    platform::headless::MemorySettings backend;
    auto a = backend.openKey("SOFTWARE\\ovuno\\ComputerID");
    auto b = backend.openKey("SOFTWARE\\ovuno\\ComputerID");
    ASSERT_TRUE(a && b);
    const std::uint8_t v[4] = {7, 0, 0, 0};
    ASSERT_TRUE(a->set("ID", ValueType::Binary, v, 4));
    StoredValue got;
    ASSERT_TRUE(b->query("ID", got));
    EXPECT_EQ(got.data[0], 7);
    // Refused are an empty path, an empty part at the start, end or middle, "." and ".." as parts,
    // and a forward slash.
    for (std::string_view bad : {"", "\\a", "a\\", "a\\\\b", "a\\..\\b", "a/b", "."}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(backend.openKey(bad), nullptr);
    }
}

}  // namespace
}  // namespace zavelle::testing
