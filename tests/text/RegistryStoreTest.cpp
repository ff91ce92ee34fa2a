// RegistryStore over the in-memory backend: the registry's reading rules.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

#include "platform/Services.h"
#include "platform/headless/MemorySettings.h"
#include "text/RegistryStore.h"

namespace zavelle::testing {
namespace {

using platform::StoredValue;
using platform::ValueType;
using platform::headless::MemorySettings;

// Exercises a registry-like settings store on top of an in-memory backend. The fixture opens the
// store on the program's key before each of its tests; values then go in through the store's own
// writers or, for shapes those writers don't produce, as raw bytes through putRaw. Reads come back
// through the store, while peek looks at the stored type and bytes beneath it. Tests of closed
// stores and of path building do without the fixture.
class RegistryStoreTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(store.open(backend, text::kProgramKeyPath)); }

    // Put raw bytes into the program's key, as another program or an older version might.
    void putRaw(std::string_view name, ValueType type, std::string bytes) {
        // This handle is separate from the one the store holds, yet both reach the same key, so
        // the store sees the bytes at its next read. The std::string carries the length; data with
        // an inner NUL must be passed with an explicit count, as a plain literal would be cut
        // there.
        auto key = backend.openKey(text::kProgramKeyPath);
        ASSERT_TRUE(key);
        ASSERT_TRUE(key->set(name, type, reinterpret_cast<const std::uint8_t*>(bytes.data()),
                             bytes.size()));
    }

    // Declared before the store so that it is destroyed after it; the store is opened on this
    // object.
    platform::headless::MemorySettings backend;
    text::RegistryStore store;
};

TEST(RegistryStorePath, BuildsTheProgramKeyWithUnderscoresForSpaces) {
    EXPECT_EQ(text::programKeyPath("Zavelle"), "SOFTWARE\\ovuno\\Zavelle");
    EXPECT_EQ(text::programKeyPath("Zavelle"), text::kProgramKeyPath);
    // Each space becomes one underscore, and the digit passes through unchanged.
    EXPECT_EQ(text::programKeyPath("Bar Game 2"), "SOFTWARE\\ovuno\\Bar_Game_2");
}

TEST(RegistryStoreClosed, ReadsNothingAndWritesFail) {
    // A store that was never opened answers reads with the missing-value result, 0 or null, so
    // callers need no check before reading. Writes report false.
    text::RegistryStore never;
    EXPECT_EQ(never.readDword("language"), 0);
    EXPECT_EQ(never.readString("lastLogin"), nullptr);
    EXPECT_FALSE(never.writeDword("time", 5));
    EXPECT_FALSE(never.writeString("lastLogin", "a@b.se"));
    EXPECT_FALSE(never.findDword("time").has_value());

    platform::headless::MemorySettings unavailable;
    // An unavailable backend makes open fail, and the store then behaves just like one that was
    // never opened.
    unavailable.setAvailable(false);
    text::RegistryStore store;
    EXPECT_FALSE(store.open(unavailable, text::kProgramKeyPath));
    EXPECT_FALSE(store.isOpen());
    EXPECT_EQ(store.readDword("language"), 0);
    EXPECT_FALSE(store.writeDword("language", 1));
}

TEST(RegistryStoreClosed, OpensThroughTheRunningBackend) {
    platform::headless::MemorySettings backend;
    platform::ServicesScope services;
    // The one-argument open takes its backend from the running services instead of a parameter, so
    // this pointer has to be set first.
    services->settings = &backend;
    text::RegistryStore store;
    EXPECT_TRUE(store.open(text::kProgramKeyPath));
    EXPECT_TRUE(backend.hasKey(text::kProgramKeyPath));  // created when missing
    // With no settings service registered, open returns false rather than failing harder.
    services->settings = nullptr;
    text::RegistryStore none;
    EXPECT_FALSE(none.open(text::kProgramKeyPath));
}

TEST_F(RegistryStoreTest, DwordsRoundTripAsSigned32Bit) {
    // The extremes show that the sign bit survives. INT_MIN must stay last, since the raw check
    // after the loop looks at whatever was written last: 0x80000000, stored as 00 00 00 80.
    for (std::int32_t v : {0, 1, 2, -1, 1234567, INT_MAX, INT_MIN}) {
        ASSERT_TRUE(store.writeDword("time", v));
        EXPECT_EQ(store.readDword("time"), v);
    }
    StoredValue raw;
    ASSERT_TRUE(backend.peek(text::kProgramKeyPath, "time", raw));
    EXPECT_EQ(raw.type, ValueType::Dword);
    EXPECT_EQ(raw.data, (std::vector<std::uint8_t>{0, 0, 0, 0x80}));  // little-endian
}

TEST_F(RegistryStoreTest, DwordReadIgnoresTheTypeAndRejectsLongerData) {
    EXPECT_EQ(store.readDword("language"), 0);  // missing
    // Two bytes, 41 00, are fewer than a dword holds; the absent high bytes count as zero, giving
    // 0x41. The String type doesn't matter to the read.
    putRaw("short", ValueType::String, std::string("A\0", 2));
    EXPECT_EQ(store.readDword("short"), 0x41);
    // Five bytes don't fit in a dword. The read gives 0 instead of using the first four, so this
    // result looks the same as a missing value; findDword is the call that tells a stored 0 from
    // no value.
    putRaw("five", ValueType::Binary, "\x01\x02\x03\x04\x05");
    EXPECT_EQ(store.readDword("five"), 0);
    EXPECT_FALSE(store.findDword("five").has_value());
    EXPECT_FALSE(store.findDword("short").has_value());  // the convenience wants 4 bytes
    EXPECT_EQ(store.readDwordOr("missing", 30), 30);
}

