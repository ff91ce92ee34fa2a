/*
 * Reads JSON settings on top of a ServerConfig that already holds values, so a setting the text
 * leaves out keeps the value it had. applyConfigText() goes through the top level and then each
 * section with a Reader, which checks names, types and ranges. The first problem ends the work
 * with false and a message that names the setting. applyConfigText() writes into its config as it
 * goes and may leave it half changed; loadConfig() therefore gives it a copy and hands that over
 * only on success.
 */
#include "app/Config.h"

#include <arpa/inet.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "gamecode/GameCode.h"

namespace zavelle::server {

namespace {

using nlohmann::json;

// Refuses spaces, control characters, quotes and angle brackets, which could break out of the HTML
// attribute or header a URL is put into. Bytes above 0x7F pass: the cast keeps them from turning
// negative and looking like control characters.
bool validUrl(const std::string& url) {
    if (url.rfind("http://", 0) != 0 && url.rfind("https://", 0) != 0) return false;
    for (char c : url)
        if (static_cast<unsigned char>(c) <= 0x20 || c == '"' || c == '<' || c == '>' || c == 0x7F)
            return false;
    return url.size() > 8;
}

// Reads one JSON object of the settings. It keeps references to the object and the error text, so
// it must not outlive them. The reading methods return true and leave `out` alone when a key is
// absent, and false with the error set when its value is wrong, so calls can be chained with ||
// and stop at the first mistake.
class Reader {
  public:
    Reader(const json& object, std::string path, std::string& error)
        : object_(object), path_(std::move(path)), error_(error) {}

    // Call this before the reading methods: it makes sure that the section is an object. Unknown
    // names are refused, so a misspelt setting is reported instead of silently leaving the default
    // in force.
    bool checkKeys(std::initializer_list<const char*> known) {
        if (!object_.is_object())
            return fail(path_.empty() ? "the file" : path_, "must be an object");
        for (const auto& [key, value] : object_.items()) {
            bool found = false;
            for (const char* name : known) found = found || key == name;
            if (!found) return fail(name(key), "is not a setting");
        }
        return true;
    }

    bool text(const char* key, std::string& out) {
        // Looked up first because operator[] on a const object must not be given a missing key.
        if (!object_.contains(key)) return true;
        const json& value = object_[key];
        if (!value.is_string()) return fail(name(key), "must be a text");
        out = value.get<std::string>();
        return true;
    }

    bool flag(const char* key, bool& out) {
        if (!object_.contains(key)) return true;
        const json& value = object_[key];
        if (!value.is_boolean()) return fail(name(key), "must be true or false");
        out = value.get<bool>();
        return true;
    }

    // The range is checked in 64 bits before the cast, so nothing is cut off as long as the
    // caller's limits fit T. A value such as 5.0 or "5" is refused because it is not stored as an
    // integer. One above the signed 64-bit range turns negative and falls below `low`, which is
    // zero or more in the calls here.
    template <typename T>
    bool number(const char* key, T& out, std::int64_t low, std::int64_t high) {
        if (!object_.contains(key)) return true;
        const json& value = object_[key];
        if (!value.is_number_integer()) return fail(name(key), "must be a whole number");
        auto n = value.get<std::int64_t>();
        if (n < low || n > high)
            return fail(name(key),
                        "must be " + std::to_string(low) + " to " + std::to_string(high));
        out = static_cast<T>(n);
        return true;
    }

