// The server over HTTP on both databases: what the game relies on, the member pages, the
// player's page, sending the game, the top list, the limits.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <iterator>
#include <regex>

#include "ServerFixture.h"
#include "auth/Tokens.h"
#include "http/HttpServer.h"
#include "proto/Query.h"
#include "replay/ProofFormat.h"
#include "replay/Replayer.h"
#include "SimulatedGames.h"
#include "online/SeedTicket.h"

namespace zavelle::server::test {
namespace {

using ServerTest = ServerFixture;

// The path and query of a link in a mail ("http://host/confirm?token=..." gives "/confirm?...").
std::string linkIn(const std::string& body, const std::string& path) {
    // The host is skipped and the capture runs from the path to the next white space. The path
    // goes into the pattern as it stands, so it must have no characters special to a regular
    // expression. No match gives an empty string.
    std::smatch match;
    if (!std::regex_search(body, match, std::regex("https?://[^/\\s]+(" + path + "[^\\s]*)")))
        return {};
    // The match points into body; the conversion to std::string on return makes a copy of its own.
    return match[1];
}

// A signed form token (expiry.payload.mac) from a page.
std::string hiddenFormToken(const std::string& page) {
    std::smatch match;
    if (!std::regex_search(page, match, std::regex("name=\"token\" value=\"([0-9A-Za-z_.-]+)\"")))
        return {};
    return match[1];
}

// Finds the 64 lower-case hexadecimal digits in the page's form. An empty result means the page
// has no such form, which the tests use as a sign that nothing can be sent from it.
std::string hiddenToken(const std::string& page) {
    std::smatch match;
    if (!std::regex_search(page, match, std::regex("name=\"token\" value=\"([0-9a-f]{64})\"")))
        return {};
    return match[1];
}

httplib::Params formOf(std::initializer_list<std::pair<std::string, std::string>> pairs) {
    httplib::Params params;
    for (const auto& [name, value] : pairs) params.emplace(name, value);
    return params;
}

TEST_P(ServerTest, ResultCodesAsTheGameReadsThem) {
    addMember("anna@example.se", "hemligt1", "Anna");
    std::string body;
    EXPECT_EQ(registerForm(form("bo@example.se", "whatever", 10)), 2);
    EXPECT_EQ(registerForm(form("anna@example.se", "wrong", 10)), 3);
    EXPECT_EQ(registerForm(form("anna@example.se", "hemligt1", 120), &body), 0);
    EXPECT_EQ(body, "0\r\n1\r\n");  // the code, then the current version
    EXPECT_EQ(registerForm(form("ANNA@example.se", "hemligt1", 90)), 1);  // below the best
    game::GameForm equal = form("anna@example.se", "hemligt1", 120);
    equal.totalPlayTime = 5000;  // another game with the same score
    EXPECT_EQ(registerForm(equal), 1);
    // The same registration again is stored once and answered as the first time.
    EXPECT_EQ(registerForm(form("anna@example.se", "hemligt1", 120)), 0);
    EXPECT_EQ(registerForm(form("anna@example.se", "hemligt1", 121)), 0);
    std::string json = topJson("\"score\":121");
    EXPECT_NE(json.find("\"player\":\"Anna\""), std::string::npos) << json;
    EXPECT_NE(json.find("\"score\":121"), std::string::npos) << json;
    EXPECT_EQ(json.find("example.se"), std::string::npos) << "never the e-mail address";

    // A newer version is announced on the second line.
    stop();
    ServerConfig config = testConfig();
    config.version = 3;
    start(config);
    EXPECT_EQ(registerForm(form("anna@example.se", "hemligt1", 5), &body), 1);
    EXPECT_EQ(body, "1\r\n3\r\n");
}

TEST_P(ServerTest, SuspectScoresAreStoredAnsweredAsHonestOnesAndNotListed) {
    addMember("anna@example.se", "hemligt1", "Anna");
    addMember("bo@example.se", "hemligt2", "Bo");
    addMember("cilla@example.se", "hemligt3", "Cilla");
    game::GameForm tampered = form("anna@example.se", "hemligt1", 5000);
    tampered.tampered = true;
    game::GameForm unknownBuild = form("bo@example.se", "hemligt2", 4000);
    unknownBuild.program.size += 1;
    EXPECT_EQ(registerForm(tampered), 0);
    EXPECT_EQ(registerForm(unknownBuild), 0);
    // fb edited by hand: the form no longer agrees with itself.
    std::string edited =
        game::buildGameForm(form("cilla@example.se", "hemligt3", 3000), config_.fieldKey);
    std::size_t fb = edited.find("&fb=");
    edited.replace(fb + 4, edited.find('&', fb + 1) - fb - 4,
                   game::scramble("1", config_.fieldKey));
    auto reply = client().Post("/r0005.asp", edited, "application/x-www-form-urlencoded");
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->body, "0\r\n1\r\n");
    EXPECT_EQ(topJson(), "{\"entries\":[]}\n");

