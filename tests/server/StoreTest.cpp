// The store on both databases: schema, members, the best-score rule and the list, tokens,
// daily counters.
#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <map>
#include <thread>

#include "TestDatabase.h"
#include "proof/ResultWriter.h"
#include "store/Schema.h"
#include "store/Store.h"

namespace zavelle::server {
namespace {

// Each test runs once per backend on a database of its own. The helpers use fixed values that the
// tests rely on: game 27, members created at 1000 and proof links that expire at 5000. Their
// checks are reported as test failures, so a test can use the returned ids directly.
class StoreTest : public testing::TestWithParam<std::string> {
  protected:
    void SetUp() override {
        database_ = std::make_unique<test::TestDatabase>(GetParam());
        // A skip returns from SetUp here, leaving db_ and store_ null; googletest then does not
        // run the test's body, which would dereference them.
        SKIP_WITHOUT(*database_);
        db_ = database_->open();
        ASSERT_TRUE(db_);
        store_ = std::make_unique<Store>(*db_);
    }

    // The address is passed as its own lookup key too, so callers give it in lower case. A test
    // that needs address and key to differ calls addMember itself.
    std::int64_t member(const std::string& email, const std::string& name, bool confirmed = true) {
        Member m;
        m.email = email;
        m.displayName = name;
        m.passwordHash = "x";
        m.confirmed = confirmed;
        m.language = "en";
        m.createdAt = 1000;
        std::int64_t id = 0;
        std::string error;
        EXPECT_EQ(store_->addMember(m, email, id, error), StoreStatus::Ok) << error;
        return id;
    }

    // True when answered as a new best (code 0).
    bool registerScore(std::int64_t memberId, std::int64_t score, std::int64_t when,
                       bool verified = true) {
        return stored(memberId, score, when, verified).replyCode == 0;
    }

    // Without a key, the content key is made from member and time: member 3 at 2000 gives
    // "3/2000". Two calls with the same member and time therefore count as one registration sent
    // twice, so tests that want separate ones must vary the time.
    StoredRegistration stored(std::int64_t memberId, std::int64_t score, std::int64_t when,
                              bool verified = true, std::string key = {}) {
        RegistrationRecord record;
        record.memberId = memberId;
        record.receivedAt = when;
        record.clientAddress = "127.0.0.1";
        record.gameId = 27;
        record.score = score;
        record.verified = verified;
        record.reason = verified ? "" : "tamper sign";
        record.fields[0] = "who@example.se";
        record.fields[6] = "CPU \xE2\x82\xAC";  // stored as given (UTF-8)
        record.contentKey =
            key.empty() ? std::to_string(memberId) + "/" + std::to_string(when) : key;
        // A link valid until 5000; sent again, a registration's link is the newest one.
        record.proofToken = "token of " + record.contentKey;
        record.proofExpiresAt = 5000;
        StoredRegistration out;
        std::string error;
        EXPECT_TRUE(store_->addRegistration(record, out, error)) << error;
        EXPECT_GT(out.id, 0);
        // Kept by id for replayed(). A repeat returns the first id and has the same content key,
        // so it writes the same token again.
        tokens_[out.id] = record.proofToken;
        return out;
    }

    // Judges a registration made by stored(), and checks the link's rules on the way: a wrong
    // token changes nothing, the right one is kept once, and afterwards the link finds no
    // registration. The order matters, since the link can be looked up only before its result is
    // kept. A failed ASSERT leaves this helper only; the calling test goes on.
    void replayed(std::int64_t id, ReplayState state) {
        ReplayRecord record;
        record.state = state;
        record.reason = state == ReplayState::Refused ? "hash differs" : "";
        record.days = 3;
        bool kept = false;
        std::string error;
        const std::string token = tokens_[id];
        ASSERT_TRUE(store_->setReplay(id, "another token", record, kept, error)) << error;
        EXPECT_FALSE(kept);
        ProofSubject subject;
        // Looked up at 1000, well before the link expires at 5000, so NotFound further down can
        // only come from the link being used.
        ASSERT_EQ(store_->proofSubject(token, 1000, subject, error), StoreStatus::Ok) << error;
        EXPECT_EQ(subject.id, id);
        ASSERT_TRUE(store_->setReplay(id, token, record, kept, error)) << error;
        EXPECT_TRUE(kept);
        // A registration is judged by one replay: its link is used up.
        ASSERT_TRUE(store_->setReplay(id, token, record, kept, error)) << error;
        EXPECT_FALSE(kept);
        EXPECT_EQ(store_->proofSubject(token, 1000, subject, error), StoreStatus::NotFound);
    }