    // Returns false each time, so a caller can set the error and leave in one statement.
    bool fail(const std::string& what, const std::string& why) {
        error_ = what + " " + why;
        return false;
    }
    // Gives the full name for messages: "threads" in the section "http" becomes "http.threads",
    // while a top-level setting stays as it is.
    std::string name(const std::string& key) const {
        return path_.empty() ? key : path_ + "." + key;
    }
    // A list of IPv4 or IPv6 addresses.
    bool addresses(const char* key, std::vector<std::string>& out) {
        if (!object_.contains(key)) return true;
        const json& value = object_[key];
        if (!value.is_array()) return fail(name(key), "must be a list of IP addresses");
        // Collected apart, so a bad entry leaves the earlier list whole.
        std::vector<std::string> list;
        for (const json& item : value) {
            // 16 bytes hold an IPv6 address, the larger of the two kinds. The bytes are not used
            // afterwards; only whether the text can be parsed matters.
            unsigned char bytes[16];
            // An entry that is not a string becomes an empty text, which inet_pton refuses, so one
            // message serves both mistakes.
            std::string text = item.is_string() ? item.get<std::string>() : std::string();
            if (::inet_pton(AF_INET, text.c_str(), bytes) != 1 &&
                ::inet_pton(AF_INET6, text.c_str(), bytes) != 1)
                return fail(name(key), "must be a list of IP addresses: " + item.dump());
            // Kept as written and not brought to a standard form, which matters to App::metrics(),
            // where addresses are compared as text.
            list.push_back(text);
        }
        // Replaces the earlier list rather than adding to it; an empty list in the file clears it.
        out = std::move(list);
        return true;
    }
    const json& object() const { return object_; }