    std::vector<std::string> reasons;
    std::string error;
    ASSERT_TRUE(store_->exportRegistrations(
        [&](const Rows& rows, std::size_t row) {
            reasons.push_back(rows.text(row, 7));
            EXPECT_EQ(rows.integer(row, 6), 0);  // unverified
        },
        error));
    EXPECT_EQ(reasons, (std::vector<std::string>{"tamper sign", "unknown build",
                                                 "fb disagrees with score and size"}));
    // The answers are those of honest games: a score below the refused 4000 is not a new
    // best, one above it is. Only the honest ones are listed.
    EXPECT_EQ(registerForm(form("bo@example.se", "hemligt2", 10)), 1);
    EXPECT_EQ(registerForm(form("bo@example.se", "hemligt2", 4100)), 0);
    std::string json = topJson("\"score\":4100");
    EXPECT_EQ(json.find("Anna"), std::string::npos) << json;
    EXPECT_EQ(json.find("Cilla"), std::string::npos) << json;
}

// The path of the proof link on the third line of a registration's answer ("" for none).
std::string proofPath(const std::string& body) {
    std::smatch match;
    if (!std::regex_search(body, match, std::regex("\r\nproof (/proof/[0-9a-f]{64})\r\n$")))
        return {};
    return match[1];
}

TEST_P(ServerTest, ProofLinksAreSingleUseAndBadProofsAreRefused) {
    stop();
    ServerConfig config = testConfig();
    config.maxProofBytes = 32 << 10;  // small enough for a client to send past it whole
    start(config, true);
    addMember("anna@example.se", "hemligt1", "Anna");
    addMember("bo@example.se", "hemligt2", "Bo");
    std::string body;
    ASSERT_EQ(registerForm(form("anna@example.se", "hemligt1", 300), &body), 0);
    EXPECT_EQ(body.rfind("0\r\n1\r\nproof /proof/", 0), 0u) << body;
    std::string path = proofPath(body);
    ASSERT_FALSE(path.empty()) << body;
    // Sent again before its proof: stored once, and a new link for the proof.
    ASSERT_EQ(registerForm(form("anna@example.se", "hemligt1", 300), &body), 0);
    std::string second = proofPath(body);
    ASSERT_FALSE(second.empty());
    EXPECT_NE(second, path);
    // A registration without a proof (an old game) is listed, marked unverified.
    EXPECT_NE(topJson("\"score\":300").find("\"verified\":false"), std::string::npos);

    auto post = [&](const std::string& target, const std::string& bytes) {
        auto reply = client().Post(target.c_str(), bytes, "application/octet-stream");
        EXPECT_TRUE(reply);
        return reply ? std::to_string(reply->status) + " " + reply->body : std::string();
    };
    // The newer link replaces the older one.
    EXPECT_EQ(post(path, "x"), "404 refused the proof link is unknown or used\nkind link\n");
    std::string garbage = post(second, "not a proof at all");
    EXPECT_EQ(garbage.rfind("200 refused ", 0), 0u) << garbage;
    EXPECT_NE(garbage.find("\nkind unreadable\n"), std::string::npos) << garbage;
    EXPECT_EQ(post(second, "not a proof at all"),
              "404 refused the proof link is unknown or used\nkind link\n");
    EXPECT_EQ(post("/proof/" + std::string(64, 'a'), "x"),
              "404 refused the proof link is unknown or used\nkind link\n");
    // Refused by its replay, it leaves the list.
    EXPECT_EQ(topJson("Anna", false).find("Anna"), std::string::npos);

    ASSERT_EQ(registerForm(form("bo@example.se", "hemligt2", 200), &body), 0);
    std::string big(config_.maxProofBytes + 1, 'x');
    auto reply = client().Post(proofPath(body).c_str(), big, "application/octet-stream");
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 413);
    // Other requests keep the small limit, a proof's path notwithstanding.
    auto form = client().Post("/r0005.asp", std::string(config_.maxBodyBytes + 1, 'a'),
                              "application/x-www-form-urlencoded");
    ASSERT_TRUE(form);
    EXPECT_EQ(form->status, 413);
}

std::string readBytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

std::string proofText(const replay::Proof& proof) {
    std::vector<std::uint8_t> bytes = replay::writeProof(proof);
    return std::string(bytes.begin(), bytes.end());
}

