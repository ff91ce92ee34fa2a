// The registry store: written under the user's key, a value missing there read from the
// machine's key (where an earlier install wrote), texts kept as UTF-16. The two roots are
// keys of this test's own under HKEY_CURRENT_USER, so the machine's registry is not touched.
#include <gtest/gtest.h>

#include <string>

#include "platform/win32/RegistrySettings.h"
#include "text/RegistryStore.h"

namespace zavelle::platform::win32 {
namespace {

// Runs the registry store against two private roots, one in the role of the user's key and one in
// that of the machine's. Tests plant values under the machine root, go through RegistrySettings or
// the RegistryStore above it, and then look at the raw registry to see where a write landed and in
// what form. Reads fall back from user to machine, while writes and removals touch the user's root
// alone. The two tests at the end leave the fixture aside and use the default roots, cleaning up
// after themselves.
class RegistrySettingsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id keeps test runs going on at the same time out of each other's keys.
        base_ = L"Software\\ZavelleTests\\" + std::to_wstring(GetCurrentProcessId());
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, (base_ + L"\\user").c_str(), 0, nullptr, 0,
                                  KEY_ALL_ACCESS, nullptr, &user_, nullptr),
                  ERROR_SUCCESS);
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, (base_ + L"\\machine").c_str(), 0, nullptr, 0,
                                  KEY_ALL_ACCESS, nullptr, &machine_, nullptr),
                  ERROR_SUCCESS);
    }
    void TearDown() override {
        // Either handle is still null if SetUp stopped early. Both are closed before the tree
        // holding user and machine is deleted.
        if (user_) RegCloseKey(user_);
        if (machine_) RegCloseKey(machine_);
        RegDeleteTreeW(HKEY_CURRENT_USER, base_.c_str());
    }

    // A value as an earlier install left it under the machine's root.
    void machineValue(const wchar_t* name, DWORD type, const void* data, DWORD size) {
        HKEY key = nullptr;
        // Creating a key that exists just opens it, so several calls in one test add their values
        // to the same key.
        ASSERT_EQ(RegCreateKeyExW(machine_, L"SOFTWARE\\ovuno\\Zavelle", 0, nullptr, 0,
                                  KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        ASSERT_EQ(RegSetValueExW(key, name, 0, type, static_cast<const BYTE*>(data), size),
                  ERROR_SUCCESS);
        RegCloseKey(key);
    }
    // The raw value under a root; false when missing.
    static bool raw(HKEY root, const wchar_t* name, DWORD& type, std::wstring& bytes) {
        HKEY key = nullptr;
        if (RegOpenKeyExW(root, L"SOFTWARE\\ovuno\\Zavelle", 0, KEY_QUERY_VALUE, &key) !=
            ERROR_SUCCESS)
            return false;
        wchar_t buffer[256] = {};
        // In and out in bytes: the room in the buffer before the call, the size of the value after
        // it.
        DWORD size = sizeof buffer;
        const bool ok = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer),
                                         &size) == ERROR_SUCCESS;
        RegCloseKey(key);
        // The raw bytes are held as wide characters, a text's closing zero included. A DWORD of 4
        // bytes therefore comes out as two units, which callers have to read back as a number.
        bytes.assign(buffer, size / sizeof(wchar_t));
        return ok;
    }
    // The user's root takes the writes; the machine's stands in a list of places to look when a
    // value is missing there. The fixture keeps both handles and closes them in TearDown, after
    // the test's own objects are gone.
    RegistrySettings settings() { return RegistrySettings(user_, {machine_}); }

    std::wstring base_;
    HKEY user_ = nullptr;
    HKEY machine_ = nullptr;
};

