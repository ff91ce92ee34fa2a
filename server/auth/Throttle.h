#pragma once
// Keys and delays of the limits kept per client: the network an address belongs to, and the
// growing wait between failed logins.
#include <cstdint>
#include <string>
#include <string_view>

namespace zavelle::server {

// "v4:a.b.c.0/24" for an IPv4 address (also one mapped into IPv6), "v6:x:x:x:x::/64" for an
// IPv6 address; the address itself for anything else.
std::string clientNetwork(std::string_view address);

// Seconds to wait after the last failed login before the next attempt: none while `failures`
// is below `free`, then 1 s, doubling with each failure, up to `cap`.
std::int64_t loginDelay(std::int64_t failures, std::int64_t free, std::int64_t cap);

}  // namespace zavelle::server
