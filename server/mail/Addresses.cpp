/*
 * Reduces an address to a key that is equal for spellings of one mailbox, by string edits alone
 * and without checking that the address is valid.
 */
#include "mail/Addresses.h"

namespace zavelle::server {

std::string mailboxKey(std::string_view address) {
    std::string lower(address);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    std::size_t at = lower.rfind('@');
    if (at == std::string::npos) return lower;
    std::string local = lower.substr(0, at), domain = lower.substr(at + 1);
    // A leading plus stays, or the local part would become empty.
    if (std::size_t plus = local.find('+'); plus != std::string::npos && plus > 0)
        local.resize(plus);
    if (domain == "gmail.com" || domain == "googlemail.com") {
        std::string bare;
        for (char c : local)
            if (c != '.') bare += c;
        local = bare;
        domain = "gmail.com";
    }
    return local + "@" + domain;
}

}  // namespace zavelle::server
