#pragma once
// The score registration record and the request that sends it to the score server.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "online/RegistrationReply.h"
#include "online/TransferStatus.h"

namespace zavelle::engine {
class GuardedCounter;
}  // namespace zavelle::engine
namespace zavelle::text {
class RegistryStore;
}  // namespace zavelle::text

namespace zavelle::online {

class HttpClient;
struct FormMeasurements;

struct ScoreRegistration {
    static constexpr std::size_t kUserNameCapacity = 128;
    static constexpr std::size_t kPasswordCapacity = 18;
    static constexpr std::size_t kDialogUserNameLimit = 64;  // what the dialog edits
    static constexpr std::size_t kDialogPasswordLimit = 16;
    static constexpr std::int32_t kGameId = 27;
    static constexpr std::string_view kFormPath = "/r0005.asp";

    ScoreRegistration() = default;
    ScoreRegistration(const ScoreRegistration&) = delete;  // the guard words are referenced
    ScoreRegistration& operator=(const ScoreRegistration&) = delete;

    std::string userName;  // kept for the run; "lastLogin" after a success
    std::string password;  // memory only, never stored
    std::int32_t score = 0;
    std::int32_t playTimeAtBest = 0;
    std::int32_t totalPlayTime = 0;
    bool tampered = false;
    TransferStatus status;
    std::int32_t version = 1;
    std::int32_t gameId = kGameId;
    std::int32_t reservedNumber = 0;
    std::int32_t guardWords[2] = {0, 0};  // storage of the best score's guarded counter
    std::string reservedTexts[3];
    // Whether the last request got an answer of the score server with a result code; false
    // after a transport failure (refused, timed out, no HTTP answer, a reply without a
    // result code), whatever number it reported.
    bool replyReceived = false;
    // The proof of the score, sent after the form when the server's reply names a path for
    // it; and what the server said of it (not answered: no proof asked for, or no answer).
    std::vector<std::uint8_t> proof;
    std::string proofPath;
    ProofAnswer proofAnswer;

    // Start-up values: game id 27, version 1, empty login, score 0.
    void clear();
};

// The record of the online state in force (online/OnlineState.h).
ScoreRegistration& scoreRegistration();

// Start-up: clear the record, move `bestScore`'s storage into its guard words (keeping the
// value), and propose the stored "lastLogin" as the user name.
void prepareScoreRegistration(ScoreRegistration& record, engine::GuardedCounter& bestScore,
                              text::RegistryStore& store);

// Read a reply (RegistrationReply.h) into `status` and `version`. False when it holds no
// result code: `status` then says so and `version` keeps its value.
bool parseRegistrationReply(std::string_view reply, ScoreRegistration& record);

// Measure what the form needs now (speed, description, program file, identifier).
FormMeasurements measureForRegistration();

// Build the form, post it on the open client and read the reply; when the reply names a
// path for the proof, post the proof there and read the server's answer into proofAnswer.
// True when the result code is 0.
bool sendRegistration(ScoreRegistration& record, HttpClient& client);
bool sendRegistration(ScoreRegistration& record, HttpClient& client,
                      const FormMeasurements& measured);

// Post the record's proof to its proof path on the open client. False when nothing was sent
// (no proof, no path) or no answer of the two came back.
bool sendProof(ScoreRegistration& record, HttpClient& client);

// Refresh the identifier, open the transport, send, close. -1 when open failed, 0 when the
// server answered 0, -2 otherwise.
int registerScore(ScoreRegistration& record);
int registerScore(ScoreRegistration& record, HttpClient& client);

}  // namespace zavelle::online
