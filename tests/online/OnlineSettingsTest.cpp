// The online settings: their text forms, reading them from the program's key, and the
// overrides of one run.
#include <gtest/gtest.h>

#include "online/OnlineSettings.h"
#include "platform/headless/MemorySettings.h"
#include "text/RegistryStore.h"

namespace zavelle::testing {
namespace {

// Checks how text turns into online settings. A table feeds name and value pairs to apply, which
// returns whether it took the value and explains a refusal in a string. A second test pins the
// defaults and the origin built from an address, and the last reads values from a store and lays
// an override over them. The first two work on local OnlineSettings objects, while the last
// changes the shared onlineSettings(), so it copies that first and puts the copy back at its end.
TEST(OnlineSettingsTest, ValuesParseOrAreRefusedWithAReason) {
    struct Case {
        const char* name;
        const char* value;
        bool ok;
        const char* reason;  // part of the error when refused
    } cases[] = {
        {"scoreServer", "scores.example.com", true, ""},
        {"scoreServer", "127.0.0.1:8080", true, ""},
        {"webServer", "www.ovuno.com:80", true, ""},
        {"redirectServer", "go-1.ovuno.com", true, ""},
        {"scoreServer", "", false, "host"},
        {"scoreServer", "a b", false, "host"},
        {"scoreServer", "evil.com/path?x", false, "host"},
        {"scoreServer", "user@host", false, "host"},
        {"scoreServer", "host:0", false, "host"},
        {"scoreServer", "host:65536", false, "host"},
        {"scoreServer", "host:", false, "host"},
        {"scoreServer", ".host", false, "host"},
        {"fieldKey", "0123456789abcdef", true, ""},
        {"fieldKey", "0123456789ABCDE", false, "16 hexadecimal"},
        {"fieldKey", "0123456789ABCDEG", false, "16 hexadecimal"},
        {"httpLibrary", "libcurl-gnutls.so.4", true, ""},
        {"httpLibrary", "", false, "library"},
        {"httpTimeout", "1", true, ""},
        {"httpTimeout", "0", false, "seconds"},
        {"httpTimeout", "3601", false, "seconds"},
        {"httpTimeout", "5s", false, "seconds"},
        {"scoreserver", "x", false, "unknown"},
    };
    for (const Case& c : cases) {
        // A new object for each row, so that the host check below compares with the default and
        // not with a host that an earlier accepted row left behind.
        online::OnlineSettings settings;
        std::string error;
        EXPECT_EQ(settings.apply(c.name, c.value, &error), c.ok) << c.name << "=" << c.value;
        if (!c.ok) {
            EXPECT_NE(error.find(c.reason), std::string::npos) << error;
            // A refusal must not store half a value: "host:65536" fails on its port, and "host"
            // must not have become the score server by then.
            EXPECT_EQ(settings.scoreServer.host, online::OnlineSettings::kDefaultScoreServer);
        }
    }
}

TEST(OnlineSettingsTest, DefaultsAndWhatTheyMeanOnTheWire) {
    online::OnlineSettings settings;
    EXPECT_EQ(settings.scoreServer.origin(), "http://scores.ovuno.com");
    EXPECT_EQ(settings.httpLibrary, "");  // the backend's own library
    EXPECT_EQ(settings.httpTimeout, 30);
    std::array<std::uint8_t, 8> key{};
    ASSERT_TRUE(online::parseFieldKey(online::OnlineSettings::kDefaultFieldKey, key));
    EXPECT_EQ(settings.fieldKey, key);
    // The port shows in the origin once it is 8080; the default origin above carries none.
    ASSERT_TRUE(settings.apply("scoreServer", "127.0.0.1:8080"));
    EXPECT_EQ(settings.scoreServer.origin(), "http://127.0.0.1:8080");
    EXPECT_EQ(settings.scoreServer.port, 8080);
}

TEST(OnlineSettingsTest, LoadedFromTheProgramsKeyThenTheRunsOverrides) {
    platform::headless::MemorySettings backend;
    text::RegistryStore store;
    ASSERT_TRUE(store.open(backend, text::kProgramKeyPath));
    store.writeString("scoreServer", "scores.example.com:81");
    store.writeString("fieldKey", "not a key");  // keeps the default
    store.writeDword("httpTimeout", 7);
    store.writeString("webServer", "web.example.com");

    online::OnlineSettings saved = online::onlineSettings();
    ASSERT_TRUE(online::setOnlineOverride("webServer", "127.0.0.1:9000"));
    // The refused text must not displace the override accepted just before, which the webServer
    // check below would show.
    EXPECT_FALSE(online::setOnlineOverride("webServer", "bad host"));
    online::loadOnlineSettings(store);
    const online::OnlineSettings& s = online::onlineSettings();
    EXPECT_EQ(s.scoreServer.host, "scores.example.com");
    EXPECT_EQ(s.scoreServer.port, 81);
    EXPECT_EQ(s.httpTimeout, 7);
    EXPECT_EQ(s.fieldKey, online::OnlineSettings().fieldKey);
    EXPECT_EQ(s.webServer.origin(), "http://127.0.0.1:9000");  // the override wins
    online::onlineSettings() = saved;
}

}  // namespace
}  // namespace zavelle::testing