// The checked-in proof of the careful bot's ten days, registered as the game does and forged
// as a cheat would: only the honest one is listed, as verified.
TEST_P(ServerTest, OnlyTheProofOfTheRegisteredGameVerifiesIt) {
    stop();
    start(testConfig(), true);
    addMember("bot@example.se", "hemligt1", "Bot");
    const std::string golden = readBytes(ZAVELLE_GOLDEN_PROOF);
    ASSERT_FALSE(golden.empty());
    replay::Proof proof;
    std::string error;
    ASSERT_TRUE(readsAsProof(golden, proof));
    const int score = proof.bestScore;
    int played = 0;  // distinct forms: each case its own registration
    auto registerWith = [&](int claimed, int totalPlayTime) {
        game::GameForm sent = form("bot@example.se", "hemligt1", claimed);
        sent.totalPlayTime = totalPlayTime;
        sent.playTimeAtBest = ++played;
        std::string body;
        EXPECT_GE(registerForm(sent, &body), 0);
        return proofPath(body);
    };
    auto post = [&](const std::string& path, const std::string& bytes) {
        auto reply = client().Post(path.c_str(), bytes, "application/octet-stream");
        EXPECT_TRUE(reply);
        return reply ? reply->body : std::string();
    };
    std::string changedByte = golden;
    changedByte[changedByte.size() / 2] ^= 0x10;
    replay::Proof quick = proof;  // frame 100 20 ms after the one before
    quick.clockSteps.insert(
        std::find_if(quick.clockSteps.begin(), quick.clockSteps.end(),
                     [](const replay::Proof::ClockStep& step) { return step.frame >= 100; }),
        replay::Proof::ClockStep{100, 20});
    replay::Proof otherSeed = proof;
    otherSeed.seed += 1;
    struct Case {
        const char* name;
        int claimed;
        int totalPlayTime;
        std::string bytes;
        std::string answer;  // its beginning
        std::string names;   // a part of the reason
        std::string kind;    // the answer's second line names it
    } cases[] = {
        {"a changed byte", score, 600000, changedByte, "refused ", "checksum", "unreadable"},
        {"a score above the replay's", score + 10, 600000, golden,
         "refused the registered score " + std::to_string(score + 10) + " is not the replay's " +
             std::to_string(score),
         "", "score"},
        {"a clock step under the pacing", score, 600000, proofText(quick), "refused ",
         "pacing", "replay"},
        // The first pass whose state hash differs is named: the first hash is after pass 24.
        {"another seed", score, 600000, proofText(otherSeed), "refused ", "(pass 24)", "replay"},
        {"longer than the program ran", score, 60000, golden, "refused the replay plays", "",
         "time"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = registerWith(c.claimed, c.totalPlayTime);
        ASSERT_FALSE(path.empty());
        std::string answer = post(path, c.bytes);
        EXPECT_EQ(answer.rfind(c.answer, 0), 0u) << answer;
        EXPECT_NE(answer.find(c.names), std::string::npos) << answer;
        EXPECT_NE(answer.find("\nkind " + c.kind + "\n"), std::string::npos) << answer;
    }
    // None listed: the list has no entry at all yet.
    EXPECT_EQ(topJson(), "{\"entries\":[]}\n");
    std::string path = registerWith(score, 600000);
    EXPECT_EQ(post(path, golden), "verified\n");
    std::string json = topJson("\"verified\":true");
    EXPECT_NE(json.find("\"score\":" + std::to_string(score) + ",\"verified\":true"),
              std::string::npos)
        << json;
    // Sent again once verified: its first answer (a score above it came before), and no
    // proof asked for.
    game::GameForm again = form("bot@example.se", "hemligt1", score);
    again.totalPlayTime = 600000;
    again.playTimeAtBest = played;
    std::string body;
    EXPECT_EQ(registerForm(again, &body), 1);
    EXPECT_EQ(body, "1\r\n1\r\n");

    // What the replay saw is kept; the simulator's dialogs, closed at once, flag it.
    replay::ReplayVerdict seen = replay::replayProof(bytesOf(golden));
    std::vector<FlaggedRegistration> flagged;
    ASSERT_TRUE(store_->flaggedRegistrations(flagged, error)) << error;
    ASSERT_EQ(flagged.size(), seen.quickDialogFrames > 0 ? 1u : 0u);
    for (const FlaggedRegistration& entry : flagged) {
        EXPECT_EQ(entry.score, score);
        EXPECT_NE(entry.replay.flag.find("after a dialog"), std::string::npos) << entry.replay.flag;
        EXPECT_EQ(entry.replay.days, 11);
        EXPECT_EQ(entry.replay.shows, 74);
        EXPECT_EQ(entry.replay.passes, 13600);
        EXPECT_EQ(entry.replay.keyEvents, 1493);
        EXPECT_EQ(entry.replay.seed, 7);
    }
}

// A seed ticket holds for its own seed, its member (named at its issue, or the first to use
// it), its time window and a game no longer than its age; every other use is refused before
// or after the replay, and the proof's ticket is the server's own.
TEST_P(ServerTest, ATicketHoldsForItsSeedItsMemberAndItsTime) {
    std::int64_t now = 1767225600;
    stop();
    clock_ = [&now] { return now; };
    ServerConfig config = testConfig();
    config.ticketSeconds = 3600;
    config.ticketSlackSeconds = 60;
    start(config, true);
    addMember("bot@example.se", "hemligt1", "Bot");
    addMember("eve@example.se", "hemligt2", "Eve");
    auto ticketFor = [&](const std::string& form) {
        auto reply = client().Post("/ticket", form, "application/x-www-form-urlencoded");
        EXPECT_TRUE(reply && reply->status == 200) << (reply ? reply->body : "no reply");
        online::SeedTicket ticket;
        EXPECT_TRUE(reply && online::readTicketReply(reply->body, ticket))
            << (reply ? reply->body : "");
        return ticket;
    };
    auto other = client().Post("/ticket", "gameid=28", "application/x-www-form-urlencoded");
    ASSERT_TRUE(other);
    EXPECT_EQ(other->status, 404);
    const online::SeedTicket bots = ticketFor("gameid=27&login=bot%40example.se");
    const online::SeedTicket eves = ticketFor("gameid=27&login=eve%40example.se");
    const online::SeedTicket nobodys = ticketFor("gameid=27");
    EXPECT_NE(bots.ticket, nobodys.ticket);
    const std::string played = ticketedGame(bots);
    replay::Proof proof;
    ASSERT_TRUE(readsAsProof(played, proof));
    ASSERT_TRUE(proof.reseed);
    ASSERT_GT(proof.bestScore, 0);
    // The game after the seed: some 200 s of the virtual clock.
    const std::uint64_t afterSeed =
        replay::replayProof(bytesOf(played)).playTimeMs - replay::playTimeBeforeReseed(proof);
    ASSERT_GT(afterSeed, 120000u);

    int registrations = 0;
    auto send = [&](const std::string& email, const std::string& password, std::int64_t at,
                    const std::string& bytes, int score) {
        now = at;
        game::GameForm sent = form(email, password, score);
        sent.playTimeAtBest = ++registrations;  // each its own registration
        std::string body;
        EXPECT_GE(registerForm(sent, &body), 0);
        auto reply = client().Post(proofPath(body).c_str(), bytes, "application/octet-stream");
        EXPECT_TRUE(reply);
        return reply ? reply->body : std::string();
    };
    auto with = [&](auto change) {
        replay::Proof changed = proof;
        change(changed);
        return proofText(changed);
    };
    const std::int64_t issued = 1767225600;
    const std::int64_t later = issued + static_cast<std::int64_t>(afterSeed / 1000) + 5;
    struct Case {
        const char* what;
        std::string email, password;
        std::int64_t at;
        std::string bytes;
        std::string answer;  // its beginning
    } cases[] = {
        {"another member's ticket", "eve@example.se", "hemligt2", later, played,
         "refused the ticket is another member's\nkind ticket\n"},
        {"a ticket named for another member", "bot@example.se", "hemligt1", later,
         with([&](replay::Proof& p) { p.reseed->ticket = eves.ticket; }),
         "refused the ticket is another member's\nkind ticket\n"},
        {"an expired ticket", "bot@example.se", "hemligt1", issued + 3600, played,
         "refused the ticket had expired when the score was registered\nkind ticket\n"},
        {"a forged ticket", "bot@example.se", "hemligt1", later,
         with([&](replay::Proof& p) {
             char& last = p.reseed->ticket.back();
             last = last == 'A' ? 'B' : 'A';
         }),
         "refused the ticket is not this server's\nkind ticket\n"},
        {"a seed other than the ticket's", "bot@example.se", "hemligt1", later,
         with([&](replay::Proof& p) { p.reseed->seed ^= 1; }),
         "refused the proof's seed " + std::to_string(proof.reseed->seed ^ 1) +
             " is not the ticket's\nkind ticket\n"},
        {"a game longer than the ticket's age", "bot@example.se", "hemligt1", issued + 30,
         played, "refused the replay plays " + std::to_string(afterSeed) + " ms after"},
        {"the ticket's own game", "bot@example.se", "hemligt1", later, played, "verified\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string answer = send(c.email, c.password, c.at, c.bytes, proof.bestScore);
        EXPECT_EQ(answer.rfind(c.answer, 0), 0u) << answer;
    }
    // A ticket that names no member is the first one's to use it: Eve's game with it is
    // refused before any replay once the bot's was verified.
    const std::string unnamed = ticketedGame(nobodys);
    replay::Proof unnamedProof;
    ASSERT_TRUE(readsAsProof(unnamed, unnamedProof));
    const int unnamedScore = unnamedProof.bestScore;
    EXPECT_EQ(send("bot@example.se", "hemligt1", later, unnamed, unnamedScore), "verified\n");
    EXPECT_EQ(send("eve@example.se", "hemligt2", later, unnamed, unnamedScore),
              "refused the ticket is another member's\nkind ticket\n");
    // The game sends the last login as it stores it, in Windows-1252: a ticket asked for so
    // is the member's whose address it is.
    addMember("\xC3\xA5sa@example.se", "hemligt4", "Asa");
    const std::int64_t asasIssued = now;
    const online::SeedTicket asas = ticketFor("gameid=27&login=%E5sa%40example.se");
    const std::string asasGame = ticketedGame(asas);
    replay::Proof asasProof;
    ASSERT_TRUE(readsAsProof(asasGame, asasProof));
    EXPECT_EQ(send("\xE5sa@example.se", "hemligt4", asasIssued + (later - issued), asasGame,
                   asasProof.bestScore),
              "verified\n");
    // Listed verified, once.
    const std::string json = topJson("\"verified\":true");
    EXPECT_NE(json.find("\"player\":\"Bot\""), std::string::npos) << json;
    EXPECT_EQ(json.find("Eve"), std::string::npos) << json;
}

// The most days seen so far is kept in memory between reads of the database: a game far
// beyond the one just verified is flagged at once, not a few seconds later.
TEST_P(ServerTest, AGameFarBeyondTheMostDaysJustVerifiedIsFlagged) {
    std::int64_t now = 1767225600;
    stop();
    clock_ = [&now] { return now; };
    ServerConfig config = testConfig();
    config.flagDaysFactor = 2;
    config.ticketSlackSeconds = 100000;  // the clock is not the point here
    start(config, true);
    addMember("bot@example.se", "hemligt1", "Bot");
    auto reply = client().Post("/ticket", "gameid=27&login=bot%40example.se",
                               "application/x-www-form-urlencoded");
    online::SeedTicket ticket;
    ASSERT_TRUE(reply && online::readTicketReply(reply->body, ticket));
    const std::string shortGame = ticketedGame(ticket);
    const std::string golden = readBytes(ZAVELLE_GOLDEN_PROOF);
    auto verdict = [](const std::string& bytes) { return replay::replayProof(bytesOf(bytes)); };
    const replay::ReplayVerdict first = verdict(shortGame), second = verdict(golden);
    ASSERT_TRUE(first.verified && second.verified);
    ASSERT_GT(first.days, 0u);
    ASSERT_GT(second.days, 2 * first.days);
    int registrations = 0;
    auto send = [&](const std::string& bytes, int score) {
        game::GameForm sent = form("bot@example.se", "hemligt1", score);
        sent.playTimeAtBest = ++registrations;
        std::string body;
        EXPECT_GE(registerForm(sent, &body), 0);
        auto answer = client().Post(proofPath(body).c_str(), bytes, "application/octet-stream");
        return answer ? answer->body : std::string();
    };
    now += 3600;
    EXPECT_EQ(send(shortGame, static_cast<int>(first.score)), "verified\n");
    EXPECT_EQ(send(golden, static_cast<int>(second.score)), "verified\n");
    std::vector<FlaggedRegistration> flagged;
    std::string error;
    ASSERT_TRUE(store_->flaggedRegistrations(flagged, error)) << error;
    ASSERT_EQ(flagged.size(), 1u);
    EXPECT_EQ(flagged[0].replay.days, static_cast<std::int64_t>(second.days));
    EXPECT_NE(flagged[0].replay.flag.find("far beyond the most seen (" +
                                          std::to_string(first.days) + ")"),
              std::string::npos)
        << flagged[0].replay.flag;
}

// The largest proof the server takes, replayed until its worker's processor time cap, and
// the reader's limit of passes without room for its hashes: each gets a clear refusal, and
// the server answers the others (the top list, a registration, an honest proof) meanwhile.
TEST_P(ServerTest, CraftedProofsAreRefusedWhileOthersAreAnswered) {
    stop();
    ServerConfig config = testConfig();
    config.replayCpuMilliseconds = 400;
    start(config, true);
    addMember("bot@example.se", "hemligt1", "Bot");
    const std::vector<std::uint8_t> largest = idleBomb(config.maxProofBytes);
    const std::vector<std::uint8_t> tiny = idleBomb(config.maxProofBytes, 30'000'000, false);
    ASSERT_FALSE(largest.empty());
    const std::string golden = readBytes(ZAVELLE_GOLDEN_PROOF);
    replay::Proof goldenProof;
    ASSERT_TRUE(readsAsProof(golden, goldenProof));
    int played = 0;
    auto linkFor = [&](int score) {
        game::GameForm sent = form("bot@example.se", "hemligt1", score);
        sent.playTimeAtBest = ++played;
        std::string body;
        EXPECT_GE(registerForm(sent, &body), 0);
        return proofPath(body);
    };
    auto post = [&](const std::string& path, const std::string& bytes) {
        auto reply = client().Post(path.c_str(), bytes, "application/octet-stream");
        return reply ? reply->body : std::string("no reply");
    };
    const std::string bombPath = linkFor(0), tinyPath = linkFor(0);
    const std::string goldenPath = linkFor(goldenProof.bestScore);
    std::atomic<bool> bombAnswered{false};
    auto bomb = std::async(std::launch::async, [&] {
        std::string answer = post(bombPath, std::string(largest.begin(), largest.end()));
        bombAnswered = true;
        return answer;
    });
    // While it replays: the list, a registration and an honest proof.
    for (int i = 0; i < 200 && !bombAnswered && played < 4; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    auto top = client().Get("/api/top?gameid=27");
    ASSERT_TRUE(top);
    EXPECT_EQ(top->status, 200);
    EXPECT_EQ(post(goldenPath, golden), "verified\n");
    const std::string another = linkFor(1);
    EXPECT_FALSE(another.empty());
    EXPECT_FALSE(bombAnswered) << "the others came after the crafted proof's answer";
    EXPECT_EQ(post(tinyPath, std::string(tiny.begin(), tiny.end())),
              "refused the proof holds 0 state hashes for 30000000 passes (one every 25 "
              "expected)\nkind unreadable\n");
    const std::string answer = bomb.get();
    EXPECT_EQ(answer,
              "refused the replay went past its processor time cap of 400 ms\nkind limits\n");
}

TEST_P(ServerTest, ForeignBodiesAreRefusedWithoutAGameCode) {
    // The first body has the right type but lacks nearly all its fields, the second has a type the
    // game does not send, and the third is too large, so each is stopped for a different reason.
    struct Case {
        std::string body;
        std::string type;
        int status;
    } cases[] = {
        {"f1=00", "application/x-www-form-urlencoded", 400},
        {"hello", "text/plain", 400},
        {std::string(20000, 'a'), "application/x-www-form-urlencoded", 413},
    };
    for (const Case& c : cases) {
        auto reply = client().Post("/r0005.asp", c.body, c.type.c_str());
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, c.status);
        // No code the game acts on.
        EXPECT_TRUE(reply->body.empty() || reply->body[0] < '0' || reply->body[0] > '3')
            << reply->body;
    }
    httplib::Headers compressed = {{"Content-Encoding", "gzip"}};
    // The body is a single plain character; the Content-Encoding header is enough for the refusal.
    auto reply =
        client().Post("/r0005.asp", compressed, "x", 1, "application/x-www-form-urlencoded");
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 415);
}

// The game opens this page with the login and password in the address. The server must turn them
// into a session cookie and redirect, so that the password does not stay in the address of the
// page shown.
TEST_P(ServerTest, PlayerPageFromTheGameStartsASessionAndDropsThePassword) {
    addMember("anna@example.se", "hemligt1", "Anna");
    addMember("bo@example.se", "hemligt2", "Bo");
    // Bo's 300 is there to put Anna's 200 in second place.
    registerForm(form("bo@example.se", "hemligt2", 300));
    registerForm(form("anna@example.se", "hemligt1", 200));
    auto reply = client().Get(
        "/user/default.asp?computerid=B4815E3C-5E0C-4EC6-84A3-406C97D63CFB&gameid=27"
        "&loginname=anna%40example.se&loginpassword=hemligt1&showable=1");
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 303);
    std::string location = reply->get_header_value("Location");
    EXPECT_EQ(location.rfind("/user/", 0), 0u) << location;
    // Looking for the beginning of the password also catches it in part or with something
    // appended.
    EXPECT_EQ(location.find("hemligt"), std::string::npos);
    std::string cookie = reply->get_header_value("Set-Cookie");
    EXPECT_NE(cookie.find("HttpOnly"), std::string::npos) << cookie;
    EXPECT_NE(cookie.find("SameSite=Lax"), std::string::npos) << cookie;
    // Everything from the first semicolon on is attributes for the browser; the name and value
    // before it are what a client sends back.
    std::string session = cookie.substr(0, cookie.find(';'));

    auto page = client().Get(location.c_str(), {{"Cookie", session}});
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_NE(page->body.find("Hello Anna!"), std::string::npos);
    EXPECT_NE(page->body.find("Your best score is 200: number 2 of all time."), std::string::npos)
        << page->body;
    // Without the cookie: the login form.
    auto anonymous = client().Get("/user/");
    ASSERT_TRUE(anonymous);
    EXPECT_NE(anonymous->body.find("action=\"/user/login\""), std::string::npos);
    // A wrong password: on to the login form with a message, no session.
    auto wrong = client().Get("/user/default.asp?loginname=anna%40example.se&loginpassword=x");
    ASSERT_TRUE(wrong);
    EXPECT_EQ(wrong->status, 303);
    // A failed login must not hand out a cookie, not even an empty one.
    EXPECT_FALSE(wrong->has_header("Set-Cookie"));
    EXPECT_NE(wrong->get_header_value("Location").find("login=failed"), std::string::npos);
    // Logging out ends the session.
    auto out = client().Post("/user/logout", {{"Cookie", session}}, "",
                             "application/x-www-form-urlencoded");
    ASSERT_TRUE(out);
    // The old cookie is sent again on purpose: the session must have ended on the server, as a
    // client could keep its cookie.
    page = client().Get("/user/", {{"Cookie", session}});
    EXPECT_EQ(page->body.find("Hello Anna!"), std::string::npos);
}