    // With `since` at 0 the period covers every time the tests use.
    std::vector<TopEntry> top(std::int64_t since = 0) {
        std::vector<TopEntry> entries;
        std::string error;
        EXPECT_TRUE(store_->topList(27, since, 100, entries, error)) << error;
        return entries;
    }

    // Members are destroyed in reverse order: the store goes before the connection it refers to,
    // and the connection before the database it is open on.
    std::unique_ptr<test::TestDatabase> database_;
    std::unique_ptr<Database> db_;
    std::unique_ptr<Store> store_;
    std::map<std::int64_t, std::string> tokens_;  // the proof link of each registration
};

TEST_P(StoreTest, MigratesOnceAndKnowsItsVersion) {
    // Starts at -1 so that the 0 expected below must have been written by the call. SetUp's open()
    // has already applied the schema, which leaves nothing to migrate.
    int applied = -1;
    std::string error;
    ASSERT_TRUE(migrateDatabase(*db_, applied, error)) << error;
    EXPECT_EQ(applied, 0);
    int version = 0;
    ASSERT_TRUE(schemaVersion(*db_, version, error)) << error;
    EXPECT_EQ(version, latestSchemaVersion());
}

TEST_P(StoreTest, MembersAreUniqueByAddressKey) {
    std::int64_t id = member("anna@example.se", "Anna");
    Member again;
    again.email = "ANNA@example.se";
    again.displayName = "Other";
    again.passwordHash = "y";
    std::int64_t other = 0;
    std::string error;
    // The address differs in case and the name is another one, so the key alone causes the
    // refusal.
    EXPECT_EQ(store_->addMember(again, "anna@example.se", other, error), StoreStatus::Exists);
    Member found;
    ASSERT_EQ(store_->findMemberByKey("anna@example.se", found, error), StoreStatus::Ok);
    EXPECT_EQ(found.id, id);
    EXPECT_EQ(found.displayName, "Anna");
    EXPECT_EQ(store_->findMemberByKey("bo@example.se", found, error), StoreStatus::NotFound);
    // Confirming replaces the password hash and the display name together; both are read back
    // below.
    ASSERT_TRUE(store_->confirmMember(id, "newhash", "Anna B", "annab", error));
    ASSERT_EQ(store_->findMember(id, found, error), StoreStatus::Ok);
    EXPECT_EQ(found.passwordHash, "newhash");
    EXPECT_EQ(found.displayName, "Anna B");
}

TEST_P(StoreTest, NewBestAboveEveryEarlierScoreWhateverItsJudgement) {
    std::int64_t anna = member("anna@example.se", "Anna");
    EXPECT_TRUE(registerScore(anna, 100, 2000));
    EXPECT_FALSE(registerScore(anna, 100, 2001));  // equal is not above
    EXPECT_FALSE(registerScore(anna, 50, 2002));
    // A refused form is answered as an honest one would be, and counts as one for the next.
    EXPECT_TRUE(registerScore(anna, 500, 2003, false));
    EXPECT_FALSE(registerScore(anna, 101, 2004));
    // The 101 was no new best, because the refused 500 counts for the answer. The list leaves the
    // 500 out, so 101 is Anna's best there.
    auto entries = top();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].score, 101);
    EXPECT_EQ(entries[0].player, "Anna");
    EXPECT_EQ(entries[0].when, 2004);
    EXPECT_FALSE(entries[0].verified);  // no proof
}

