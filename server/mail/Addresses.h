#pragma once
// The mailbox an address reaches, for counting mails: several spellings of one mailbox
// count as one.
#include <string>
#include <string_view>

namespace zavelle::server {

// The address in lower case, without a "+tag" in its local part; for gmail.com and
// googlemail.com (which ignore dots in the local part) without dots and at gmail.com.
std::string mailboxKey(std::string_view address);

}  // namespace zavelle::server