TEST_P(ServerTest, SendingTheGameNeedsTheFormAndKeepsToTheLimits) {
    auto open = [&](const std::string& to) {
        return client().Get(("/sendgamefromgame.asp?computerid=B4815E3C-5E0C-4EC6-84A3-406C97D63CFB"
                             "&gameid=27&from=anna%40example.se&to=" +
                             percentEncode(to))
                                .c_str());
    };
    auto page = open("friend@example.se");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_NE(page->body.find("friend@example.se"), std::string::npos);
    EXPECT_TRUE(mailer_.sent().empty()) << "the page alone mails nobody";
    std::string token = hiddenFormToken(page->body);
    ASSERT_FALSE(token.empty()) << page->body;

    // A sender who is not logged in is asked first, at the sender's address.
    auto sent = client().Post("/sendgamefromgame.asp", formOf({{"token", token}}));
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->status, 200);
    auto mails = mailer_.sent();
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(mails[0].to, "anna@example.se");
    std::string link = linkIn(mails[0].body, "/sendgame/confirm");
    ASSERT_FALSE(link.empty()) << mails[0].body;
    // The form works once; a made-up one not at all.
    EXPECT_EQ(client().Post("/sendgamefromgame.asp", formOf({{"token", token}}))->status, 410);
    EXPECT_EQ(client().Post("/sendgamefromgame.asp", formOf({{"token", newToken()}}))->status, 410);
    // Opening the link sends nothing; its button sends the game once.
    auto confirm = client().Get(link.c_str());
    ASSERT_TRUE(confirm);
    EXPECT_EQ(confirm->status, 200);
    EXPECT_EQ(mailer_.sent().size(), 1u);
    std::string confirmToken = hiddenFormToken(confirm->body);
    EXPECT_EQ(client().Post("/sendgame/confirm", formOf({{"token", confirmToken}}))->status, 200);
    mails = mailer_.sent();
    ASSERT_EQ(mails.size(), 2u);
    EXPECT_EQ(mails[1].to, "friend@example.se");
    EXPECT_EQ(mails[1].subject.find("anna"), std::string::npos) << "no caller text in the subject";
    EXPECT_NE(mails[1].body.find("anna@example.se"), std::string::npos);
    EXPECT_NE(mails[1].body.find("http://127.0.0.1:1/dll/"), std::string::npos) << mails[1].body;
    EXPECT_EQ(client().Post("/sendgame/confirm", formOf({{"token", confirmToken}}))->status, 410);
    // A confirm link is no send form, nor the other way round.
    EXPECT_EQ(client().Post("/sendgamefromgame.asp", formOf({{"token", confirmToken}}))->status,
              410);

    // A logged-in member sending from their own address mails the friend at once; two a day
    // to one friend (the fixture's limit), however the address is spelt.
    addMember("anna@example.se", "hemligt1", "Anna");
    auto session =
        client().Get("/user/default.asp?loginname=anna%40example.se&loginpassword=hemligt1");
    std::string cookie = session->get_header_value("Set-Cookie");
    cookie = cookie.substr(0, cookie.find(';'));
    auto post = [&](const std::string& to) {
        return client()
            .Post("/sendgamefromgame.asp", {{"Cookie", cookie}},
                  formOf({{"token", hiddenFormToken(open(to)->body)}}))
            ->status;
    };
    EXPECT_EQ(post("Friend+zavelle@example.se"), 200);
    ASSERT_EQ(mailer_.sent().size(), 3u);
    EXPECT_EQ(mailer_.sent()[2].to, "Friend+zavelle@example.se");
    EXPECT_EQ(post("FRIEND@example.se"), 429);
    EXPECT_EQ(post("other@example.se"), 200);
    EXPECT_EQ(mailer_.sent().size(), 4u);

    // Addresses that are not addresses get no form.
    auto bad = open("friend@example.se\r\nBcc: all@example.se");
    ASSERT_TRUE(bad);
    EXPECT_EQ(bad->status, 400);
    EXPECT_TRUE(hiddenFormToken(bad->body).empty());
    EXPECT_NE(bad->body.find("not a valid e-mail address"), std::string::npos);
}

