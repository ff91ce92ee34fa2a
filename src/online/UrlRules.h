#pragma once
// What the HTTP backends do alike on every system: the escaping of a URL before it is
// checked, and which reply counts as the server's answer.
#include <string>
#include <string_view>

namespace zavelle::online {

// `url` with every byte a URL may not hold as it is (controls, space, bytes above 0x7E and
// "<>\^`{|}) written as %XX (upper-case hex); everything else, '%' too, as it stands.
std::string escapeUrl(std::string_view url);

// A reply with this HTTP status is the server's own answer (2xx); anything else (an error
// page, a redirect) is a failure, named by statusFailureText.
bool isServerAnswer(long status);
std::string statusFailureText(long status);

}  // namespace zavelle::online