TEST_F(RegistrySettingsTest, AValueLeftOnlyInTheMachineKeyIsReadAndEveryWriteGoesToTheUsersKey) {
    const DWORD english = 1, playTime = 90000;
    machineValue(L"language", REG_DWORD, &english, 4);
    machineValue(L"time", REG_DWORD, &playTime, 4);
    // 32 bytes: 15 characters and the closing zero, two bytes each.
    machineValue(L"lastLogin", REG_SZ, L"anna@example.se", 32);
    RegistrySettings backend = settings();
    text::RegistryStore store;
    ASSERT_TRUE(store.open(backend, text::kProgramKeyPath));
    // What a user without write access to the machine key lost at every start before.
    EXPECT_EQ(store.readDword(text::kLanguageValue), 1);
    EXPECT_EQ(store.readDword(text::kTimeValue), 90000);
    // A missing text comes back as null, so this has to hold before the comparison reads the
    // pointer.
    ASSERT_NE(store.readString(text::kLastLoginValue), nullptr);
    EXPECT_STREQ(store.readString(text::kLastLoginValue), "anna@example.se");

    EXPECT_TRUE(store.writeDword(text::kLanguageValue, 0));
    EXPECT_TRUE(store.writeString(text::kLastLoginValue, "bo@example.se"));
    EXPECT_EQ(store.readDword(text::kLanguageValue), 0);  // the user's own value wins from now on
    EXPECT_STREQ(store.readString(text::kLastLoginValue), "bo@example.se");
    EXPECT_EQ(store.readDword(text::kTimeValue), 90000);  // never written: still the machine's

    DWORD type = 0;
    std::wstring bytes;
    ASSERT_TRUE(raw(machine_, L"language", type, bytes));
    // Two wide units of 2 bytes make the 4 bytes of a DWORD, so the cast on the next line reads no
    // more than was stored.
    EXPECT_EQ(bytes.size() * sizeof(wchar_t), 4u);
    EXPECT_EQ(*reinterpret_cast<const DWORD*>(bytes.data()), 1u);  // untouched
    ASSERT_TRUE(raw(user_, L"language", type, bytes));
    EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
    // Reading through to the machine's value must not leave a copy under the user's key.
    EXPECT_FALSE(raw(user_, L"time", type, bytes));
}

TEST_F(RegistrySettingsTest, TextsAreStoredAsUtf16AndComeBackAsTheProgramsBytes) {
    RegistrySettings backend = settings();
    text::RegistryStore store;
    ASSERT_TRUE(store.open(backend, text::kProgramKeyPath));
    // The bytes E5, F6 and 80 are å, ö and the euro sign in Windows-1252. The last one shows that
    // the code page is used, since a plain widening would store U+0080.
    EXPECT_TRUE(store.writeString(text::kLastLoginValue, "\xe5sa.\xf6stberg@example.se \x80"));
    DWORD type = 0;
    std::wstring stored;
    ASSERT_TRUE(raw(user_, L"lastLogin", type, stored));
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    // The closing zero is part of the stored value, so it is added to the expected text.
    EXPECT_EQ(stored, std::wstring(L"\u00e5sa.\u00f6stberg@example.se \u20ac") + L'\0');
    EXPECT_STREQ(store.readString(text::kLastLoginValue), "\xe5sa.\xf6stberg@example.se \x80");

    // A text another program stored with characters the program has no byte for.
    machineValue(L"other", REG_SZ, L"\u4e2d\u6587", 6);
    StoredValue value;
    std::unique_ptr<SettingsKey> key = backend.openKey(text::kProgramKeyPath);
    ASSERT_TRUE(key->query("other", value));
    EXPECT_EQ(value.type, ValueType::String);
    // Each of the two characters turns into one question mark and the zero is kept. The length 3
    // is given because the string would otherwise end at that zero.
    EXPECT_EQ(std::string(value.data.begin(), value.data.end()), std::string("??\0", 3));
}

TEST_F(RegistrySettingsTest, BinaryValuesMissingValuesAndBadNames) {
    RegistrySettings backend = settings();
    std::unique_ptr<SettingsKey> key = backend.openKey(text::kComputerIdKeyPath);
    ASSERT_NE(key, nullptr);
    // The last byte is FF, so a binary value treated as text on the way would not come back the
    // same.
    const std::uint8_t id[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0xFF};
    EXPECT_TRUE(key->set("ID", ValueType::Binary, id, sizeof id));
    StoredValue value;
    ASSERT_TRUE(key->query("ID", value));
    EXPECT_EQ(value.type, ValueType::Binary);
    EXPECT_EQ(value.data, std::vector<std::uint8_t>(id, id + 16));
    EXPECT_FALSE(key->query("missing", value));
    // The registry itself would accept such a name; the refusal comes from the settings layer.
    EXPECT_FALSE(key->set("bad=name", ValueType::Binary, id, 1));
    const std::uint8_t three[3] = {1, 2, 3};
    EXPECT_FALSE(key->set("short", ValueType::Dword, three, 3));  // a DWORD is 4 bytes
    // Two backslashes in a row leave an empty part in the path, which is refused like the empty
    // path below.
    EXPECT_EQ(backend.openKey("SOFTWARE\\\\ovuno"), nullptr);
    EXPECT_EQ(backend.openKey(""), nullptr);
}