TEST_P(ServerTest, SignUpIsConfirmedByThePostedLinkOnly) {
    auto posted = client().Post("/signup", formOf({{"email", "cilla@example.se"},
                                                   {"name", ""},
                                                   {"password", "hemligt3"},
                                                   {"password2", "hemligt3"}}));
    ASSERT_TRUE(posted);
    EXPECT_EQ(posted->status, 200) << posted->body;
    ASSERT_EQ(mailer_.sent().size(), 1u);
    std::string link = linkIn(mailer_.sent()[0].body, "/confirm");
    ASSERT_FALSE(link.empty()) << mailer_.sent()[0].body;
    // Before confirming, the game's login is not a member's.
    EXPECT_EQ(registerForm(form("cilla@example.se", "hemligt3", 10)), 2);
    // Opening the link (as a mail scanner would) confirms nothing.
    auto opened = client().Get(link.c_str());
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->status, 200);
    EXPECT_EQ(registerForm(form("cilla@example.se", "hemligt3", 10)), 2);
    std::string token = hiddenToken(opened->body);
    auto confirmed = client().Post("/confirm", formOf({{"token", token}, {"password", "hemligt3"}}));
    ASSERT_TRUE(confirmed);
    EXPECT_EQ(confirmed->status, 200);
    EXPECT_EQ(registerForm(form("cilla@example.se", "hemligt3", 10)), 0);
    // The default name.
    EXPECT_NE(topJson("\"player\":\"cilla\"").find("\"player\":\"cilla\""),
              std::string::npos);
    EXPECT_EQ(
        client().Post("/confirm", formOf({{"token", token}, {"password", "hemligt3"}}))->status,
        410);

    // Signing up again with a member's address changes nothing and mails the owner.
    client().Post("/signup", formOf({{"email", "Cilla@example.se"},
                                     {"password", "Ny-hemlig7"},
                                     {"password2", "Ny-hemlig7"}}));
    ASSERT_EQ(mailer_.sent().size(), 2u);
    EXPECT_NE(mailer_.sent()[1].body.find("/getpass.asp?mail="), std::string::npos);
    EXPECT_EQ(registerForm(form("cilla@example.se", "Ny-hemlig7", 10)), 3);

    // Refused forms say why and mail nobody.
    struct Case {
        std::vector<std::pair<std::string, std::string>> fields;
        const char* message;
    } cases[] = {
        {{{"email", "no-address"}, {"password", "hemligt3"}, {"password2", "hemligt3"}},
         "not an e-mail address the game can use"},
        {{{"email", "d@example.se"}, {"password", "kort"}, {"password2", "kort"}},
         "A password is 6 to 16"},
        {{{"email", "d@example.se"},
          {"password", "seventeen-chars!!"},
          {"password2", "seventeen-chars!!"}},
         "A password is 6 to 16"},
        {{{"email", "d@example.se"},
          {"password", "hemligt\xE2\x82\xAC\xE2\x98\x83"},
          {"password2", "hemligt\xE2\x82\xAC\xE2\x98\x83"}},
         "A password is 6 to 16"},  // no snowman in Windows-1252
        {{{"email", "d@example.se"}, {"password", "hemligt3"}, {"password2", "hemligt4"}},
         "The two passwords differ"},
        {{{"email", "d@example.se"},
          {"name", "d@example.se"},
          {"password", "hemligt3"},
          {"password2", "hemligt3"}},
         "A name is 1 to 24"},
    };
    for (const Case& c : cases) {
        httplib::Params params;
        for (const auto& [name, value] : c.fields) params.emplace(name, value);
        auto refused = client().Post("/signup", params);
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->status, 400) << c.message;
        EXPECT_NE(refused->body.find(c.message), std::string::npos) << c.message;
    }
    EXPECT_EQ(mailer_.sent().size(), 2u);
}

