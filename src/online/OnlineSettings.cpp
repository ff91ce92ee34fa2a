/*
 * Turns settings from text into checked values and decides which online state the accessors reach.
 * OnlineSettings::apply is the common entrance: load feeds it the registry values,
 * setOnlineOverride the values given for this run. loadOnlineSettings reads the registry first and
 * then replays the remembered overrides, so an override wins over a stored value. The settings and
 * the overrides belong to the state in force at the time of the call, so changing that state
 * changes both.
 */
#include "online/OnlineSettings.h"

#include <atomic>
#include <charconv>
#include <optional>
#include <utility>
#include <vector>

#include "online/OnlineState.h"
#include "text/HexDigit.h"
#include "text/RegistryStore.h"

namespace zavelle::online {

namespace {

using text::hexDigitValue;

bool isHostChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.';
}

std::vector<std::pair<std::string, std::string>>& overrides() { return onlineState().overrides; }

}  // namespace

std::string ServerAddress::origin() const {
    std::string text = "http://" + host;
    if (port != 80) text += ":" + std::to_string(port);
    return text;
}

bool parseServerAddress(std::string_view text, ServerAddress& out) {
    std::string_view host = text;
    std::uint16_t port = 80;
    // Splits at the first colon, so "host:80:90" leaves "80:90" as the digits and fails because
    // from_chars stops at the second colon. The range is checked before the cast: 65536 would
    // otherwise become port 0.
    if (auto colon = text.find(':'); colon != std::string_view::npos) {
        host = text.substr(0, colon);
        std::string_view digits = text.substr(colon + 1);
        unsigned value = 0;
        auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size() ||
            value == 0 || value > 65535)
            return false;
        port = static_cast<std::uint16_t>(value);
    }
    // 253 characters is the longest a DNS name can be in text form.
    if (host.empty() || host.size() > 253 || host.front() == '.' || host.front() == '-')
        return false;
    for (char c : host)
        if (!isHostChar(c)) return false;
    out.host.assign(host);
    out.port = port;
    return true;
}

bool parseFieldKey(std::string_view text, std::array<std::uint8_t, 8>& out) {
    if (text.size() != 16) return false;
    std::array<std::uint8_t, 8> key{};
    for (std::size_t i = 0; i < 8; ++i) {
        int high = hexDigitValue(text[2 * i]);
        int low = hexDigitValue(text[2 * i + 1]);
        if (high < 0 || low < 0) return false;
        // Two digits make one byte: "5A" gives 5 * 16 + 10 = 90, which is 0x5A.
        key[i] = static_cast<std::uint8_t>(high * 16 + low);
    }
    out = key;
    return true;
}

bool OnlineSettings::apply(std::string_view name, std::string_view value, std::string* error) {
    auto fail = [&](std::string why) {
        if (error) *error = std::string(name) + ": " + why;
        return false;
    };
    if (name == kScoreServer || name == kWebServer || name == kRedirectServer) {
        ServerAddress address;
        if (!parseServerAddress(value, address)) return fail("expected host or host:port");
        (name == kScoreServer ? scoreServer
         : name == kWebServer ? webServer
                              : redirectServer) = address;
        return true;
    }
    if (name == kFieldKey) {
        if (!parseFieldKey(value, fieldKey)) return fail("expected 16 hexadecimal digits");
        return true;
    }
    if (name == kHttpLibrary) {
        // An embedded zero character would end the name early wherever it is read as a C string.
        if (value.empty() || value.find('\0') != std::string_view::npos)
            return fail("expected a library file name");
        httpLibrary.assign(value);
        return true;
    }
    if (name == kHttpTimeout) {
        long seconds = 0;
        // The whole text has to be the number: "30s", "+30" and " 30" are all refused.
        auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), seconds);
        if (value.empty() || ec != std::errc() || end != value.data() + value.size() ||
            seconds < 1 || seconds > kMaxHttpTimeout)
            return fail("expected whole seconds from 1 to " + std::to_string(kMaxHttpTimeout));
        httpTimeout = seconds;
        return true;
    }
    return fail("unknown setting");
}

void OnlineSettings::load(text::RegistryStore& store) {
    // A value that is absent or refused leaves the field as it stands; nothing is reset to its
    // default first, so a second load keeps earlier values.
    for (std::string_view name :
         {kScoreServer, kWebServer, kRedirectServer, kFieldKey, kHttpLibrary}) {
        if (std::optional<std::string> text = store.findString(name)) apply(name, *text);
    }
    // The time limit may be kept as text or as a DWORD.
    std::optional<std::string> text = store.findString(kHttpTimeout);
    // The DWORD is tried when the text is absent or refused. It goes through apply as text, so the
    // same range holds: -1 becomes "-1" and is refused.
    if (!text || !apply(kHttpTimeout, *text)) {
        if (std::optional<std::int32_t> seconds = store.findDword(kHttpTimeout))
            apply(kHttpTimeout, std::to_string(*seconds));
    }
}

namespace {
// Atomic because background work reads it too: a registration send reaches the state through
// loadComputerId. This covers the pointer, not the fields behind it.
std::atomic<OnlineState*> stateInForce{nullptr};
}  // namespace

OnlineState& onlineState() {
    static OnlineState processDefault;
    OnlineState* state = stateInForce.load();
    return state ? *state : processDefault;
}

// The state is not owned here: it has to outlive its time in force, and its owner puts null or
// another state in force before destroying it.
void putOnlineStateInForce(OnlineState* state) { stateInForce = state; }

OnlineSettings& onlineSettings() { return onlineState().settings; }

bool setOnlineOverride(std::string_view name, std::string_view value, std::string* error) {
    if (!onlineSettings().apply(name, value, error)) return false;
    // A name given twice is kept twice; the replay runs in order, so the later value wins.
    overrides().emplace_back(std::string(name), std::string(value));
    return true;
}

void loadOnlineSettings(text::RegistryStore& store) {
    onlineSettings().load(store);
    for (const auto& [name, value] : overrides()) onlineSettings().apply(name, value);
}

}  // namespace zavelle::online
