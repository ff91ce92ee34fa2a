// Password hashes: Argon2id strings that carry their limits, and a bounded wait for a slot.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <future>
#include <thread>

#include "auth/Passwords.h"
#include "auth/Tokens.h"

namespace zavelle::server {
namespace {

// A hash string carries the limits it was made with, so verify needs only the string, while
// needsRehash compares those limits with the object's own.
TEST(PasswordsTest, HashesVerifyAndCarryTheirLimits) {
    std::string error;
    ASSERT_TRUE(Passwords::initialise(error));
    // The limits are one pass and 1 MiB, given in bytes, which keeps the test quick; the 2 is the
    // number of slots.
    Passwords small({1, std::size_t{1} << 20}, 2);
    std::string hash;
    ASSERT_TRUE(small.hash("hemligt\xC3\xA5", hash));
    // rfind with position 0 can match only at the start, so this is a prefix check.
    EXPECT_EQ(hash.rfind("$argon2id$", 0), 0u) << hash;
    EXPECT_EQ(small.verify("hemligt\xC3\xA5", hash), PasswordCheck::Match);
    EXPECT_EQ(small.verify("hemligt", hash), PasswordCheck::Mismatch);
    // A string that is no hash counts as a mismatch, not as a failure of the check.
    EXPECT_EQ(small.verify("x", "not a hash"), PasswordCheck::Mismatch);
    EXPECT_FALSE(small.needsRehash(hash));
    // Other limits still verify the old hash, and ask for a new one.
    Passwords larger({2, std::size_t{2} << 20}, 2);
    EXPECT_EQ(larger.verify("hemligt\xC3\xA5", hash), PasswordCheck::Match);
    EXPECT_TRUE(larger.needsRehash(hash));
    EXPECT_FALSE(Passwords::limitsValid({0, std::size_t{1} << 20}, error));
    // The memory limit is in bytes, so 1024 is one KiB and too little.
    EXPECT_FALSE(Passwords::limitsValid({1, 1024}, error));
}

TEST(PasswordsTest, RefusesWhenTheQueueIsFull) {
    // One slot, one waiting place: a third hash at once is refused, not queued.
    Passwords slow({3, std::size_t{128} << 20}, 1, 1);
    // The first hash must be seen as busy before the second starts, and the second as waiting
    // before the third is tried. Without the two polling loops the calls could arrive in another
    // order.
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
    // The hash is well formed and cheap to check, so Busy can only come from the full queue. A
    // caller can thus tell overload from a wrong password.
    EXPECT_EQ(slow.verify("three", "$argon2id$v=19$m=1024,t=1,p=1$c29tZXNhbHQ$aGFzaA"),
              PasswordCheck::Busy);
    // Refusing the third call must not disturb the one running or the one queued.
    EXPECT_TRUE(first.get());
    EXPECT_TRUE(second.get());
}

// The server program, whose hidden subcommand is the hash worker.
HashWorkerProgram workerProgram() { return {ZAVELLE_SERVER_PROGRAM, {"hash-worker"}}; }

// Hashes made in worker processes and in this process must be interchangeable, so the table below
// checks each kind on both sides.
TEST(HashWorkersTest, HashesMadeInWorkersAndHereAreOneKind) {
    std::string error;
    ASSERT_TRUE(Passwords::initialise(error));
    Passwords pooled({1, std::size_t{1} << 20}, 2);
    ASSERT_TRUE(pooled.startWorkers(workerProgram(), error)) << error;
    ASSERT_NE(pooled.workers(), nullptr);
    for (int pid : pooled.workers()->processIds()) {
        EXPECT_GT(pid, 0);
        EXPECT_NE(pid, ::getpid());
    }
    // No workers are started for this one, so it hashes in this process.
    Passwords local({1, std::size_t{1} << 20}, 2);
    std::string fromWorker, fromHere;
    // The explicit length of 10 takes seven letters, the two bytes of å and the NUL. Without it
    // the constructor would stop before the NUL.
    const std::string password("hemligt\xC3\xA5\0x", 10);  // a NUL inside goes along too
    ASSERT_TRUE(pooled.hash(password, fromWorker));
    ASSERT_TRUE(local.hash(password, fromHere));
    // The m field counts KiB, so 1 MiB shows as m=1024, and one pass as t=1.
    EXPECT_EQ(fromWorker.rfind("$argon2id$v=19$m=1024,t=1,p=1$", 0), 0u) << fromWorker;
    // The two mismatches with shortened passwords lack only the final NUL, so they would match if
    // the password were cut there on its way to a worker. The last case drops one character from
    // the hash.
    struct Case {
        Passwords* checker;
        std::string password;
        std::string hash;
        PasswordCheck expected;
    } cases[] = {
        {&pooled, password, fromHere, PasswordCheck::Match},
        {&local, password, fromWorker, PasswordCheck::Match},
        {&pooled, password, fromWorker, PasswordCheck::Match},
        {&pooled, "hemligt\xC3\xA5", fromWorker, PasswordCheck::Mismatch},
        {&pooled, password.substr(0, 9), fromWorker, PasswordCheck::Mismatch},
        {&pooled, password, "not a hash", PasswordCheck::Mismatch},
        {&pooled, password, fromWorker.substr(0, fromWorker.size() - 1), PasswordCheck::Mismatch},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.checker->verify(c.password, c.hash), c.expected) << c.password << " " << c.hash;
}

TEST(HashWorkersTest, ProgramsThatAreNoWorkersAreRefusedAtTheStart) {
    // The first program cannot be started at all. The second starts but exits at once without
    // acting as a worker, so it needs a different message.
    struct Case {
        HashWorkerProgram program;
        const char* message;
    } cases[] = {
        {{"/no/such/program", {}}, "cannot start the hash worker /no/such/program"},
        {{"/bin/true", {}}, "the hash worker /bin/true did not start"},
    };
    for (const Case& c : cases) {
        Passwords passwords({1, std::size_t{1} << 20}, 2);
        std::string error;
        EXPECT_FALSE(passwords.startWorkers(c.program, error));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        // After a failed start no pool is left behind, and hashing goes on in this process.
        EXPECT_EQ(passwords.workers(), nullptr);
        std::string hash;
        EXPECT_TRUE(passwords.hash("still works here", hash));  // in this process
    }
}

TEST(HashWorkersTest, AWorkerThatDiesFailsItsCheckAndIsReplaced) {
    std::string error;
    ASSERT_TRUE(Passwords::initialise(error));
    // One worker, and a hash slow enough to be killed in the middle of.
    Passwords slow({3, std::size_t{256} << 20}, 1);
    ASSERT_TRUE(slow.startWorkers(workerProgram(), error)) << error;
    std::string hash;
    // This hash is made before the kill and is right for the password, so the check below could
    // end as a match if its worker lived.
    ASSERT_TRUE(slow.hash("hemligt1", hash));
    int first = slow.workers()->processIds().at(0);
    auto pending = std::async(std::launch::async, [&] { return slow.verify("hemligt1", hash); });
    while (slow.busy() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // busy() shows that the slot is taken; the short sleep gives the worker time to be in the
    // middle of the hash.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_EQ(::kill(first, SIGKILL), 0);
    EXPECT_EQ(pending.get(), PasswordCheck::Failed) << "a dead worker's check is no match";
    // The next check goes to a new worker.
    EXPECT_EQ(slow.verify("hemligt1", hash), PasswordCheck::Match);
    // One death, one replacement: the count rises once, and the process id below must differ from
    // the killed one.
    EXPECT_EQ(slow.workers()->replaced(), 1u);
    int second = slow.workers()->processIds().at(0);
    EXPECT_GT(second, 0);
    EXPECT_NE(second, first);
    // And a hash on a worker that dies is no hash.
    auto made = std::async(std::launch::async, [&] {
        // The hash or the word "failed" comes back as one string, so the future can be compared
        // directly.
        std::string out;
        return slow.hash("hemligt2", out) ? out : std::string("failed");
    });
    while (slow.busy() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_EQ(::kill(second, SIGKILL), 0);
    EXPECT_EQ(made.get(), "failed");
}

TEST(TokensTest, RandomHexAndItsHash) {
    std::string a = newToken(), b = newToken();
    EXPECT_TRUE(looksLikeToken(a));
    EXPECT_NE(a, b);
    // The hash of a token has the same form as a token, 64 lower-case hexadecimal digits, so the
    // form alone does not tell them apart.
    EXPECT_TRUE(looksLikeToken(tokenHash(a)));
    EXPECT_EQ(tokenHash(a), tokenHash(a));
    EXPECT_NE(tokenHash(a), tokenHash(b));
    EXPECT_NE(tokenHash(a), a);
    // One character short gives 63, which is refused.
    EXPECT_FALSE(looksLikeToken(a.substr(1)));
    EXPECT_FALSE(looksLikeToken(std::string(64, 'G')));
    EXPECT_FALSE(looksLikeToken(std::string(64, 'A')));  // upper case is not ours
}

}  // namespace
}  // namespace zavelle::server