TEST_P(ServerTest, ForgottenPasswordLinkWorksOnceAndLogsOutEverywhere) {
    addMember("anna@example.se", "hemligt1", "Anna");
    auto session =
        client().Get("/user/default.asp?loginname=anna%40example.se&loginpassword=hemligt1");
    std::string cookie = session->get_header_value("Set-Cookie");
    cookie = cookie.substr(0, cookie.find(';'));

    auto form = client().Get("/getpass.asp?mail=anna%40example.se");
    ASSERT_TRUE(form);
    EXPECT_NE(form->body.find("value=\"anna@example.se\""), std::string::npos);
    // An address that is no member's gets the same answer and no mail.
    auto nobody = client().Post("/getpass.asp", formOf({{"mail", "nobody@example.se"}}));
    auto member = client().Post("/getpass.asp", formOf({{"mail", "anna@example.se"}}));
    ASSERT_TRUE(nobody && member);
    EXPECT_EQ(nobody->status, member->status);
    ASSERT_EQ(mailer_.waitFor(1).size(), 1u);
    std::string link = linkIn(mailer_.sent()[0].body, "/reset");
    ASSERT_FALSE(link.empty());
    std::string token = hiddenToken(client().Get(link.c_str())->body);
    ASSERT_FALSE(token.empty());
    // A bad new password keeps the link good.
    EXPECT_EQ(client()
                  .Post("/reset", formOf({{"token", token}, {"password", "x"}, {"password2", "x"}}))
                  ->status,
              400);
    EXPECT_EQ(
        client()
            .Post(
                "/reset",
                formOf({{"token", token}, {"password", "nytt-lösen"}, {"password2", "nytt-lösen"}}))
            ->status,
        200);
    EXPECT_EQ(
        client()
            .Post("/reset",
                  formOf({{"token", token}, {"password", "tredje-1"}, {"password2", "tredje-1"}}))
            ->status,
        410);
    EXPECT_EQ(registerForm(this->form("anna@example.se", "hemligt1", 10)), 3);
    // The game sends the new password in Windows-1252.
    EXPECT_EQ(registerForm(this->form("anna@example.se", "nytt-l\xF6sen", 10)), 0);
    auto page = client().Get("/user/", {{"Cookie", cookie}});
    EXPECT_EQ(page->body.find("Hello Anna!"), std::string::npos) << "the old session is gone";
}