  private:
    const json& object_;
    std::string path_;
    std::string& error_;
};

}  // namespace

// The sender address here contains an "@" and so passes the check in applyConfigText(), which lets
// an smtp section leave "from" out.
ServerConfig defaultConfig() {
    ServerConfig config;
    config.fieldKey = game::defaultFieldKey();
    config.smtp.from = "zavelle@localhost.localdomain";
    config.smtp.fromName = "Zavelle";
    return config;
}

// On false, `config` may already hold some of the new values. Give it a copy, as loadConfig()
// does, when the old settings must survive a mistake.
bool applyConfigText(const std::string& text, ServerConfig& config, std::string& error) {
    // The last argument turns exceptions off: bad JSON comes back as a discarded value, which is
    // tested next. An empty text is bad JSON too.
    json root = json::parse(text, nullptr, false);
    if (root.is_discarded()) {
        error = "the file is not JSON";
        return false;
    }
    Reader top(root, "", error);
    if (!top.checkKeys({"publicUrl", "gameId", "fieldKey", "version", "downloadUrl", "redirects",
                        "smtp", "limits", "http", "database", "passwordHash", "tokens", "topList",
                        "secretFile", "playBundle", "replay"}))
        return false;
    // Once true it stays true, so applying a second text without publicUrl does not forget that an
    // earlier one gave it.
    config.publicUrlGiven = config.publicUrlGiven || root.contains("publicUrl");
    std::string secretFile;
    if (!top.text("secretFile", secretFile)) return false;
    if (!secretFile.empty()) {
        // The key that signs form tokens: the first line of its own file, 32 characters or more.
        std::ifstream file(secretFile);
        if (!file) return top.fail("secretFile", "cannot be read");
        // A file with Windows line ends leaves "\r" at the end of the line, and a trailing space
        // is easily missed; either would make the key differ from the one meant.
        std::getline(file, config.formSecret);
        while (!config.formSecret.empty() &&
               (config.formSecret.back() == '\r' || config.formSecret.back() == ' '))
            config.formSecret.pop_back();
        // Measured after the trimming, so spaces at the end do not help to reach 32. An empty file
        // gives an empty key and is refused as well.
        if (config.formSecret.size() < 32)
            return top.fail("secretFile", "must hold a key of 32 characters or more");
    }
    if (!top.text("publicUrl", config.publicUrl) || !top.text("downloadUrl", config.downloadUrl) ||
        !top.text("playBundle", config.playBundle) ||
        !top.number("gameId", config.gameId, 0, 2147483647) ||
        !top.number("version", config.version, 0, 2147483647))
        return false;
    while (!config.publicUrl.empty() && config.publicUrl.back() == '/') config.publicUrl.pop_back();
    // Trailing slashes are gone by now, because paths beginning with "/" are added to this
    // address. The check also covers a value that was in `config` before and is not named in the
    // text, so a config without a valid address cannot get past this point.
    if (!validUrl(config.publicUrl))
        return top.fail("publicUrl", "must be an http:// or https:// address");
    // Empty is allowed: the App constructor then derives the address from publicUrl.
    if (!config.downloadUrl.empty() && !validUrl(config.downloadUrl))
        return top.fail("downloadUrl", "must be an http:// or https:// address");
    std::string key;
    if (!top.text("fieldKey", key)) return false;
    // An empty text keeps the key that `config` already holds.
    if (!key.empty() && !game::parseFieldKey(key, config.fieldKey))
        return top.fail("fieldKey", "must be 16 hexadecimal digits");

    if (root.contains("redirects")) {
        // checkKeys() comes before the loop, so just the four known names can get into the map.
        Reader redirects(root["redirects"], "redirects", error);
        if (!redirects.checkKeys({"ovuno", "zavelle", "tevelo", "new_user"})) return false;
        for (const auto& [button, value] : root["redirects"].items()) {
            if (!value.is_string() || !validUrl(value.get<std::string>()))
                return redirects.fail(redirects.name(button),
                                      "must be an http:// or https:// address");
            // Replaces one entry at a time: a file that names only "tevelo" leaves the others as
            // they were, and the App constructor fills in those still missing.
            config.redirects[button] = value.get<std::string>();
        }
    }
    if (root.contains("smtp")) {
        Reader smtp(root["smtp"], "smtp", error);
        std::string passwordFile;
        // The order of the chain matters: names are checked first, then each value, and the first
        // failure skips the rest so that its message stays in `error`.
        if (!smtp.checkKeys(
                {"url", "from", "fromName", "username", "passwordFile", "tls", "timeoutSeconds"}) ||
            !smtp.text("url", config.smtp.url) || !smtp.text("from", config.smtp.from) ||
            !smtp.text("fromName", config.smtp.fromName) ||
            !smtp.text("username", config.smtp.username) ||
            !smtp.text("passwordFile", passwordFile) || !smtp.text("tls", config.smtp.tls) ||
            !smtp.number("timeoutSeconds", config.smtp.timeoutSeconds, 1, 300))
            return false;
        // An empty url passes, so a section may set other mail values without naming a relay.
        if (!config.smtp.url.empty() && config.smtp.url.rfind("smtp://", 0) != 0 &&
            config.smtp.url.rfind("smtps://", 0) != 0)
            return smtp.fail("smtp.url", "must start with smtp:// or smtps://");
        // This and the next check look at the value now in `config`, whether it came from this
        // text or was there before.
        if (config.smtp.tls != "never" && config.smtp.tls != "try" && config.smtp.tls != "always")
            return smtp.fail("smtp.tls", "must be never, try or always");
        // Only a rough check that an "@" is there; the rest of the address is not examined.
        if (config.smtp.from.find('@') == std::string::npos)
            return smtp.fail("smtp.from", "must be an e-mail address");
        // The relay's password stays out of the settings file: it is read from its own file.
        if (!passwordFile.empty()) {
            std::ifstream file(passwordFile);
            if (!file) return smtp.fail("smtp.passwordFile", "cannot be read");
            // Only the first line counts, and spaces at its end are cut off, so a password that
            // ends in a space cannot be given this way. Unlike the form key it has no minimum
            // length.
            std::getline(file, config.smtp.password);
            while (!config.smtp.password.empty() &&
                   (config.smtp.password.back() == '\r' || config.smtp.password.back() == ' '))
                config.smtp.password.pop_back();
        }
    }
    if (root.contains("limits")) {
        Reader limits(root["limits"], "limits", error);
        // The limits on sending may be 0, but the numbers for failed logins start at 1. Some names
        // differ from their fields: mailsPerAddressPerDay fills mailsPerAddress, which
        // App::sendMail() applies to each mailbox and local day.
        if (!limits.checkKeys({"sendsPerComputerPerDay", "sendsPerSenderPerDay",
                               "sendsPerRecipientPerDay", "mailsPerAddressPerDay",
                               "sendsPerAddressPerHour", "sendsPerNetworkPerHour", "sendsPerHour",
                               "loginFailuresPerAccount", "loginFailuresPerAddress",
                               "loginMaxDelaySeconds"}) ||
            !limits.number("sendsPerAddressPerHour", config.sendsPerAddressPerHour, 0, 100000) ||
            !limits.number("sendsPerNetworkPerHour", config.sendsPerNetworkPerHour, 0, 100000) ||
            !limits.number("sendsPerHour", config.sendsPerHour, 0, 1000000) ||
            !limits.number("loginFailuresPerAccount", config.loginFailuresPerAccount, 1, 1000) ||
            !limits.number("loginFailuresPerAddress", config.loginFailuresPerAddress, 1, 100000) ||
            !limits.number("loginMaxDelaySeconds", config.loginMaxDelaySeconds, 1, 86400) ||
            !limits.number("sendsPerComputerPerDay", config.sendsPerComputer, 0, 100000) ||
            !limits.number("sendsPerSenderPerDay", config.sendsPerSender, 0, 100000) ||
            !limits.number("sendsPerRecipientPerDay", config.sendsPerRecipient, 0, 100000) ||
            !limits.number("mailsPerAddressPerDay", config.mailsPerAddress, 0, 100000))
            return false;
    }
    if (root.contains("http")) {
        Reader http(root["http"], "http", error);
        // maxBodyBytes runs from 1 KiB to 1 MiB (1 << 20 is 1048576). App::route() applies it to
        // every request it handles except posted proofs, so raising it does not change what they
        // may send. Both address lists are replaced as a whole when given.
        if (!http.checkKeys({"threads", "maxBodyBytes", "readTimeoutSeconds", "writeTimeoutSeconds",
                             "keepAliveSeconds", "keepAliveRequests", "requestSeconds",
                             "connectionsPerClient", "maxHeaderBytes", "maxHeaderLines",
                             "waitingConnections", "trustedProxies", "metricsFrom"}) ||
            !http.number("threads", config.threads, 1, 4096) ||
            !http.number("maxBodyBytes", config.maxBodyBytes, 1024, 1 << 20) ||
            !http.number("readTimeoutSeconds", config.readTimeoutSeconds, 1, 300) ||
            !http.number("writeTimeoutSeconds", config.writeTimeoutSeconds, 1, 300) ||
            !http.number("keepAliveSeconds", config.keepAliveSeconds, 1, 300) ||
            !http.number("keepAliveRequests", config.keepAliveRequests, 1, 100000) ||
            !http.number("requestSeconds", config.requestSeconds, 1, 3600) ||
            !http.number("connectionsPerClient", config.connectionsPerClient, 0, 100000) ||
            !http.number("maxHeaderBytes", config.maxHeaderBytes, 1024, 1 << 20) ||
            !http.number("maxHeaderLines", config.maxHeaderLines, 8, 10000) ||
            !http.number("waitingConnections", config.waitingConnections, 1, 1000000) ||
            !http.addresses("trustedProxies", config.trustedProxies) ||
            !http.addresses("metricsFrom", config.metricsFrom))
            return false;
    }
    if (root.contains("database")) {
        Reader database(root["database"], "database", error);
        // The lower limit is 1, unlike some other settings where 0 is accepted.
        if (!database.checkKeys({"connections"}) ||
            !database.number("connections", config.databaseConnections, 1, 1024))
            return false;
    }
    if (root.contains("passwordHash")) {
        Reader hash(root["passwordHash"], "passwordHash", error);
        // The file counts memory in KiB and the config in bytes. Starting from the present value
        // means that an absent memLimitKiB writes the old limit back, rounded down to whole KiB.
        std::size_t memKiB = config.password.memLimitBytes >> 10;
        if (!hash.checkKeys({"opsLimit", "memLimitKiB", "slots", "queue", "workers",
                             "reservedForRegistrations", "waitMilliseconds"}) ||
            !hash.number("reservedForRegistrations", config.hashReserved, 0, 4096) ||
            !hash.number("waitMilliseconds", config.hashWaitMilliseconds, 1, 600000) ||
            !hash.flag("workers", config.hashWorkers) ||
            !hash.number("opsLimit", config.password.opsLimit, 1, 32) ||
            !hash.number("memLimitKiB", memKiB, 8, 1 << 20) ||
            !hash.number("slots", config.hashSlots, 0, 4096) ||
            !hash.number("queue", config.hashQueue, 0, 4096))
            return false;
        // 65536 KiB becomes 67108864 bytes. Existing hashes are not touched here:
        // App::checkLogin() replaces one at the member's next successful login if it was made with
        // other limits.
        config.password.memLimitBytes = memKiB << 10;
    }
    if (root.contains("tokens")) {
        Reader tokens(root["tokens"], "tokens", error);
        // Every lifetime is at least a minute. The upper limits are 90 days (7776000 seconds) for
        // confirming, 7 days (604800) for a reset or a send form and 365 days (31536000) for a
        // session. App::startSession() uses sessionSeconds for both the stored token and the
        // cookie, so the two expire together.
        if (!tokens.checkKeys(
                {"confirmSeconds", "resetSeconds", "sessionSeconds", "sendFormSeconds"}) ||
            !tokens.number("confirmSeconds", config.confirmSeconds, 60, 90LL * 24 * 3600) ||
            !tokens.number("resetSeconds", config.resetSeconds, 60, 7LL * 24 * 3600) ||
            !tokens.number("sessionSeconds", config.sessionSeconds, 60, 365LL * 24 * 3600) ||
            !tokens.number("sendFormSeconds", config.sendFormSeconds, 60, 7LL * 24 * 3600))
            return false;
    }
    if (root.contains("topList")) {
        Reader list(root["topList"], "topList", error);
        // The App constructor hands cacheSeconds and remakeMilliseconds to its cache, so new
        // values need a new App to take effect.
        if (!list.checkKeys({"cacheSeconds", "length", "remakeMilliseconds"}) ||
            !list.number("cacheSeconds", config.topListCacheSeconds, 0, 3600) ||
            !list.number("remakeMilliseconds", config.topListRemakeMilliseconds, 0, 600000) ||
            !list.number("length", config.topListLength, 1, 1000))
            return false;
    }
    if (root.contains("replay")) {
        Reader replay(root["replay"], "replay", error);
        // As with the password memory, the file uses larger units than the config. The present
        // values are the starting point and are rounded down: a proof limit of 1500 bytes becomes
        // 1 KiB and is written back as 1024, even if the section does not name it.
        std::size_t memoryMiB = config.replayMemoryBytes >> 20;
        std::size_t proofKiB = config.maxProofBytes >> 10;
        // The largest memoryMiB, 64 * 1024, means 64 GiB, while the same number for maxProofKiB
        // means 64 MiB.
        if (!replay.checkKeys({"maxProofKiB", "slots", "cpuMilliseconds", "memoryMiB",
                               "proofSeconds", "flagKeyEventsPerSecond", "flagDaysFactor",
                               "ticketSeconds", "ticketSlackSeconds"}) ||
            !replay.number("maxProofKiB", proofKiB, 16, 64 * 1024) ||
            !replay.number("slots", config.replaySlots, 0, 4096) ||
            !replay.number("cpuMilliseconds", config.replayCpuMilliseconds, 100, 600000) ||
            !replay.number("memoryMiB", memoryMiB, 32, 64 * 1024) ||
            !replay.number("proofSeconds", config.proofSeconds, 10, 24 * 3600) ||
            !replay.number("flagKeyEventsPerSecond", config.flagKeyEventsPerSecond, 1, 100000) ||
            !replay.number("flagDaysFactor", config.flagDaysFactor, 1, 1000) ||
            !replay.number("ticketSeconds", config.ticketSeconds, 60, 30 * 24 * 3600) ||
            !replay.number("ticketSlackSeconds", config.ticketSlackSeconds, 0, 24 * 3600))
            return false;
        // Converted back only after the whole section has passed. The variables are std::size_t
        // because 65536 << 20 is 2 to the power of 36, too much for a 32-bit int.
        config.replayMemoryBytes = memoryMiB << 20;
        config.maxProofBytes = proofKiB << 10;
    }
    return true;
}

// `out` is both the starting point and the result: what the file does not name is kept from it, so
// several files can be applied one after another. On failure it stays exactly as it was.
bool loadConfig(const std::string& path, ServerConfig& out, std::string& error) {
    std::ifstream file(path);
    if (!file) {
        error = "cannot read " + path;
        return false;
    }
    std::ostringstream text;
    text << file.rdbuf();
    ServerConfig config = out;
    if (!applyConfigText(text.str(), config, error)) {
        // Puts the file's path before the message, which then reads like "<path>:
        // limits.sendsPerHour must be 0 to 1000000".
        error = path + ": " + error;
        return false;
    }
    out = std::move(config);
    return true;
}

}  // namespace zavelle::server
