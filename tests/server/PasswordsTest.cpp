// Password hashes: Argon2id strings that carry their limits, and a bounded wait for a slot.
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "auth/Passwords.h"
#include "auth/Tokens.h"

namespace zavelle::server {
namespace {

TEST(PasswordsTest, HashesVerifyAndCarryTheirLimits) {
    std::string error;
    ASSERT_TRUE(Passwords::initialise(error));
    Passwords small({1, std::size_t{1} << 20}, 2);
    std::string hash;
    ASSERT_TRUE(small.hash("hemligt\xC3\xA5", hash));
    EXPECT_EQ(hash.rfind("$argon2id$", 0), 0u) << hash;
    EXPECT_EQ(small.verify("hemligt\xC3\xA5", hash), PasswordCheck::Match);
    EXPECT_EQ(small.verify("hemligt", hash), PasswordCheck::Mismatch);
    EXPECT_EQ(small.verify("x", "not a hash"), PasswordCheck::Mismatch);
    EXPECT_FALSE(small.needsRehash(hash));
    // Other limits still verify the old hash, and ask for a new one.
    Passwords larger({2, std::size_t{2} << 20}, 2);
    EXPECT_EQ(larger.verify("hemligt\xC3\xA5", hash), PasswordCheck::Match);
    EXPECT_TRUE(larger.needsRehash(hash));
    EXPECT_FALSE(Passwords::limitsValid({0, std::size_t{1} << 20}, error));
    EXPECT_FALSE(Passwords::limitsValid({1, 1024}, error));
}

TEST(PasswordsTest, RefusesWhenTheQueueIsFull) {
    // One slot, one waiting place: a third hash at once is refused, not queued.
    Passwords slow({3, std::size_t{128} << 20}, 1, 1);
    auto first = std::async(std::launch::async, [&] {
        std::string hash;
        return slow.hash("one", hash);
    });
    while (slow.busy() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    auto second = std::async(std::launch::async, [&] {
        std::string hash;
        return slow.hash("two", hash);
    });
    while (slow.waiting() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::string hash;
    EXPECT_FALSE(slow.hash("three", hash));
    EXPECT_EQ(slow.verify("three", "$argon2id$v=19$m=1024,t=1,p=1$c29tZXNhbHQ$aGFzaA"),
              PasswordCheck::Busy);
    EXPECT_TRUE(first.get());
    EXPECT_TRUE(second.get());
}

TEST(TokensTest, RandomHexAndItsHash) {
    std::string a = newToken(), b = newToken();
    EXPECT_TRUE(looksLikeToken(a));
    EXPECT_NE(a, b);
    EXPECT_TRUE(looksLikeToken(tokenHash(a)));
    EXPECT_EQ(tokenHash(a), tokenHash(a));
    EXPECT_NE(tokenHash(a), tokenHash(b));
    EXPECT_NE(tokenHash(a), a);
    EXPECT_FALSE(looksLikeToken(a.substr(1)));
    EXPECT_FALSE(looksLikeToken(std::string(64, 'G')));
    EXPECT_FALSE(looksLikeToken(std::string(64, 'A')));  // upper case is not ours
}

}  // namespace
}  // namespace zavelle::server