TEST_P(ServerTest, TopListInBothLanguagesWithoutAddresses) {
    // The name has markup in it and goes directly into the store, past the sign-up form, so the
    // pages themselves must escape it.
    addMember("anna@example.se", "hemligt1", "Anna <b>");
    registerForm(form("anna@example.se", "hemligt1", 77));
    auto english = client().Get("/top");
    auto swedish = client().Get("/top", {{"Accept-Language", "sv-SE,sv;q=0.9,en;q=0.5"}});
    // The lang parameter is expected to win over the header.
    auto chosen = client().Get("/top?lang=sv", {{"Accept-Language", "en"}});
    ASSERT_TRUE(english && swedish && chosen);
    EXPECT_NE(english->body.find("All time"), std::string::npos);
    EXPECT_NE(swedish->body.find("Genom tiderna"), std::string::npos);
    EXPECT_NE(chosen->body.find("Genom tiderna"), std::string::npos);
    EXPECT_NE(english->body.find("Anna &lt;b&gt;"), std::string::npos) << "escaped";
    EXPECT_EQ(english->body.find("Anna <b>"), std::string::npos);
    EXPECT_EQ(english->body.find("example.se"), std::string::npos);
    // JSON needs no HTML escaping, so here the name appears as it was stored.
    EXPECT_NE(topJson().find("\"player\":\"Anna <b>\""), std::string::npos);
    // The score was sent just now, so it belongs to all three periods.
    for (const char* query : {"?period=today", "?period=week", "?period=all"})
        EXPECT_NE(
            client().Get((std::string("/api/top") + query).c_str())->body.find("\"score\":77"),
            std::string::npos)
            << query;
    // An unknown period is an error, while another game's id below is a valid question with an
    // empty answer.
    EXPECT_EQ(client().Get("/api/top?period=year")->status, 400);
    EXPECT_EQ(client().Get("/api/top?gameid=28")->body, "{\"entries\":[]}\n");
}

// The client does not follow redirects unless told to, so the 302 and its Location can be checked
// directly.
TEST_P(ServerTest, LinksOfTheGame) {
    // The test configuration sets no redirect for ovuno, so that button leads to the server's own
    // start page. A name the server does not know gets 404, so the button parameter cannot choose
    // a target freely.
    struct Case {
        const char* target;
        int status;
        const char* location;
    } cases[] = {
        {"/redirect.asp?gameid=27&button=new_user", 302, "http://127.0.0.1:1/signup"},
        {"/redirect.asp?gameid=27&button=ovuno", 302, "http://127.0.0.1:1/"},
        {"/redirect.asp?gameid=27&button=elsewhere", 404, ""},
        {"/redirect.asp?gameid=28&button=ovuno", 404, ""},
        {"/version.asp?gameid=3", 200, ""},
        {"/dll/", 200, ""},
        {"/healthz", 200, ""},
        {"/no/such/page", 404, ""},
    };
    for (const Case& c : cases) {
        auto reply = client().Get(c.target);
        ASSERT_TRUE(reply) << c.target;
        EXPECT_EQ(reply->status, c.status) << c.target;
        // A missing header reads as an empty string, so the empty entries also check that no
        // Location is sent.
        EXPECT_EQ(reply->get_header_value("Location"), c.location) << c.target;
        EXPECT_EQ(reply->get_header_value("X-Content-Type-Options"), "nosniff") << c.target;
    }
    EXPECT_NE(client().Get("/version.asp?gameid=3")->body.find("Version 3 of Zavelle"),
              std::string::npos);
}

// stop() must let a request that is being worked on end with its full reply, and only then return.
TEST_P(ServerTest, StopFinishesTheRequestInFlight) {
    stop();
    // A slow hash keeps one registration busy while the server is told to stop.
    ServerConfig config = testConfig();
    config.password.opsLimit = 3;
    config.password.memLimitBytes = std::size_t{256} << 20;
    start(config);
    // Added after the restart, so the stored hash has the heavy limits and checking the password
    // takes as long as making it.
    addMember("anna@example.se", "hemligt1", "Anna");
    auto pending = std::async(std::launch::async, [&] {
        std::string body;
        int status = 0;
        registerForm(form("anna@example.se", "hemligt1", 50), &body, &status);
        return std::make_pair(status, body);
    });
    // Gives the request time to reach the hash; stopping before it had connected would test
    // something else.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    auto started = std::chrono::steady_clock::now();
    stop();
    auto [status, body] = pending.get();
    // The reply is read after stop() has returned, so it must have been written completely before
    // the server went away.
    EXPECT_EQ(status, 200);
    EXPECT_EQ(body, "0\r\n1\r\n");
    // The time covers stop() and the reply, so a server that waited for a long timeout would fail
    // here.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    auto refused = client().Get("/healthz");
    // port_ keeps its old value after stop(), so this really tries the port that was in use.
    EXPECT_FALSE(refused) << "stopped: nothing listens";
}

