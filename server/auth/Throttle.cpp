/*
 * Reduces an address to the key its limits are kept under, and computes the wait that failed
 * logins earn.
 */
#include "auth/Throttle.h"

#include <arpa/inet.h>

#include <cstdio>
#include <cstring>

namespace zavelle::server {

std::string clientNetwork(std::string_view address) {
    // inet_pton() reads up to a terminating zero, which a string_view need not have.
    std::string text(address);
    unsigned char bytes[16];
    if (inet_pton(AF_INET, text.c_str(), bytes) == 1) {
        char out[32];
        std::snprintf(out, sizeof out, "v4:%u.%u.%u.0/24", bytes[0], bytes[1], bytes[2]);
        return out;
    }
    if (inet_pton(AF_INET6, text.c_str(), bytes) == 1) {
        // A mapped address gets the same key as its plain IPv4 form, taken from its last four
        // bytes.
        static const unsigned char mapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
        if (std::memcmp(bytes, mapped, sizeof mapped) == 0) {
            char out[32];
            std::snprintf(out, sizeof out, "v4:%u.%u.%u.0/24", bytes[12], bytes[13], bytes[14]);
            return out;
        }
        std::memset(bytes + 8, 0, 8);
        char out[INET6_ADDRSTRLEN];
        inet_ntop(AF_INET6, bytes, out, sizeof out);
        return std::string("v6:") + out + "/64";
    }
    return text;
}

std::int64_t loginDelay(std::int64_t failures, std::int64_t free, std::int64_t cap) {
    if (failures < free) return 0;
    std::int64_t delay = 1;
    // With free 3 and cap 60, 5 failures give 4; stopping at the cap also keeps the doubling from
    // overflowing.
    for (std::int64_t i = free; i < failures && delay < cap; ++i) delay *= 2;
    return delay < cap ? delay : cap;
}

}  // namespace zavelle::server