TEST_F(RegistrySettingsTest, RemovingAValueThatTheMachineKeyStillHoldsIsNotGone) {
    const DWORD english = 1;
    machineValue(L"language", REG_DWORD, &english, 4);
    RegistrySettings backend = settings();
    std::unique_ptr<SettingsKey> key = backend.openKey(text::kProgramKeyPath);
    const std::uint8_t zero[4] = {};
    // The user's 0 now hides the machine's 1, so the removal has something to uncover.
    ASSERT_TRUE(key->set("language", ValueType::Dword, zero, 4));
    // Two bytes, the letter and its closing zero: the key takes raw bytes, so the caller counts
    // the terminator.
    ASSERT_TRUE(
        key->set("lastLogin", ValueType::String, reinterpret_cast<const std::uint8_t*>("a\0"), 2));
    EXPECT_FALSE(key->remove("language"));  // the user's is gone, the machine's reads again
    StoredValue value;
    ASSERT_TRUE(key->query("language", value));
    // The machine's value 1 again, lowest byte first.
    EXPECT_EQ(value.data, std::vector<std::uint8_t>({1, 0, 0, 0}));
    EXPECT_TRUE(key->remove("lastLogin"));
    EXPECT_FALSE(key->query("lastLogin", value));
    // The result tells whether the value is gone afterwards, not whether there was one to delete,
    // so a name never stored gives true.
    EXPECT_TRUE(key->remove("never"));
}

TEST(RegistrySettingsRoots, TheProgramWritesUnderTheCurrentUser) {
    const std::string path =
        "SOFTWARE\\ZavelleTests\\roots" + std::to_string(GetCurrentProcessId());
    // Built without roots, so this is the choice of keys the program itself gets.
    RegistrySettings backend;
    {
        // The inner block ends the key's life before the registry is inspected and the tree
        // deleted.
        std::unique_ptr<SettingsKey> key = backend.openKey(path);
        ASSERT_NE(key, nullptr);
        const std::uint8_t one[4] = {1, 0, 0, 0};
        ASSERT_TRUE(key->set("language", ValueType::Dword, one, 4));
    }
    // Widening byte by byte is enough because this path is plain ASCII.
    const std::wstring wide(path.begin(), path.end());
    DWORD value = 0, size = sizeof value;
    // The type filter makes the call fail if the value was stored as anything but a DWORD.
    EXPECT_EQ(RegGetValueW(HKEY_CURRENT_USER, wide.c_str(), L"language", RRF_RT_REG_DWORD, nullptr,
                           &value, &size),
              ERROR_SUCCESS);
    EXPECT_EQ(value, 1u);
    HKEY machine = nullptr;
    // No key of that name may have appeared under the machine's root; the open is expected to
    // fail.
    EXPECT_NE(RegOpenKeyExW(HKEY_LOCAL_MACHINE, wide.c_str(), 0, KEY_QUERY_VALUE, &machine),
              ERROR_SUCCESS);
    RegDeleteTreeW(HKEY_CURRENT_USER, wide.c_str());
}

TEST(RegistrySettingsRoots, AValueMissingForTheUserIsReadFromTheMachines32BitView) {
    const std::string path = "SOFTWARE\\ZavelleTests\\old" + std::to_string(GetCurrentProcessId());
    const std::wstring wide(path.begin(), path.end());
    HKEY old = nullptr;
    // Where a 32-bit program wrote under HKEY_LOCAL_MACHINE; only an administrator can.
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, wide.c_str(), 0, nullptr, 0,
                        KEY_ALL_ACCESS | KEY_WOW64_32KEY, nullptr, &old, nullptr) != ERROR_SUCCESS)
        GTEST_SKIP() << "no write access to HKEY_LOCAL_MACHINE here";
    const DWORD time = 4242;
    RegSetValueExW(old, L"time", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&time), 4);
    RegCloseKey(old);
    RegistrySettings backend;
    StoredValue value;
    {
        std::unique_ptr<SettingsKey> key = backend.openKey(path);
        ASSERT_NE(key, nullptr);
        ASSERT_TRUE(key->query("time", value));
    }
    // 4242 is hexadecimal 1092, stored lowest byte first as 92 10 00 00.
    EXPECT_EQ(value.data, std::vector<std::uint8_t>({0x92, 0x10, 0, 0}));
    // The delete has to name the 32-bit view as the create did; on 64-bit Windows it would
    // otherwise look in the other view and leave the key behind.
    RegDeleteKeyExW(HKEY_LOCAL_MACHINE, wide.c_str(), KEY_WOW64_32KEY, 0);
    RegDeleteTreeW(HKEY_CURRENT_USER, wide.c_str());
}

}  // namespace
}  // namespace zavelle::platform::win32