TEST_P(StoreTest, TheSameContentIsStoredOnceWithItsFirstAnswer) {
    std::int64_t anna = member("anna@example.se", "Anna");
    StoredRegistration first = stored(anna, 100, 2000, true, "same");
    // Only the time differs from the first; the given key makes it the same content.
    StoredRegistration again = stored(anna, 100, 2005, true, "same");
    EXPECT_FALSE(first.repeated);
    EXPECT_TRUE(again.repeated);
    EXPECT_EQ(again.id, first.id);
    EXPECT_EQ(again.replyCode, 0);  // as first answered, though 100 is no longer above 100
    replayed(first.id, ReplayState::Verified);
    // A third sending reports the judgement made in between, so a repeat returns the current
    // replay state along with the first answer.
    EXPECT_EQ(stored(anna, 100, 2006, true, "same").replay, ReplayState::Verified);
    std::size_t count = 0;
    std::string error;
    // The callback runs once for each row, so the count shows that three sendings left one
    // registration.
    ASSERT_TRUE(store_->exportRegistrations([&](const Rows&, std::size_t) { ++count; }, error));
    EXPECT_EQ(count, 1u);
}

TEST_P(StoreTest, ReplayResultsFromManyThreadsAreCommittedTogetherEachOnce) {
    std::int64_t anna = member("anna@example.se", "Anna");
    std::vector<std::int64_t> ids;
    // The times differ, so the 32 content keys do too, and each registration gets its own link.
    for (int i = 0; i < 32; ++i) ids.push_back(stored(anna, 100 + i, 2000 + i).id);
    ResultWriter writer(*store_);
    std::vector<std::thread> threads;
    // All threads add to these, so they are atomic. A bool adds 0 or 1, which makes each a count
    // of results kept.
    std::atomic<int> kept{0}, again{0};
    for (std::int64_t id : ids)
        threads.emplace_back([&, id] {
            ReplayRecord record;
            record.state = ReplayState::Verified;
            // Using the id as the number of days makes each result distinct; the highest id must
            // then come back as the most days seen.
            record.days = id;
            bool stored = false;
            std::string error;
            // at() never inserts, so the threads can read the map at the same time; operator[]
            // might change it.
            EXPECT_TRUE(writer.setReplay(id, tokens_.at(id), record, stored, error)) << error;
            kept += stored;
            // The link is used up with the result.
            EXPECT_TRUE(writer.setReplay(id, tokens_.at(id), record, stored, error)) << error;
            again += stored;
        });
    // Joined before the counters are read and before the writer and the ids the threads refer to
    // go out of scope.
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(kept.load(), 32);
    EXPECT_EQ(again.load(), 0);
    std::int64_t days = 0;
    std::string error;
    ASSERT_TRUE(store_->mostDaysSeen(27, days, error)) << error;
    EXPECT_EQ(days, ids.back());
    EXPECT_EQ(top().front().verified, true);
}

