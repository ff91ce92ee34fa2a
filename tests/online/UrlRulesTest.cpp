// The escaping both HTTP backends apply before a URL is checked, and the statuses that count
// as the server's own answer.
#include <gtest/gtest.h>

#include <string>

#include "online/UrlRules.h"

namespace zavelle::testing {
namespace {

using namespace std::string_literals;

TEST(UrlRules, UnsafeBytesAreEscapedAndTheUrlsOwnCharactersKept) {
    struct Case {
        std::string url;
        std::string escaped;
    } cases[] = {
        {"", ""},
        {"http://h/x.asp?to=a b", "http://h/x.asp?to=a%20b"},
        {"\x01\x1f\x7f"s + '\0', "%01%1F%7F%00"},
        {"\xe5\xe4\xf6\x80\xff", "%E5%E4%F6%80%FF"},
        {"\"<>\\^`{|}", "%22%3C%3E%5C%5E%60%7B%7C%7D"},
        // Already escaped text stays as it is: '%' is not escaped again.
        {"a%20b%zz%", "a%20b%zz%"},
        {"http://u:p@h:80/a/../b;c?d=e&f=g+h,i*j(k)!l$m'n[o]#p~q",
         "http://u:p@h:80/a/../b;c?d=e&f=g+h,i*j(k)!l$m'n[o]#p~q"},
        {"\tfrom=\xe5sa@x.se\r\n", "%09from=%E5sa@x.se%0D%0A"},
    };
    for (const Case& c : cases) EXPECT_EQ(online::escapeUrl(c.url), c.escaped) << c.url;
}

TEST(UrlRules, OnlyA2xxReplyIsTheServersAnswer) {
    struct Case {
        long status;
        bool answer;
    } cases[] = {{0, false},  {100, false}, {199, false}, {200, true},  {204, true},
                 {299, true}, {300, false}, {302, false}, {404, false}, {500, false}};
    for (const Case& c : cases) EXPECT_EQ(online::isServerAnswer(c.status), c.answer) << c.status;
    EXPECT_EQ(online::statusFailureText(404), "HTTP status 404");
}

}  // namespace
}  // namespace zavelle::testing