// Two limits are at work: connections per address, which refuses the surplus at once, and seconds
// per request, which closes the rest. The first loop waits for the refusals, then an ordinary
// client is tried, and the second loop waits for the deadline.
TEST_P(ServerTest, SlowClientsHoldNeitherTheServerNorTheirConnections) {
    stop();
    ServerConfig config = testConfig();  // 8 request threads
    config.requestSeconds = 4;
    // With 12 connections from the first address 3 are held and 9 refused; the second address has
    // 2 and stays below the limit.
    config.connectionsPerClient = 3;
    config.readTimeoutSeconds = 5;  // every byte comes well within it
    // Starts before the server so that the log lines are all captured; they are read back after
    // the server has stopped.
    testing::internal::CaptureStdout();
    start(config);
    // More slow clients from one address than the server has threads: each starts a request
    // and sends one more byte of its header every 200 ms. And two from another address whose
    // header is whole but whose body comes as slowly.
    constexpr int kSlowHeaders = 12, kSlowBodies = 2, kSlow = kSlowHeaders + kSlowBodies;
    std::vector<int> slow;
    for (int i = 0; i < kSlow; ++i) {
        int socket = connectFrom(i < kSlowHeaders ? "127.0.0.2" : "127.0.0.3", port_);
        ASSERT_GE(socket, 0);
        // The first kind has no empty line, so its header never ends. The second announces 9000
        // bytes, which at five a second would take half an hour, far beyond the 4 seconds allowed.
        std::string start =
            i < kSlowHeaders ? "GET /healthz HTTP/1.1\r\nHost: x\r\nX-Slow: "
                             : "POST /r0005.asp HTTP/1.1\r\nHost: x\r\nContent-Type: "
                               "application/x-www-form-urlencoded\r\nContent-Length: 9000\r\n\r\n";
        // MSG_NOSIGNAL makes a send on a closed connection return an error; without it the signal
        // would end the whole test program.
        ASSERT_GT(::send(socket, start.data(), start.size(), MSG_NOSIGNAL), 0);
        slow.push_back(socket);
    }
    std::atomic<bool> done{false};
    // The thread reads the list of sockets by reference, so the list must not change until the
    // thread is joined.
    std::thread dribble([&] {
        while (!done) {
            for (int socket : slow) (void)::send(socket, "a", 1, MSG_NOSIGNAL);
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
    });
    // The slow ones past the limit are answered 503 at once and closed.
    std::vector<std::string> answers(kSlow);
    std::vector<bool> closed(kSlow, false);
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    int refused = 0;
    // Two seconds is less than the 4 second deadline, so a connection closed in this loop was
    // refused for the count and not for its slowness.
    while (refused < kSlowHeaders - 3 && std::chrono::steady_clock::now() < until) {
        for (int i = 0; i < kSlow; ++i) {
            pollfd poller{slow[i], POLLIN, 0};
            // A poll with no wait skips quiet connections, so one that is held does not block the
            // look at the others.
            if (closed[i] || ::poll(&poller, 1, 0) <= 0) continue;
            char buffer[1024];
            ssize_t n = ::recv(slow[i], buffer, sizeof buffer, 0);
            if (n > 0) answers[i].append(buffer, static_cast<std::size_t>(n));
            // The assignment inside the condition marks the connection closed whatever it
            // answered, and only those whose text begins with 503 are counted. The answer may come
            // in several pieces, so it is judged at the close.
            if (n <= 0 && (closed[i] = true) && answers[i].rfind("HTTP/1.1 503 ", 0) == 0)
                ++refused;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(refused, kSlowHeaders - 3);
    // Five stay open: three with slow headers and both with slow bodies.
    EXPECT_EQ(std::count(closed.begin(), closed.end(), false), 3 + kSlowBodies) << "held";
    // A client from another address is answered while the slow ones are connected.
    auto answer = client().Get("/healthz");
    // There are more slow clients than the 8 threads, so a server that gave each a thread would
    // have none left for this one.
    EXPECT_TRUE(answer && answer->status == 200) << "the server answers nobody else";
    // The held ones still get no answer though they keep sending: until their deadline.
    until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    // open is worked out anew in each pass and stays true while any connection is not closed. The
    // 15 seconds only keep a failing server from holding the test forever.
    for (bool open = true; open && std::chrono::steady_clock::now() < until;) {
        open = false;
        for (int i = 0; i < kSlow; ++i) {
            pollfd poller{slow[i], POLLIN, 0};
            if (closed[i] || ::poll(&poller, 1, 0) <= 0) {
                open = open || !closed[i];
                continue;
            }
            char buffer[1024];
            ssize_t n = ::recv(slow[i], buffer, sizeof buffer, 0);
            if (n > 0) answers[i].append(buffer, static_cast<std::size_t>(n));
            // Zero is an orderly close and a negative value a reset; both count as closed, since
            // the server may drop a connection with unread bytes.
            closed[i] = n <= 0;
            open = open || !closed[i];
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    for (int i = 0; i < kSlow; ++i) {
        EXPECT_TRUE(closed[i]) << "a request never finished holds its connection";
        // The held requests were incomplete, so none may have been answered as if it were whole.
        EXPECT_EQ(answers[i].find(" 200 "), std::string::npos) << answers[i];
    }
    // The sender is stopped and joined before the sockets are closed; otherwise it could write to
    // a descriptor number that has been given to something else.
    done = true;
    dribble.join();
    for (int socket : slow) ::close(socket);
    // The normal client and the deadline's closings are logged.
    stop();
    std::string log = testing::internal::GetCapturedStdout();
    // The dashes stand where method and target would be, as the refusal comes before a request is
    // read.
    EXPECT_NE(log.find("127.0.0.2 - - 503 0 - too many connections from this address"),
              std::string::npos)
        << log;
    // Both kinds end with the same line, slow header and slow body alike, and the 4 is
    // requestSeconds from the configuration above.
    for (const char* client : {"127.0.0.2", "127.0.0.3"})
        EXPECT_NE(log.find(std::string(client) +
                           " - - 0 0 - request not complete within 4 s: connection closed"),
                  std::string::npos)
            << log;
}

// Runs each TEST_P above once for every value from backends(); the value reaches the fixture
// through GetParam().
INSTANTIATE_TEST_SUITE_P(Backends, ServerTest, testing::ValuesIn(backends()), backendName);

TEST(RequestLogTest, OneLineWithoutSecrets) {
    // The raw line break is inside the password's value and goes away with it, so the entry stays
    // on one line. The time of 1.25 ms is printed with one decimal as 1.2.
    std::string line = logLine("T", "127.0.0.1", "GET",
                               "/user/default.asp?loginname=a%40b.se&loginpassword=hemligt\n&x=1",
                               303, 0, 1.25, "member 1 logged in");
    EXPECT_EQ(
        line,
        "T 127.0.0.1 GET /user/default.asp?loginname=a%40b.se&loginpassword=***&x=1 303 0 1.2ms "
        "member 1 logged in\n")
        << line;
    // A negative time is written as a dash, and an empty note adds nothing, not even a space.
    EXPECT_EQ(logLine("T", "c", "GET", "/reset?token=abc", 200, 5, -1, ""),
              "T c GET /reset?token=*** 200 5 -\n");
    // Bytes outside printable ASCII are written as escapes, so a target cannot put control
    // characters into the log.
    EXPECT_EQ(logLine("T", "c", "GET", "/x?a=\x01\xFF", 200, 5, -1, ""),
              "T c GET /x?a=\\x01\\xFF 200 5 -\n");
}

}  // namespace
}  // namespace zavelle::server::test