TEST_P(StoreTest, VerifiedAboveUnverifiedRefusedRemovedAndBannedNotListed) {
    std::int64_t anna = member("anna@example.se", "Anna");
    std::int64_t bo = member("bo@example.se", "Bo");
    std::int64_t cilla = member("cilla@example.se", "Cilla");
    std::int64_t dan = member("dan@example.se", "Dan");
    replayed(stored(anna, 100, 2000).id, ReplayState::Verified);
    stored(anna, 900, 2001);                                      // an old client: no proof
    replayed(stored(bo, 5000, 2002).id, ReplayState::Refused);    // a forged proof
    replayed(stored(bo, 50, 2003).id, ReplayState::Verified);
    std::int64_t cillaBest = stored(cilla, 400, 2004).id;
    replayed(cillaBest, ReplayState::Verified);
    replayed(stored(cilla, 300, 2005).id, ReplayState::Verified);
    replayed(stored(dan, 800, 2006).id, ReplayState::Verified);
    // Asks the store afresh on each call, so the same lambda shows the list before and after the
    // operator's actions.
    auto list = [&] {
        std::vector<std::string> out;
        for (const TopEntry& e : top())
            out.push_back(std::to_string(e.rank) + " " + e.player + " " + std::to_string(e.score) +
                          (e.verified ? "" : " unverified"));
        return out;
    };
    // Verified scores come first whatever their size, so Anna's unverified 900 stands below Bo's
    // 50. A member can have one row of each kind. Bo's refused 5000 is in neither.
    EXPECT_EQ(list(), (std::vector<std::string>{"1 Dan 800", "2 Cilla 400", "3 Anna 100",
                                                "4 Bo 50", "5 Anna 900 unverified"}));
    std::string error;
    EXPECT_EQ(store_->removeRegistration(cillaBest, "seen cheating", 3000, error),
              StoreStatus::Ok);
    EXPECT_EQ(store_->removeRegistration(999999, "no such", 3000, error), StoreStatus::NotFound);
    EXPECT_EQ(store_->banMember("dan@example.se", "a bot", 3001, error), StoreStatus::Ok);
    EXPECT_EQ(store_->banMember("nobody@example.se", "", 3001, error), StoreStatus::NotFound);
    // Removing Cilla's 400 brings up her next verified score, 300, while the ban takes Dan off
    // altogether. The ranks close up behind them.
    EXPECT_EQ(list(), (std::vector<std::string>{"1 Cilla 300", "2 Anna 100", "3 Bo 50",
                                                "4 Anna 900 unverified"}));
    std::vector<Store::OperatorAction> actions;
    ASSERT_TRUE(store_->operatorActions(actions, error)) << error;
    // Four calls were made, but the two that found nothing left no entry in the log.
    ASSERT_EQ(actions.size(), 2u);
    EXPECT_EQ(actions[0].action, "score remove");
    EXPECT_EQ(actions[0].subject, std::to_string(cillaBest));
    EXPECT_EQ(actions[0].reason, "seen cheating");
    EXPECT_EQ(actions[1].action, "member ban");
    EXPECT_EQ(actions[1].subject, "dan@example.se");
    EXPECT_EQ(actions[1].at, 3001);
}

TEST_P(StoreTest, TopListRanksSharesTiesAndKeepsUnlistedOut) {
    std::int64_t anna = member("anna@example.se", "Anna");
    std::int64_t bo = member("bo@example.se", "Bo");
    std::int64_t cilla = member("cilla@example.se", "Cilla");
    std::int64_t dan = member("dan@example.se", "Dan", false);  // not confirmed
    std::int64_t eva = member("eva@example.se", "Eva");
    registerScore(anna, 300, 5000);
    registerScore(anna, 300, 4000);  // the earlier time of the best is shown
    registerScore(bo, 300, 4500);
    registerScore(cilla, 200, 100);  // an old score
    registerScore(cilla, 150, 6000);
    registerScore(dan, 900, 6000);
    registerScore(eva, 999, 6000, false);
    auto all = top();
    // Dan is not confirmed and Eva's form was refused, so neither is listed although their scores
    // are the highest.
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].player, "Anna");
    EXPECT_EQ(all[0].when, 4000);
    EXPECT_EQ(all[0].rank, 1);
    EXPECT_EQ(all[1].player, "Bo");
    EXPECT_EQ(all[1].rank, 1);
    EXPECT_EQ(all[2].player, "Cilla");
    EXPECT_EQ(all[2].score, 200);
    // Two players share rank 1, so the next rank is 3: one more than the number of players above,
    // not the next number.
    EXPECT_EQ(all[2].rank, 3);
    // Since 1000: Cilla's old 200 is out of the period; her 150 counts.
    auto recent = top(1000);
    ASSERT_EQ(recent.size(), 3u);
    EXPECT_EQ(recent[2].score, 150);

    PlayerStanding standing;
    std::string error;
    ASSERT_TRUE(store_->playerStanding(cilla, 27, 10, standing, error)) << error;
    ASSERT_TRUE(standing.best);
    // The best is taken over all times, although the newest score is 150. The scores themselves
    // come newest first.
    EXPECT_EQ(*standing.best, 200);
    EXPECT_EQ(standing.rank, 3);
    ASSERT_EQ(standing.scores.size(), 2u);
    EXPECT_EQ(standing.scores[0], std::make_pair(std::int64_t{150}, std::int64_t{6000}));
    // `standing` still holds Cilla's result, so this also checks that the call clears an earlier
    // best and its scores.
    ASSERT_TRUE(store_->playerStanding(eva, 27, 10, standing, error));
    EXPECT_FALSE(standing.best);
    EXPECT_TRUE(standing.scores.empty());
}

