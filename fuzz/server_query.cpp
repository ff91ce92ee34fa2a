// Fuzz target: bytes as what a browser sends -> the server's query and form parsing, the log's
// redaction, the language choice, cookies and address checks. Percent-encoding a decoded
// value and decoding it again must give the value back, and in a redacted target every
// secret parameter reads *** (or nothing).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "proto/Cookies.h"
#include "proto/Language.h"
#include "proto/MailAddress.h"
#include "proto/Query.h"

using namespace zavelle::server;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    Query query = Query::fromTarget(text);
    for (const auto& [name, value] : query.pairs()) {
        std::string back;
        if (!percentDecode(percentEncode(value), back, false) || back != value) std::abort();
        isValidMailAddress(value);
        isValidDisplayName(value);
        mailAddressKey(value);
        defaultDisplayName(value);
    }
    Query::parse(text);
    std::string redacted = redactTarget(text, {"loginpassword", "token"});
    Query after = Query::fromTarget(redacted);
    for (const auto& [name, value] : after.pairs())
        if ((name == "loginpassword" || name == "token") && value != "***" && !value.empty())
            std::abort();
    std::size_t split = text.find('\n');
    std::string first = text.substr(0, split);
    std::string rest = split == std::string::npos ? std::string() : text.substr(split + 1);
    chooseLanguage(first, rest);
    findCookie(text, "zavelle_session");
    isValidUtf8(text);
    return 0;
}
