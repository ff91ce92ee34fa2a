// Settings writes reach the event log with their key, name, type, value and outcome.
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/eventlog/EventLog.h"
#include "platform/eventlog/LoggedSettings.h"
#include "platform/headless/MemorySettings.h"

namespace zavelle::testing {
namespace {

using namespace platform;
using namespace platform::eventlog;

// The payloads are raw stored bytes and the expected lines show their log form. The dword is
// little-endian: 0x2A, 0x01, 0, 0 is 0x012A, logged as the number 298. The text holds 0xE4 for
// a-umlaut, which becomes C3 A4 in the log, and its closing NUL is left out. Binary data is logged
// as lower-case hex without separators.
TEST(LoggedSettings, EveryWriteIsLoggedAndPassedOn) {
    platform::headless::MemorySettings store;
    platform::eventlog::LoggedSettings logged(&store);
    platform::eventlog::eventLog().clearLines();
    auto key = logged.openKey("SOFTWARE\\ovuno\\Zavelle");
    ASSERT_NE(key, nullptr);
    const std::uint8_t dword[] = {0x2A, 0x01, 0, 0};
    const std::uint8_t text[] = {'p', 0xE4, 'r', 0};
    const std::uint8_t bytes[] = {0x00, 0xAB, 0xFF};
    EXPECT_TRUE(key->set("language", ValueType::Dword, dword, 4));
    EXPECT_TRUE(key->set("lastLogin", ValueType::String, text, 4));
    EXPECT_TRUE(key->set("blob", ValueType::Binary, bytes, 3));
    // The store refuses writes from here on, through the key that is already open. The refused
    // write must still give a log line, with ok false.
    store.setReadOnly(true);
    EXPECT_FALSE(key->set("time", ValueType::Dword, dword, 4));

    const auto& lines = platform::eventlog::eventLog().lines();
    ASSERT_EQ(lines.size(), 4u);
    const std::string prefix =
        "{\"event\":\"settings_write\",\"key\":\"SOFTWARE\\\\ovuno\\\\Zavelle\",";
    EXPECT_EQ(lines[0],
              prefix + "\"name\":\"language\",\"type\":\"dword\",\"value\":298,\"ok\":true}");
    EXPECT_EQ(
        lines[1],
        prefix +
            "\"name\":\"lastLogin\",\"type\":\"string\",\"value\":\"p\xc3\xa4r\",\"ok\":true}");
    EXPECT_EQ(lines[2],
              prefix + "\"name\":\"blob\",\"type\":\"binary\",\"value\":\"00abff\",\"ok\":true}");
    EXPECT_EQ(lines[3],
              prefix + "\"name\":\"time\",\"type\":\"dword\",\"value\":298,\"ok\":false}");

    // The first read asks the store itself, which shows that the write went through the wrapper;
    // the second goes through the logging key.
    StoredValue v;
    ASSERT_TRUE(store.peek("SOFTWARE\\ovuno\\Zavelle", "language", v));
    EXPECT_EQ(v.data[0], 0x2A);
    EXPECT_TRUE(key->query("lastLogin", v));
    EXPECT_EQ(v.type, ValueType::String);
}

// Both a wrapper with no store and one whose store is unavailable must answer with a null key.
TEST(LoggedSettings, WithoutAStoreNothingOpens) {
    platform::eventlog::LoggedSettings logged;
    EXPECT_EQ(logged.openKey("SOFTWARE\\ovuno\\Zavelle"), nullptr);
    platform::headless::MemorySettings store;
    store.setAvailable(false);
    logged.setInner(&store);
    EXPECT_EQ(logged.openKey("SOFTWARE\\ovuno\\Zavelle"), nullptr);
}

}  // namespace
}  // namespace zavelle::testing