TEST_P(StoreTest, TokensAreSingleUseAndExpire) {
    std::int64_t anna = member("anna@example.se", "Anna");
    std::string error;
    ASSERT_TRUE(store_->addToken("h1", "reset", anna, "p", 100, 200, error)) << error;
    ASSERT_TRUE(store_->addToken("h2", "reset", anna, "", 100, 200, error));
    ASSERT_TRUE(store_->addToken("h3", "sendgame", std::nullopt, "{}", 100, 200, error));
    Token token;
    // Finding a token does not use it up, so it can still be used below. The kind must match as
    // well as the hash.
    EXPECT_EQ(store_->findToken("h1", "reset", 150, token, error), StoreStatus::Ok);
    EXPECT_EQ(store_->findToken("h1", "session", 150, token, error), StoreStatus::NotFound);
    ASSERT_EQ(store_->useToken("h1", "reset", 150, token, error), StoreStatus::Ok);
    EXPECT_EQ(token.memberId, anna);
    EXPECT_EQ(token.payload, "p");
    EXPECT_EQ(store_->useToken("h1", "reset", 151, token, error), StoreStatus::NotFound);
    EXPECT_EQ(store_->findToken("h1", "reset", 151, token, error), StoreStatus::NotFound);
    // The expiry time itself is already too late: 200 fails here, while 199 works for the next
    // token.
    EXPECT_EQ(store_->useToken("h2", "reset", 200, token, error),
              StoreStatus::NotFound);  // expired
    ASSERT_EQ(store_->useToken("h3", "sendgame", 199, token, error), StoreStatus::Ok);
    EXPECT_FALSE(token.memberId);
    ASSERT_TRUE(store_->addToken("h4", "session", anna, "", 100, 900, error));
    ASSERT_TRUE(store_->removeMemberTokens(anna, "session", error));
    EXPECT_EQ(store_->findToken("h4", "session", 150, token, error), StoreStatus::NotFound);
    ASSERT_TRUE(store_->cleanUp(300, 0, error)) << error;
}

TEST_P(StoreTest, DailyCountsStopAtTheLimitAndCountNothingOnRefusal) {
    std::string error;
    bool allowed = false;
    for (int i = 0; i < 2; ++i) {
        // Each entry ends with its limit. After two rounds a and b both stand at 2, which is the
        // limit for a but not for b, so a alone refuses the third.
        ASSERT_TRUE(store_->countToday(7, {{"a", "x", 2}, {"b", "y", 5}}, allowed, error)) << error;
        EXPECT_TRUE(allowed);
    }
    ASSERT_TRUE(store_->countToday(7, {{"a", "x", 2}, {"b", "y", 5}}, allowed, error));
    EXPECT_FALSE(allowed);
    // The refused attempt counted nothing: b has 2, so three more fit under 5.
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(store_->countToday(7, {{"b", "y", 5}}, allowed, error));
        EXPECT_TRUE(allowed) << i;
    }
    // b stands at 5 now: two from the first loop and three from the second.
    ASSERT_TRUE(store_->countToday(7, {{"b", "y", 5}}, allowed, error));
    EXPECT_FALSE(allowed);
    ASSERT_TRUE(store_->countToday(8, {{"a", "x", 2}}, allowed, error));  // a new day
    EXPECT_TRUE(allowed);
}

