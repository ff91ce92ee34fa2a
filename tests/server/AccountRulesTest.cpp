// The rules under the member and mail pages, without a server: password slots kept for the
// game and waited for within a deadline, signed form tokens, client networks, the login
// delay, mailbox keys, display name keys and weak passwords.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>
#include <vector>

#include "app/App.h"
#include "auth/FormTokens.h"
#include "auth/Names.h"
#include "auth/Passwords.h"
#include "auth/Throttle.h"
#include "mail/Addresses.h"

namespace zavelle::server {
namespace {

// Hashes slow enough to watch the slots while they run (a few hundred milliseconds).
constexpr PasswordLimits kSlow{3, std::size_t{128} << 20};

// Polls each millisecond for up to ten seconds and returns either way without reporting a timeout,
// so the expectation after a call is what shows that the condition never came true.
void waitUntil(const std::function<bool()>& condition) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TEST(PasswordSlotsTest, RegistrationsHaveSlotsOthersNeverTake) {
    std::string error;
    ASSERT_TRUE(Passwords::initialise(error));
    // Two slots, up to eight callers in line, and one of the slots kept for registrations.
    Passwords passwords(kSlow, 2, 8, 1);
    std::string hash;
    ASSERT_TRUE(passwords.hash("hemligt1", hash, HashUse::Registration));
    auto check = [&](HashUse use) {
        // The use is captured by value because check's parameter is gone once check returns, while
        // the new thread may still be starting. The rest is captured by reference and outlives the
        // futures, whose destructors wait for their threads.
        return std::async(std::launch::async, [&, use] { return passwords.verify("hemligt1", hash, use); });
    };
    auto login1 = check(HashUse::Other);
    // The first login must hold its slot before the second starts, or it would not be certain
    // which of them runs and which waits.
    waitUntil([&] { return passwords.busy() == 1; });
    auto login2 = check(HashUse::Other);
    waitUntil([&] { return passwords.waiting() == 1; });
    // A login let in wrongly might be counted as waiting for just a moment, so the state gets 30
    // ms to settle before it is checked.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    // The second login waits although a slot is free: that one is the game's.
    EXPECT_EQ(passwords.busy(), 1u);
    EXPECT_EQ(passwords.waiting(), 1u);
    auto registration = check(HashUse::Registration);
    // One login plus the registration makes two busy slots. This needs the first login to be
    // running still, which is why the hash is a slow one.
    waitUntil([&] { return passwords.busy() == 2; });
    EXPECT_EQ(passwords.busy(), 2u);
    EXPECT_EQ(passwords.waiting(), 1u) << "the registration went past the waiting login";
    EXPECT_EQ(registration.get(), PasswordCheck::Match);
    EXPECT_EQ(login1.get(), PasswordCheck::Match);
    EXPECT_EQ(login2.get(), PasswordCheck::Match);
}

TEST(PasswordSlotsTest, WorkersKeptForRegistrationsServeThemFirst) {
    std::string error;
    ASSERT_TRUE(Passwords::initialise(error));
    // Two workers, the first the game's; no admission in front (HashWorkers alone).
    HashWorkers workers;
    ASSERT_TRUE(workers.start({ZAVELLE_SERVER_PROGRAM, {"hash-worker"}}, 2, error, 1)) << error;
    // The logins check a slow hash, the registration a quick one: with a worker kept for it,
    // the registration is done while the first login still holds the other worker; waiting
    // behind the logins, it would be done after one of them at least.
    std::string slow, quick;
    // Both hashes are of the same password and differ only in cost. verify is passed no limits, so
    // the hash it is given decides how long a check takes.
    ASSERT_EQ(workers.hash("hemligt1", kSlow.opsLimit, kSlow.memLimitBytes, slow),
              WorkerAnswer::Ok);
    ASSERT_EQ(workers.hash("hemligt1", 1, std::size_t{1} << 20, quick), WorkerAnswer::Ok);
    // Counts the checks as they finish, on whichever thread: the first to finish gets 1, the last
    // 3.
    std::atomic<int> order{0};
    auto check = [&](const std::string& hash, HashUse use) {
        return std::async(std::launch::async, [&, use] {
            EXPECT_EQ(workers.verify("hemligt1", hash, use), WorkerAnswer::Ok);
            return ++order;
        });
    };
    auto login1 = check(slow, HashUse::Other);
    // The pauses put the calls in order: the first login gets 15 ms to take its worker and the
    // second 15 ms to get in line. The slow check must therefore last longer than these 30 ms and
    // the quick check together.
    std::this_thread::sleep_for(std::chrono::milliseconds(15));
    auto login2 = check(slow, HashUse::Other);  // waits: the free worker is the game's
    std::this_thread::sleep_for(std::chrono::milliseconds(15));
    auto registration = check(quick, HashUse::Registration);
    // The place is 1 only if neither login had finished before the registration did.
    EXPECT_EQ(registration.get(), 1) << "the registration waited behind a login";
    login1.get();
    login2.get();
}

TEST(PasswordSlotsTest, ManyAtOnceWaitTheirTurnAndAWaitHasADeadline) {
    std::string error;
    ASSERT_TRUE(Passwords::initialise(error));
    {
        // As the server's defaults give it on two processors: 64 request threads may wait.
        Passwords passwords({1, std::size_t{1} << 20}, 2, 64, 1, std::chrono::milliseconds(8000));
        std::string hash;
        ASSERT_TRUE(passwords.hash("hemligt1", hash));
        std::vector<std::future<PasswordCheck>> checks;
        for (int i = 0; i < 64; ++i)
            checks.push_back(std::async(std::launch::async, [&] {
                // The 64 calls fit the 64 waiting places even if none had a slot yet, so a refusal
                // could come only from the deadline. The cheap hash lets two slots work through
                // them all within the eight seconds.
                return passwords.verify("hemligt1", hash, HashUse::Registration);
            }));
        int matched = 0;
        // get waits for each call in turn, and a match adds one.
        for (auto& c : checks) matched += c.get() == PasswordCheck::Match;
        EXPECT_EQ(matched, 64) << "every one answered, none refused as busy";
    }
    {
        // One slot held by a slow hash: the next waits 50 ms, then is refused and leaves
        // the line.
        Passwords passwords(kSlow, 1, 4, 0, std::chrono::milliseconds(50));
        auto slow = std::async(std::launch::async, [&] {
            std::string out;
            return passwords.hash("slow", out);
        });
        // Without this wait the late call could reach the only slot first and succeed.
        waitUntil([&] { return passwords.busy() == 1; });
        std::string out;
        EXPECT_FALSE(passwords.hash("late", out));
        // A caller that gives up must also leave the count, or it would go on using up one of the
        // four waiting places.
        EXPECT_EQ(passwords.waiting(), 0u);
        // Collecting the slow hash first means that its call has returned the slot. Otherwise the
        // next hash could run into the 50 ms deadline as well.
        EXPECT_TRUE(slow.get());
        EXPECT_TRUE(passwords.hash("after", out)) << "the slot is free again";
    }
}

TEST(PasswordSlotsTest, AnUnknownLoginCostsOneCheckAndNeverMatches) {
    std::string error;
    ASSERT_TRUE(Passwords::initialise(error));
    Passwords passwords({1, std::size_t{1} << 20}, 2);
    for (const char* password : {"", "hemligt1", "x"}) {
        // Read anew for each password, so that every one of them, the empty one included, is shown
        // to cost exactly one check.
        std::uint64_t before = passwords.checks();
        EXPECT_EQ(passwords.verifyNobody(password), PasswordCheck::Mismatch);
        EXPECT_EQ(passwords.checks(), before + 1);
    }
}

TEST(FormTokensTest, SignedTokensOpenOnlyAsMadeAndWhileLive) {
    std::string error;
    ASSERT_TRUE(Passwords::initialise(error));
    // The keys have the same length and differ only in content, so the other signer's refusal
    // comes from the key itself.
    FormSigner signer(std::string(40, 'k')), other(std::string(40, 'j'));
    const std::string token = signer.sign("sendgame", 1000, R"({"to":"a@b.se"})");
    std::string tampered = token;
    // Flips one bit in the second character after the first dot, inside the signed payload, and
    // leaves the token's length and dots as they were.
    tampered[token.find('.') + 2] ^= 1;
    // Puts 2000 in place of the leading 1000 and keeps the rest. The case is opened at 999, when
    // neither time has passed, so only the signature can turn it down.
    std::string laterExpiry = "2000" + token.substr(token.find('.'));
    struct Case {
        const FormSigner* by;
        std::string token;
        const char* kind;
        std::int64_t now;
        bool opens;
    } cases[] = {
        {&signer, token, "sendgame", 999, true},
        {&signer, token, "sendgame", 1000, false},  // expired
        {&signer, token, "sendgame-confirm", 999, false},
        {&other, token, "sendgame", 999, false},
        {&signer, tampered, "sendgame", 999, false},
        {&signer, laterExpiry, "sendgame", 999, false},
        {&signer, "", "sendgame", 0, false},
        {&signer, "1000..", "sendgame", 0, false},
        {&signer, "x.y.z", "sendgame", 0, false},
        {&signer, std::string(5000, '1'), "sendgame", 0, false},
    };
    // A token that expires at 1000 opens at 999 but not at 1000: the expiry itself is already too
    // late. The malformed tokens are tried at time 0, so their refusal does not depend on the
    // clock.
    for (const Case& c : cases) {
        std::string payload;
        std::int64_t expires = 0;
        EXPECT_EQ(c.by->open(c.token, c.kind, c.now, payload, expires), c.opens) << c.token;
        // The outputs are compared only after a successful open; nothing is expected of them after
        // a refusal.
        if (c.opens) {
            EXPECT_EQ(payload, R"({"to":"a@b.se"})");
            EXPECT_EQ(expires, 1000);
        }
    }
}

TEST(ClientKeysTest, NetworksDelaysAndMailboxes) {
    struct Network {
        const char* address;
        const char* network;
    } networks[] = {
        {"203.0.113.77", "v4:203.0.113.0/24"},
        {"::ffff:203.0.113.9", "v4:203.0.113.0/24"},
        {"2001:db8:1:2:3:4:5:6", "v6:2001:db8:1:2::/64"},
        {"2001:db8:1:2::ffff", "v6:2001:db8:1:2::/64"},
        {"not an address", "not an address"},
    };
    // An IPv4 address is cut to its first three numbers and an IPv6 address to its first four
    // groups. IPv4 written in IPv6 form gets the IPv4 key, so one client does not have two. Text
    // that is no address comes back unchanged.
    for (const Network& n : networks) EXPECT_EQ(clientNetwork(n.address), n.network) << n.address;

    struct Delay {
        std::int64_t failures, free, cap, seconds;
    } delays[] = {{0, 5, 900, 0}, {4, 5, 900, 0}, {5, 5, 900, 1}, {6, 5, 900, 2},
                  {9, 5, 900, 16}, {15, 5, 900, 900}, {400, 5, 900, 900}};
    // No delay below the free count, then one second, doubled for each further failure up to the
    // cap. With 5 free, 9 failures give 2^4 = 16 seconds, and 15 give 2^10 = 1024, cut to 900. For
    // 400 failures the power would not fit in 64 bits, so the doubling has to stop at the cap.
    for (const Delay& d : delays)
        EXPECT_EQ(loginDelay(d.failures, d.free, d.cap), d.seconds) << d.failures;

    struct Mailbox {
        const char* address;
        const char* key;
    } mailboxes[] = {
        {"Anna@Example.SE", "anna@example.se"},
        {"anna+zavelle@example.se", "anna@example.se"},
        {"anna+a+b@example.se", "anna@example.se"},
        {"a.n.n.a@example.se", "a.n.n.a@example.se"},  // dots matter elsewhere
        {"A.Nna+x@GoogleMail.com", "anna@gmail.com"},
        {"+tag@example.se", "+tag@example.se"},
    };
    // Letters become lower case, and the name is cut at its first plus sign unless that would
    // leave it empty. Only Gmail addresses lose their dots, and googlemail.com counts as
    // gmail.com.
    for (const Mailbox& m : mailboxes) EXPECT_EQ(mailboxKey(m.address), m.key) << m.address;
}

TEST(DisplayNamesTest, LookAlikesShareAKeyAndFormatCharactersAreFound) {
    // Case, accents, spaces, hyphens and invisible characters must all drop out of the key, and a
    // letter from another alphabet must count as the Latin one it resembles.
    const std::string anna = displayNameKey("Anna");
    for (const char* same : {"anna", "ANNA", " Anna ", "A n n a", "An-na", "Änna",
                             "\xD0\x90nna" /* Cyrillic A */, "Anna\xE2\x80\x8B" /* zero width */})
        EXPECT_EQ(displayNameKey(same), anna) << same;
    // A zero reads as the letter o and, below, a one as the letter l.
    EXPECT_EQ(displayNameKey("B0b"), displayNameKey("bob"));
    EXPECT_EQ(displayNameKey("Wi11e"), displayNameKey("Wille"));
    EXPECT_NE(displayNameKey("Anna"), displayNameKey("Anne"));
    // A name made up of separators alone leaves an empty key.
    EXPECT_EQ(displayNameKey(" - . _ "), "");
    // Some literals are split because B is a hexadecimal digit and would otherwise be read as part
    // of the escape before it.
    for (const char* formatted : {"Anna\xE2\x80\xAE", "\xE2\x80\x8F" "Bo", "Bo\xE2\x81\xA6x",
                                  "B\xC2\xAD" "o", "\xEF\xBB\xBF" "Bo"})
        EXPECT_TRUE(hasFormatCharacter(formatted)) << formatted;
    // Accented and Cyrillic letters are no format characters: a look-alike made with them is
    // caught by its key instead.
    for (const char* plain : {"Anna", "Åsa Öberg", "\xD0\x90nna", "Bo 2"})
        EXPECT_FALSE(hasFormatCharacter(plain)) << plain;
}

TEST(PasswordRulesTest, CommonAndTrivialPasswordsAreRefused) {
    struct Case {
        const char* password;
        const char* problem;
    } cases[] = {
        {"123456", "err_password_weak"},   {"aaaaaa", "err_password_weak"},
        {"      ", "err_password_weak"},   {"password", "err_password_weak"},
        {"qwerty12", "err_password_weak"}, {"abcdef", "err_password_weak"},
        {"kort1", "err_password"},         {"seventeen-chars!!", "err_password"},
        {"hemligt1", nullptr},             {"Ny-hemlig7", nullptr},
        {"nytt-l\xC3\xB6sen", nullptr},
    };
    // Five and seventeen characters fail on length, while six pass that rule and are then refused
    // as too easy to guess.
    for (const Case& c : cases) {
        // The password is also passed as its own repetition, so a mismatch between the two can
        // never be the problem reported.
        const char* problem = App::passwordProblem(c.password, c.password);
        // EXPECT_STREQ takes two null pointers as equal and null against text as different, so the
        // accepted passwords need no branch of their own.
        EXPECT_STREQ(problem, c.problem) << c.password;
    }
}

}  // namespace
}  // namespace zavelle::server
