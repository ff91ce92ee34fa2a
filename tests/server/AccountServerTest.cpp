// The member and mail pages against an attacker, over HTTP on both databases: sending the
// game from many addresses, forged and replayed forms, login floods, membership by the
// answer, a pending sign-up taken over, look-alike names, logins sent by other sites.
#include <gtest/gtest.h>

#include <atomic>
#include <regex>

#include "ServerFixture.h"
#include "auth/Tokens.h"
#include "proto/Query.h"

namespace zavelle::server::test {
namespace {

using AccountServerTest = ServerFixture;

// The cases can write a form as a braced list. Params is a multimap, so a name given twice would
// be sent twice.
httplib::Params formOf(std::initializer_list<std::pair<std::string, std::string>> pairs) {
    httplib::Params params;
    for (const auto& [name, value] : pairs) params.emplace(name, value);
    return params;
}

// Picks the hidden token out of a form page. It gives an empty string when there is none, and
// relies on the name coming right before the value in the markup.
std::string formToken(const std::string& page) {
    std::smatch match;
    if (!std::regex_search(page, match, std::regex("name=\"token\" value=\"([0-9A-Za-z_.-]+)\"")))
        return {};
    // The match only points into the page, so the token is returned as a string of its own.
    return match[1];
}

// Returns the link without scheme and host, so that a client already bound to the server under
// test can fetch it. The path goes into the pattern as it is, so characters special to a regex
// would act as such.
std::string linkIn(const std::string& body, const std::string& path) {
    std::smatch match;
    if (!std::regex_search(body, match, std::regex("https?://[^/\\s]+(" + path + "[^\\s]*)")))
        return {};
    return match[1];
}

// Adds clients that choose their own loopback address to the fixture, so one machine can play many
// visitors, and turns the send and login exchanges into single numbers that the tables can
// compare.
class AccountServer : public AccountServerTest {
  protected:
    // A client whose connections come from `address` (any of 127.0.0.0/8).
    httplib::Client from(const std::string& address) const {
        httplib::Client c = client();
        c.set_interface(address);
        return c;
    }
    // The statement must give a number in the first column of its first row, as a COUNT does.
    std::int64_t rows(const char* sql) {
        auto connection = db_->acquire(false);
        Rows result;
        std::string error;
        EXPECT_TRUE(connection->run({"count_rows", sql}, {}, &result, error)) << error;
        return result.integer(0, 0);
    }
    // Fetches the form and posts its token from the same address, as a visitor would. It returns
    // the status of the post, or -1 when either request got no answer.
    int sendFrom(const std::string& address, const std::string& sender) {
        auto c = from(address);
        // The sender serves as computer id too, so a new sender is also a new computer and only
        // the limits on addresses and on the total can stop it. The recipient stays the same
        // throughout.
        auto page = c.Get(("/sendgamefromgame.asp?computerid=" + sender + "&from=" +
                           percentEncode(sender) + "&to=friend%40example.org")
                              .c_str());
        if (!page) return -1;
        auto sent = c.Post("/sendgamefromgame.asp", formOf({{"token", formToken(page->body)}}));
        return sent ? sent->status : -1;
    }
    // Gives 1 for a login that worked, 0 for a wrong address or password, -1 for no answer and
    // otherwise the HTTP status, such as 429.
    int login(const std::string& address, const std::string& email, const std::string& password,
              std::string* retryAfter = nullptr) {
        auto r = from(address).Post("/user/login", formOf({{"email", email}, {"password", password}}));
        if (!r) return -1;
        if (retryAfter) *retryAfter = r->get_header_value("Retry-After");
        // Success and failure both answer with a redirect, so only its target tells them apart.
        if (r->status == 303)
            return r->get_header_value("Location").find("login=failed") == std::string::npos ? 1 : 0;
        return r->status;
    }
};

TEST_P(AccountServer, SendFormsStoreNothingAndForgedOnesAreRefused) {
    // The count is compared with this one rather than with zero, so rows already there do not
    // matter.
    const std::int64_t before = rows("SELECT COUNT(*) FROM tokens");
    std::string token;
    for (int i = 0; i < 40; ++i) {
        auto page = client().Get(
            "/sendgamefromgame.asp?computerid=X&from=anna%40example.se&to=bo%40example.se");
        ASSERT_TRUE(page);
        token = formToken(page->body);
    }
    EXPECT_EQ(rows("SELECT COUNT(*) FROM tokens"), before) << "a form is no row";
    ASSERT_FALSE(token.empty());
    // Another recipient put into the token breaks its signature.
    std::string payload = token.substr(token.find('.') + 1);
    payload = payload.substr(0, payload.find('.'));
    std::string forged = token;
    // Flips a bit in the middle of the payload, the part between the two dots, and leaves the
    // expiry and the signature untouched.
    forged[token.find('.') + 1 + payload.size() / 2] ^= 2;
    // Changed content, a signature one character too long and a made-up token all get the same
    // 410.
    for (const std::string& bad : {forged, token + "x", std::string("1.2.3")})
        EXPECT_EQ(client().Post("/sendgamefromgame.asp", formOf({{"token", bad}}))->status, 410)
            << bad;
    EXPECT_TRUE(mailer_.sent().empty());
}

TEST_P(AccountServer, SendingIsLimitedPerAddressNetworkAndInAll) {
    // The fixture's server is already running, so it is stopped and started again with the small
    // limits.
    stop();
    ServerConfig config = testConfig();
    config.sendsPerAddressPerHour = 2;
    config.sendsPerNetworkPerHour = 3;
    config.sendsPerHour = 5;
    start(config);
    struct Step {
        const char* address;
        int status;
    } steps[] = {
        {"127.0.0.2", 200}, {"127.0.0.2", 200}, {"127.0.0.2", 429},  // the address's two
        {"127.0.0.3", 200}, {"127.0.0.4", 429},                      // the /24's three
        {"127.0.1.2", 200}, {"127.0.2.2", 200}, {"127.0.3.2", 429},  // five in all
    };
    int i = 0;
    for (const Step& step : steps) {
        std::string sender = "sender" + std::to_string(i++) + "@example.se";
        EXPECT_EQ(sendFrom(step.address, sender), step.status) << step.address << " " << sender;
    }
    // Each sender was asked; the friend got nothing yet.
    auto mails = mailer_.sent();
    // The five answers of 200 give five mails, one to each sender.
    EXPECT_EQ(mails.size(), 5u);
    for (const MailMessage& mail : mails) EXPECT_NE(mail.to, "friend@example.org");
}

TEST_P(AccountServer, FailedLoginsWaitLongerAndLongerPerAccountAndPerAddress) {
    // Atomic because the server's threads read the time while the test moves it forward.
    std::atomic<std::int64_t> now{1'800'000'000};
    stop();
    clock_ = [&] { return now.load(); };
    ServerConfig config = testConfig();
    config.loginFailuresPerAccount = 3;
    config.loginFailuresPerAddress = 5;
    start(config);
    addMember("anna@example.se", "hemligt1", "Anna");

    // Three free failures for an account, then a wait: refused before any password check,
    // even with the right password and from elsewhere, and the game's registration too.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(login("127.0.0.2", "anna@example.se", "wrong-1"), 0);
    std::string retry;
    // Compared again after the three refusals below, which must not have cost a single password
    // check.
    std::uint64_t checks = passwords_->checks();
    EXPECT_EQ(login("127.0.0.2", "anna@example.se", "hemligt1", &retry), 429);
    EXPECT_EQ(retry, "1");
    EXPECT_EQ(login("127.0.0.9", "anna@example.se", "hemligt1"), 429);
    int status = 0;
    // The game's form gets 503 where the web login gets 429.
    registerForm(form("anna@example.se", "hemligt1", 10), nullptr, &status);
    EXPECT_EQ(status, 503);
    EXPECT_EQ(passwords_->checks(), checks);
    // The wait doubles with each failure after it.
    now += 1;
    // One second was enough, so the three refused tries did not count as failures: six failures
    // would have meant a wait of eight seconds. This fourth failure makes the next wait two
    // seconds.
    EXPECT_EQ(login("127.0.0.2", "anna@example.se", "wrong-2"), 0);
    now += 1;
    // One of the two seconds has passed, so Retry-After gives the one that is left, not the whole
    // wait.
    EXPECT_EQ(login("127.0.0.2", "anna@example.se", "hemligt1", &retry), 429);
    EXPECT_EQ(retry, "1");
    now += 1;
    EXPECT_EQ(login("127.0.0.2", "anna@example.se", "hemligt1"), 1) << "the right one, in time";
    // Without a new count this would be the fifth failure in a row; after the success it is the
    // first.
    EXPECT_EQ(login("127.0.0.2", "anna@example.se", "wrong-3"), 0) << "and the count starts again";

    // An unknown address is throttled just like a member's.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(login("127.0.0.3", "nobody@example.se", "wrong-1"), 0);
    // If only members were made to wait, the 429 itself would tell who is a member.
    EXPECT_EQ(login("127.0.0.3", "nobody@example.se", "wrong-1", &retry), 429);
    EXPECT_EQ(retry, "1");

    // One address guessing at many accounts: five free failures.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(login("127.0.0.4", "x" + std::to_string(i) + "@example.se", "wrong-1"), 0);
    // This account has no failures yet, so the refusal can come only from the address.
    EXPECT_EQ(login("127.0.0.4", "y@example.se", "wrong-1"), 429);
    EXPECT_EQ(login("127.0.0.5", "y@example.se", "wrong-1"), 0) << "another address goes on";
    // An hour later all is forgotten.
    now += 3601;
    // Both counts must have lapsed here: the five failures of the address and the one that the
    // account got from 127.0.0.5.
    EXPECT_EQ(login("127.0.0.4", "y@example.se", "wrong-1"), 0);
}

TEST_P(AccountServer, MembersAndStrangersGetTheSameWorkAndAnswer) {
    addMember("anna@example.se", "hemligt1", "Anna");
    // A login costs one password check whether or not the address is a member's.
    for (const char* email : {"anna@example.se", "nobody@example.se"}) {
        // The difference is taken for each address, so a quick answer for strangers that skipped
        // the hash would show.
        std::uint64_t before = passwords_->checks();
        EXPECT_EQ(login("127.0.0.2", email, "wrong-1"), 0) << email;
        EXPECT_EQ(passwords_->checks(), before + 1) << email;
    }
    // The forgotten-password page answers alike, before and past the day's mails.
    auto answer = [&](const std::string& email) {
        auto r = client().Post("/getpass.asp", formOf({{"mail", email}}));
        EXPECT_TRUE(r);
        std::string body = r ? r->body : std::string();
        // The page may repeat the address that was typed in. Replacing it leaves only differences
        // that would give a member away, and the loop ends because the replacement does not
        // contain the address.
        for (std::size_t at; (at = body.find(email)) != std::string::npos;)
            body.replace(at, email.size(), "ADDRESS");
        // The status goes in front of the body, so one comparison covers both.
        return std::to_string(r ? r->status : -1) + body;
    };
    const std::string stranger = answer("nobody@example.se");
    // The last two requests go past the limit for an address and must still look like the
    // stranger's answer.
    for (int i = 0; i < config_.mailsPerAddress + 2; ++i)
        EXPECT_EQ(answer("anna@example.se"), stranger) << i;
    // Exactly the limit: neither the two extra requests nor the stranger's may add a mail.
    EXPECT_EQ(mailer_.waitFor(static_cast<std::size_t>(config_.mailsPerAddress), 5).size(),
              static_cast<std::size_t>(config_.mailsPerAddress));
}

TEST_P(AccountServer, ASecondSignUpOfAPendingAddressTakesNothingOver) {
    // Both sign-ups use the same address with their own name and password, and both mails go to
    // its owner.
    auto signUp = [&](const std::string& name, const std::string& password) {
        return client()
            .Post("/signup", formOf({{"email", "cilla@example.se"},
                                     {"name", name},
                                     {"password", password},
                                     {"password2", password}}))
            ->status;
    };
    ASSERT_EQ(signUp("Cilla", "Cillas-eget9"), 200);
    ASSERT_EQ(signUp("Mallory", "Mallorys-9x"), 200);
    auto mails = mailer_.sent();
    ASSERT_EQ(mails.size(), 2u);
    // The second mail has to tell the owner that somebody signed up with the address again.
    EXPECT_NE(mails[1].body.find("again"), std::string::npos) << mails[1].body;
    auto tokenOf = [&](const MailMessage& mail) {
        // Opening the link only shows a form; the account is confirmed by posting the form's token
        // together with the password.
        return formToken(client().Get(linkIn(mail.body, "/confirm").c_str())->body);
    };
    const std::string own = tokenOf(mails[0]), stranger = tokenOf(mails[1]);
    auto confirm = [&](const std::string& token, const std::string& password) {
        return client()
            .Post("/confirm", formOf({{"token", token}, {"password", password}}))
            ->status;
    };
    // The owner opening the stranger's link cannot confirm it with their own password.
    EXPECT_EQ(confirm(stranger, "Cillas-eget9"), 403);
    // The link alone is not enough either. The refusal must leave it usable, since the same token
    // succeeds below.
    EXPECT_EQ(confirm(own, ""), 403);
    // The game's answer is 2 while the address is unconfirmed, 0 once it is confirmed and 3 for
    // the password of the other sign-up.
    EXPECT_EQ(registerForm(form("cilla@example.se", "Cillas-eget9", 10)), 2);
    EXPECT_EQ(confirm(own, "Cillas-eget9"), 200);
    EXPECT_EQ(registerForm(form("cilla@example.se", "Cillas-eget9", 10)), 0);
    EXPECT_EQ(registerForm(form("cilla@example.se", "Mallorys-9x", 10)), 3);
    // The confirmed member carries the name from the owner's own sign-up, not from the later one.
    EXPECT_NE(topJson().find("\"player\":\"Cilla\""), std::string::npos) << topJson();
    EXPECT_EQ(confirm(stranger, "Mallorys-9x"), 410) << "confirmed: the other links are gone";
}

TEST_P(AccountServer, WeakPasswordsAndNamesLikeAnothersAreRefused) {
    addMember("anna@example.se", "hemligt1", "Anna Berg");
    struct Case {
        const char* name;
        const char* password;
        const char* message;
    } cases[] = {
        {"Cilla", "123456", "too easy to guess"},
        {"Cilla", "aaaaaa", "too easy to guess"},
        {"Cilla", "      ", "too easy to guess"},
        {"Cilla", "password1", "too easy to guess"},
        {"anna berg", "Cillas-eget9", "is taken"},
        {"AnnaBerg", "Cillas-eget9", "is taken"},
        {"\xD0\x90nna  Berg", "Cillas-eget9", "is taken"},  // a Cyrillic A
        {"Cilla\xE2\x80\xAE", "Cillas-eget9", "A name is 1 to 24"},
        {"\xE2\x80\x8F" "Cilla", "Cillas-eget9", "A name is 1 to 24"},
    };
    // Each case has a single fault: the bad passwords come with a free name and the bad names with
    // a good password. The message is compared too, because the status is 400 for all of them.
    for (const Case& c : cases) {
        auto r = client().Post("/signup", formOf({{"email", "cilla@example.se"},
                                                  {"name", c.name},
                                                  {"password", c.password},
                                                  {"password2", c.password}}));
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 400) << c.name << " " << c.password;
        EXPECT_NE(r->body.find(c.message), std::string::npos) << c.name << " " << c.password;
    }
    EXPECT_TRUE(mailer_.sent().empty());
    // The one row is the member added at the start.
    EXPECT_EQ(rows("SELECT COUNT(*) FROM members"), 1);
}

TEST_P(AccountServer, LoginsSentByAnotherSiteAreRefused) {
    addMember("anna@example.se", "hemligt1", "Anna");
    // The game logs in with a plain GET that has the address and password in the query, so this
    // route needs the same check as the posted form.
    const std::string game = "/user/default.asp?loginname=anna%40example.se&loginpassword=hemligt1";
    struct Case {
        bool post;
        httplib::Headers headers;
        int status;
    } cases[] = {
        {true, {{"Origin", "http://evil.example"}}, 403},
        {true, {{"Origin", "null"}}, 403},
        {true, {{"Referer", "http://evil.example/page"}}, 403},
        {true, {{"Sec-Fetch-Site", "cross-site"}}, 403},
        {true, {{"Origin", "http://127.0.0.1:1"}}, 303},  // the public address
        {true, {{"Sec-Fetch-Site", "same-origin"}}, 303},
        {true, {}, 303},
        {false, {{"Sec-Fetch-Site", "cross-site"}}, 403},
        {false, {{"Referer", "http://127.0.0.1.evil.example/"}}, 403},
        {false, {{"Sec-Fetch-Site", "none"}}, 303},  // opened by the game
    };
    for (const Case& c : cases) {
        auto r = c.post ? client().Post("/user/login", c.headers,
                                        formOf({{"email", "anna@example.se"},
                                                {"password", "hemligt1"}}))
                        : client().Get(game.c_str(), c.headers);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, c.status) << c.post << " " << (c.headers.empty() ? "" : c.headers.begin()->second);
        // A refusal must not set a cookie either, or the other site would have logged the visitor
        // in after all.
        EXPECT_EQ(r->has_header("Set-Cookie"), c.status == 303);
    }
    // The server's own origin as the browser's Host names it.
    auto own = client().Post("/user/login",
                             {{"Origin", "http://127.0.0.1:" + std::to_string(port_)}},
                             formOf({{"email", "anna@example.se"}, {"password", "hemligt1"}}));
    // The port differs from the one in the public address, so this origin can be accepted only by
    // comparing it with the Host header.
    EXPECT_EQ(own->status, 303);
}

// Parameterised tests run only when instantiated; this gives every one of them a run on each
// database.
INSTANTIATE_TEST_SUITE_P(Backends, AccountServer, testing::ValuesIn(backends()), backendName);

}  // namespace
}  // namespace zavelle::server::test
