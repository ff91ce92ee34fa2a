#pragma once
// The online services' settings: values of the program's settings key, with defaults, and
// overrides for one run (the simulator's --set NAME=VALUE).
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace zavelle::text {
class RegistryStore;
}  // namespace zavelle::text

namespace zavelle::online {

// A server given as "host" or "host:port".
struct ServerAddress {
    std::string host;
    std::uint16_t port = 80;

    // "http://host" or "http://host:port" (port 80 is left out).
    std::string origin() const;
};

// False (and `out` untouched) unless `text` is a host name of letters, digits, '-' and '.',
// optionally followed by ':' and a port 1..65535.
bool parseServerAddress(std::string_view text, ServerAddress& out);

// 16 hexadecimal digits into 8 bytes; false (and `out` untouched) otherwise.
bool parseFieldKey(std::string_view text, std::array<std::uint8_t, 8>& out);

struct OnlineSettings {
    // Value names in the program's key.
    static constexpr std::string_view kScoreServer = "scoreServer";
    static constexpr std::string_view kWebServer = "webServer";
    static constexpr std::string_view kRedirectServer = "redirectServer";
    static constexpr std::string_view kFieldKey = "fieldKey";
    static constexpr std::string_view kHttpLibrary = "httpLibrary";
    static constexpr std::string_view kHttpTimeout = "httpTimeout";

    static constexpr std::string_view kDefaultScoreServer = "scores.ovuno.com";
    static constexpr std::string_view kDefaultWebServer = "www.ovuno.com";
    static constexpr std::string_view kDefaultRedirectServer = "redirect.ovuno.com";
    // Shared with the score server, which unscrambles the form with it.
    static constexpr std::string_view kDefaultFieldKey = "5A7E19C3B2640F8D";
    static constexpr long kDefaultHttpTimeout = 30;
    static constexpr long kMaxHttpTimeout = 3600;

    ServerAddress scoreServer{std::string(kDefaultScoreServer), 80};
    ServerAddress webServer{std::string(kDefaultWebServer), 80};
    ServerAddress redirectServer{std::string(kDefaultRedirectServer), 80};
    std::array<std::uint8_t, 8> fieldKey{0x5A, 0x7E, 0x19, 0xC3, 0xB2, 0x64, 0x0F, 0x8D};
    // Empty: the backend's own library (InternetLibrary::defaultFileName).
    std::string httpLibrary;
    long httpTimeout = kDefaultHttpTimeout;  // seconds, for connecting and for a whole transfer

    // Set one value from its text form. False (nothing changed) for an unknown name or a
    // value that does not parse; `error` then says why.
    bool apply(std::string_view name, std::string_view value, std::string* error = nullptr);

    // Read every value present in the open settings key; a value that does not parse keeps
    // its default.
    void load(text::RegistryStore& store);
};

// The settings of the online state in force (online/OnlineState.h).
OnlineSettings& onlineSettings();

// Remember an override for this run; it is applied now and again after every
// loadOnlineSettings. False (not remembered) when apply rejects it.
bool setOnlineOverride(std::string_view name, std::string_view value, std::string* error = nullptr);

// Load the settings from the program's key, then apply the run's overrides.
void loadOnlineSettings(text::RegistryStore& store);

}  // namespace zavelle::online
