// The settings file: values applied over the defaults, every mistake named.
#include <gtest/gtest.h>

#include "app/Config.h"

namespace zavelle::server {
namespace {

TEST(ConfigTest, AppliesValuesOverTheDefaults) {
    // The text is applied on top of a full set of defaults, so a setting it leaves out keeps its
    // value.
    ServerConfig config = defaultConfig();
    std::string error;
    ASSERT_TRUE(applyConfigText(R"({"publicUrl": "https://z.example.com/", "version": 2,
        "fieldKey": "00112233445566FF", "redirects": {"tevelo": "https://t.example.com/"},
        "smtp": {"url": "smtp://127.0.0.1:2525", "from": "z@example.com", "tls": "never"},
        "limits": {"sendsPerRecipientPerDay": 1}, "passwordHash": {"opsLimit": 3, "memLimitKiB": 8192},
        "topList": {"cacheSeconds": 0}, "http": {"requestSeconds": 4, "connectionsPerClient": 0,
        "trustedProxies": ["127.0.0.1", "::1"], "metricsFrom": []},
        "replay": {"proofSeconds": 60, "ticketSeconds": 7200, "ticketSlackSeconds": 0}})",
                                config, error))
        << error;
    // The slash at the end is dropped from the public address, while the redirect below keeps its
    // own.
    EXPECT_EQ(config.publicUrl, "https://z.example.com");
    // Follows from the https in the public address; the text has no setting for it.
    EXPECT_TRUE(config.secureCookies());
    EXPECT_EQ(config.version, 2);
    // Sixteen digits make eight bytes, so the last pair, FF, lands at index 7.
    EXPECT_EQ(config.fieldKey[7], 0xFF);
    EXPECT_EQ(config.redirects.at("tevelo"), "https://t.example.com/");
    EXPECT_EQ(config.smtp.tls, "never");
    EXPECT_EQ(config.sendsPerRecipient, 1);
    EXPECT_EQ(config.password.opsLimit, 3u);
    // The file gives KiB and the field holds bytes: 8192 shifted left by 10 is 8388608.
    EXPECT_EQ(config.password.memLimitBytes, std::size_t{8192} << 10);
    // Zero is an accepted value here, as it is for connectionsPerClient and ticketSlackSeconds
    // below.
    EXPECT_EQ(config.topListCacheSeconds, 0);
    // The text names neither the threads nor, further down, the hash workers, so both must still
    // have their defaults.
    EXPECT_EQ(config.threads, defaultConfig().threads);
    EXPECT_EQ(config.requestSeconds, 4);
    EXPECT_EQ(config.connectionsPerClient, 0);
    EXPECT_TRUE(config.hashWorkers);
    // The list keeps its order. The extra parentheses stop the macro from splitting its arguments
    // at the comma inside the braces.
    EXPECT_EQ(config.trustedProxies, (std::vector<std::string>{"127.0.0.1", "::1"}));
    // An empty list is a value of its own and not a mistake.
    EXPECT_TRUE(config.metricsFrom.empty());
    EXPECT_EQ(config.proofSeconds, 60);
    EXPECT_EQ(config.ticketSeconds, 7200);
    EXPECT_EQ(config.ticketSlackSeconds, 0);
    ServerConfig defaults = defaultConfig();
    // The default key is pinned byte by byte, so changing it means changing this line as well.
    EXPECT_EQ(defaults.fieldKey, (FormKey{0x5A, 0x7E, 0x19, 0xC3, 0xB2, 0x64, 0x0F, 0x8D}));
}

TEST(ConfigTest, NamesWhatIsWrong) {
    // A nested setting is named by its full dotted path. Types are strict: "2" is no whole number
    // and 1 is not true. Proxies must be single IP addresses, neither networks nor host names. The
    // redirect case uses its own raw string delimiter because its text contains a bracket followed
    // by a quote, which would end a plain one.
    struct Case {
        const char* text;
        const char* message;
    } cases[] = {
        {"[1]", "the file must be an object"},
        {"{", "the file is not JSON"},
        {R"({"colour": "red"})", "colour is not a setting"},
        {R"({"smtp": {"urll": "x"}})", "smtp.urll is not a setting"},
        {R"({"http": {"threads": 0}})", "http.threads must be 1 to 4096"},
        {R"({"version": "2"})", "version must be a whole number"},
        {R"({"publicUrl": "ftp://x"})", "publicUrl must be an http:// or https:// address"},
        {R"({"publicUrl": "http://a b"})", "publicUrl must be an http:// or https:// address"},
        {R"({"fieldKey": "12"})", "fieldKey must be 16 hexadecimal digits"},
        {R"j({"redirects": {"ovuno": "javascript:alert(1)"}})j", "redirects.ovuno must be an http"},
        {R"({"redirects": {"other": "http://x.se/"}})", "redirects.other is not a setting"},
        {R"({"smtp": {"url": "http://x"}})", "smtp.url must start with smtp:// or smtps://"},
        {R"({"smtp": {"tls": "maybe"}})", "smtp.tls must be never, try or always"},
        {R"({"smtp": {"passwordFile": "/no/such/file"}})", "smtp.passwordFile cannot be read"},
        {R"({"passwordHash": {"opsLimit": 0}})", "passwordHash.opsLimit must be 1 to 32"},
        {R"({"passwordHash": {"workers": 1}})", "passwordHash.workers must be true or false"},
        {R"({"http": {"requestSeconds": 0}})", "http.requestSeconds must be 1 to 3600"},
        {R"({"http": {"connectionsPerClient": -1}})", "http.connectionsPerClient must be 0 to"},
        {R"({"http": {"trustedProxies": "10.0.0.1"}})", "http.trustedProxies must be a list"},
        {R"({"http": {"trustedProxies": ["10.0.0.0/8"]}})",
         "http.trustedProxies must be a list of IP addresses: \"10.0.0.0/8\""},
        {R"({"http": {"metricsFrom": ["localhost"]}})", "http.metricsFrom must be a list"},
        {R"({"http": {"maxHeaderLines": 2}})", "http.maxHeaderLines must be 8 to"},
        {R"({"replay": {"ticketSeconds": 10}})", "replay.ticketSeconds must be 60 to"},
        {R"({"replay": {"ticket": 1}})", "replay.ticket is not a setting"},
    };
    for (const Case& c : cases) {
        // Each case starts from fresh defaults, so nothing an earlier text may have set can affect
        // it.
        ServerConfig config = defaultConfig();
        std::string error;
        EXPECT_FALSE(applyConfigText(c.text, config, error)) << c.text;
        // Looks for a part of the message, since several cases leave out its end, such as the
        // upper bound of a range.
        EXPECT_NE(error.find(c.message), std::string::npos) << c.text << ": " << error;
    }
}

}  // namespace
}  // namespace zavelle::server