TEST_F(RegistryStoreTest, StringsKeepTheirBytesAndEndAtTheFirstNul) {
    EXPECT_EQ(store.readString("lastLogin"), nullptr);
    ASSERT_TRUE(store.writeString("lastLogin", "p\xE4r@exempel.se"));
    const char* text = store.readString("lastLogin");
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "p\xE4r@exempel.se");
    StoredValue raw;
    ASSERT_TRUE(backend.peek(text::kProgramKeyPath, "lastLogin", raw));
    EXPECT_EQ(raw.type, ValueType::String);
    EXPECT_EQ(raw.data.size(), std::strlen("p\xE4r@exempel.se") + 1);  // with its NUL

    // Five bytes are stored, but the reader returns a C string, which ends at the NUL after "ab".
    putRaw("inner", ValueType::String, std::string("ab\0cd", 5));
    EXPECT_STREQ(store.readString("inner"), "ab");
    // Data stored without a terminator must still come back terminated.
    putRaw("bare", ValueType::String, "no terminator");
    EXPECT_STREQ(store.readString("bare"), "no terminator");
    ASSERT_TRUE(store.writeString("empty", ""));
    // An empty text and a missing value are different answers: a pointer to "" here, null for a
    // name that was never written.
    ASSERT_NE(store.readString("empty"), nullptr);
    EXPECT_STREQ(store.readString("empty"), "");
    putRaw("noBytes", ValueType::Binary, "");  // no data at all: still an empty text
    ASSERT_NE(store.readString("noBytes"), nullptr);
    EXPECT_STREQ(store.readString("noBytes"), "");
}

TEST_F(RegistryStoreTest, StringsOf1024BytesOrMoreReadAsMissing) {
    struct Case {
        std::size_t length;  // text bytes; the stored data has one more, the NUL
        bool readable;
    };
    // The limit applies to the stored size with its NUL. 1022 characters make 1023 bytes and can
    // be read; 1023 make 1024 and count as missing. Writing has no such limit here, so a
    // successful write doesn't promise a readable value.
    for (Case c : {Case{1022, true}, Case{1023, false}, Case{1024, false}, Case{5000, false}}) {
        SCOPED_TRACE(c.length);
        const std::string text(c.length, 'x');
        ASSERT_TRUE(store.writeString("long", text));
        const char* got = store.readString("long");
        EXPECT_EQ(got != nullptr, c.readable);
        if (got) {
            EXPECT_EQ(std::string(got), text);
        }
        EXPECT_EQ(store.findString("long").has_value(), c.readable);
    }
    // The loop left the 5000-character text in place, so the value exists but is too long, and the
    // fallback is used as if it were missing.
    EXPECT_EQ(store.readStringOr("long", "fallback"), "fallback");
}

TEST_F(RegistryStoreTest, BinaryReadsAsFarAsItGoesAndRejectsLongerData) {
    const std::uint8_t id[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    ASSERT_TRUE(store.writeBinary("ID", id, sizeof id));
    std::uint8_t out[16] = {};
    std::size_t length = 0;
    ASSERT_TRUE(store.readBinary("ID", out, sizeof out, &length));
    EXPECT_EQ(length, 16u);
    EXPECT_EQ(std::memcmp(out, id, 16), 0);

    std::uint8_t small[15];
    std::memset(small, 0xEE, sizeof small);
    // One byte too few is enough to refuse the whole read. Nothing is copied in part, which the
    // 0xEE filler shows.
    EXPECT_FALSE(store.readBinary("ID", small, sizeof small, &length));
    EXPECT_EQ(small[0], 0xEE);  // untouched

    putRaw("short", ValueType::Binary, "\xAA\xBB\xCC");
    // The filler marks which bytes the read writes. Three arrive, so out[3] onward keeps 0x11, and
    // a caller must go by length to know where the data ends.
    std::memset(out, 0x11, sizeof out);
    ASSERT_TRUE(store.readBinary("short", out, sizeof out, &length));
    EXPECT_EQ(length, 3u);
    EXPECT_EQ(out[2], 0xCC);
    EXPECT_EQ(out[3], 0x11);  // the rest keeps its previous bytes
    EXPECT_FALSE(store.readBinary("missing", out, sizeof out, &length));
}

TEST_F(RegistryStoreTest, ReadOnlyStoreFailsWritesAndKeepsValues) {
    ASSERT_TRUE(store.writeDword("language", 1));
    backend.setReadOnly(true);
    EXPECT_FALSE(store.writeDword("language", 0));
    // Removal counts as a write, so it fails too, and the stored 1 stays readable.
    EXPECT_FALSE(store.removeValue("language"));
    EXPECT_EQ(store.readDword("language"), 1);
    backend.setReadOnly(false);
    EXPECT_TRUE(store.removeValue("language"));
    EXPECT_EQ(store.readDword("language"), 0);
    // Removing a value that doesn't exist succeeds, so callers can remove without looking first.
    EXPECT_TRUE(store.removeValue("language"));  // already gone
}

TEST_F(RegistryStoreTest, InvalidValueNamesAreRefused) {
    // Each name has one fault: empty, an equals sign, brackets, a leading hash, a leading space, a
    // trailing space, or a tab.
    for (std::string_view name : {"", "a=b", "[x]", "#c", " lead", "trail ", "tab\there"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(store.writeDword(name, 1));
    }
}

}  // namespace
}  // namespace zavelle::testing
