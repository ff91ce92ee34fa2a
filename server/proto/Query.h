#pragma once
// application/x-www-form-urlencoded text: a URL's query or a posted form.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zavelle::server {

// Percent escapes and '+' decoded. False on a '%' not followed by two hexadecimal digits
// (`out` then holds what was decoded so far).
bool percentDecode(std::string_view text, std::string& out, bool plusIsSpace = true);

std::string percentEncode(std::string_view text);

class Query {
  public:
    // Pairs split at '&' and the first '='; a pair that does not decode is dropped and
    // counted in malformed(). Empty names are dropped too.
    static Query parse(std::string_view text);
    // The query part of a request target ("/path?a=1#frag" gives "a=1").
    static Query fromTarget(std::string_view target);

    // The first value of `name`, if any.
    std::optional<std::string> get(std::string_view name) const;
    std::string value(std::string_view name) const;  // empty when absent
    std::size_t count(std::string_view name) const;
    const std::vector<std::pair<std::string, std::string>>& pairs() const { return pairs_; }
    std::size_t malformed() const { return malformed_; }

  private:
    std::vector<std::pair<std::string, std::string>> pairs_;
    std::size_t malformed_ = 0;
};

// The target with the values of the named parameters replaced by "***" (for the log).
std::string redactTarget(std::string_view target, const std::vector<std::string_view>& secrets);

}  // namespace zavelle::server