TEST_P(StoreTest, MembersFromBeforeNameKeysGetTheirsUnlessTaken) {
    std::int64_t anna = member("anna@example.se", "Anna");
    // Becomes the same key as the first Anna once in lower case, so only one of the two can have
    // it.
    std::int64_t copy = member("anna2@example.se", "ANNA");
    member("pending@example.se", "Pending", false);
    int filled = 0;
    std::string error;
    auto lower = [](const std::string& name) {
        std::string key = name;
        // The cast to unsigned char is needed because std::tolower is undefined for negative
        // values other than EOF, which a plain char may hold.
        for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return key;
    };
    ASSERT_TRUE(store_->fillNameKeys(lower, filled, error)) << error;
    EXPECT_EQ(filled, 1) << "the first Anna only; nobody for the one still pending";
    bool taken = false;
    // The member passed in is left out of the search: the copy finds the name taken by Anna, while
    // Anna does not collide with herself.
    ASSERT_TRUE(store_->nameTaken("anna", copy, taken, error));
    EXPECT_TRUE(taken);
    ASSERT_TRUE(store_->nameTaken("anna", anna, taken, error));
    EXPECT_FALSE(taken);
    // A second run is harmless: the copy still collides and the pending member is still passed
    // over.
    ASSERT_TRUE(store_->fillNameKeys(lower, filled, error));
    EXPECT_EQ(filled, 0);
}

TEST_P(StoreTest, BuildsAreAcceptedOnce) {
    std::string error;
    // Both start as the opposite of the first answer expected, so a call that leaves them unset
    // fails the test.
    bool known = true, accepted = true;
    ASSERT_TRUE(store_->isAcceptedBuild(3395655888u, 100, accepted, error)) << error;
    EXPECT_FALSE(accepted);
    ASSERT_TRUE(store_->acceptBuild(3395655888u, 100, "v1", 10, known, error)) << error;
    EXPECT_FALSE(known);
    ASSERT_TRUE(store_->acceptBuild(3395655888u, 100, "v1", 11, known, error));
    EXPECT_TRUE(known);
    ASSERT_TRUE(store_->isAcceptedBuild(3395655888u, 100, accepted, error));
    EXPECT_TRUE(accepted);
    // Both numbers must match: the same first number with 101 is another build.
    ASSERT_TRUE(store_->isAcceptedBuild(3395655888u, 101, accepted, error));
    EXPECT_FALSE(accepted);
}

TEST_P(StoreTest, ExportGivesEveryRegistration) {
    std::int64_t anna = member("anna@example.se", "Anna");
    for (int i = 0; i < 1005; ++i) {  // more than one page of the export
        RegistrationRecord record;
        record.memberId = anna;
        record.receivedAt = i;
        record.gameId = 27;
        record.score = i;
        StoredRegistration out;
        std::string error;
        ASSERT_TRUE(store_->addRegistration(record, out, error)) << error;
    }
    std::size_t count = 0;
    std::int64_t lastScore = -1;
    std::string error;
    ASSERT_TRUE(store_->exportRegistrations(
        [&](const Rows& rows, std::size_t row) {
            ++count;
            lastScore = rows.integer(row, 5);
            EXPECT_EQ(rows.text(row, 2), "anna@example.se");
        },
        error))
        << error;
    EXPECT_EQ(count, 1005u);
    // The last row is the last one stored, so the pages arrive in order.
    EXPECT_EQ(lastScore, 1004);
}

INSTANTIATE_TEST_SUITE_P(Backends, StoreTest, testing::ValuesIn(test::backends()),
                         test::backendName);

}  // namespace
}  // namespace zavelle::server
