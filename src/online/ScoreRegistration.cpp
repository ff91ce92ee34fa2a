/*
 * Fills the registration record, sends it as a form and stores what the server says back into it.
 * Start-up clears the record and moves the best score's counter into it. A registration then
 * refreshes the identifier, opens the client, measures the machine, posts the form, parses the
 * reply and, if the reply names a path, posts the proof on the same open client. The record
 * carries the data between these steps, so a caller finds the details of the outcome there.
 */
#include "online/ScoreRegistration.h"

#include "engine/GuardedCounter.h"
#include "online/HttpClient.h"
#include "online/MachineIdentity.h"
#include "online/OnlineSettings.h"
#include "online/OnlineState.h"
#include "online/RegistrationReply.h"
#include "online/ScoreForm.h"
#include "platform/Services.h"
#include "platform/SystemInfo.h"
#include "text/RegistryStore.h"

namespace zavelle::online {

void ScoreRegistration::clear() {
    userName.clear();
    password.clear();
    score = 0;
    playTimeAtBest = 0;
    totalPlayTime = 0;
    tampered = false;
    status = TransferStatus{};
    version = 1;
    gameId = kGameId;
    reservedNumber = 0;
    guardWords[0] = guardWords[1] = 0;
    for (std::string& text : reservedTexts) text.clear();
    replyReceived = false;
    proof.clear();
    proofPath.clear();
    proofAnswer = ProofAnswer{};
}

ScoreRegistration& scoreRegistration() { return onlineState().registration; }

void prepareScoreRegistration(ScoreRegistration& record, engine::GuardedCounter& bestScore,
                              text::RegistryStore& store) {
    record.clear();
    // This follows the clearing because clear() zeroes guardWords; the other way round the best
    // score's storage would be wiped.
    bestScore.moveStorage(record.guardWords);
    if (const char* login = store.readString(text::kLastLoginValue)) {
        record.userName.assign(login);
        if (record.userName.size() > ScoreRegistration::kUserNameCapacity)
            record.userName.resize(ScoreRegistration::kUserNameCapacity);
    }
}

bool parseRegistrationReply(std::string_view reply, ScoreRegistration& record) {
    RegistrationReply parsed;
    if (!readRegistrationReply(reply, parsed)) {
        record.status.set(TransferStatus::kNoResult, "the reply holds no result code");
        return false;
    }
    record.status.set(parsed.code, parsed.text);
    // A reply without a number after its first line sets 0 here, not the 1 that clear() starts
    // with.
    record.version = parsed.version;
    record.proofPath = parsed.proofPath;
    return true;
}

FormMeasurements measureForRegistration() {
    FormMeasurements measured;
    measured.machineSpeed = machineSpeed();
    measured.systemDescription = systemDescription();
    platform::SystemInfo* system = platform::services().system;
    measured.programFile = fileChecksum(system ? system->ownFilePath() : std::string());
    measured.computerIdText = computerIdText();
    return measured;
}

bool sendRegistration(ScoreRegistration& record, HttpClient& client) {
    return sendRegistration(record, client, measureForRegistration());
}

bool sendRegistration(ScoreRegistration& record, HttpClient& client,
                      const FormMeasurements& measured) {
    if (record.tampered) record.score = -record.score;
    std::string body = buildRegistrationForm(record, measured, onlineSettings().fieldKey);
    std::string reply;
    // Dropped before the post, so that a failed request cannot leave the path or the verdict of an
    // earlier one behind.
    record.proofPath.clear();
    record.proofAnswer = ProofAnswer{};
    // A reply without a result code is no answer: the score is kept for another try.
    record.replyReceived =
        client.postForm(ScoreRegistration::kFormPath, body, record.status, reply) &&
        parseRegistrationReply(reply, record);
    // A server that knows nothing of proofs names no path: the registration ends here.
    if (record.replyReceived && !record.proofPath.empty()) sendProof(record, client);
    // A reply with code 3, say, leaves replyReceived true but returns false, so a caller can tell
    // a refusal from silence.
    return record.replyReceived && record.status.resultCode == 0;
}

bool sendProof(ScoreRegistration& record, HttpClient& client) {
    if (record.proof.empty() || record.proofPath.empty()) return false;
    // Its own status: the registration's result stays what the form's reply said.
    TransferStatus status;
    std::string reply;
    // A view of the vector's own bytes, without a copy: the proof must not change until the post
    // returns.
    const std::string_view bytes(reinterpret_cast<const char*>(record.proof.data()),
                                 record.proof.size());
    if (!client.post(record.proofPath, HttpClient::kBytesHeader, bytes, status, reply))
        return false;
    record.proofAnswer = readProofAnswer(reply);
    // True for "refused" as well as "verified"; the answer's own fields tell them apart.
    return record.proofAnswer.answered;
}

int registerScore(ScoreRegistration& record) {
    HttpClient client;
    return registerScore(record, client);
}

int registerScore(ScoreRegistration& record, HttpClient& client) {
    // Must come before the measuring inside sendRegistration, which reads the identifier's text.
    loadComputerId();
    // Reset here because a failed open returns before sendRegistration would set it.
    record.replyReceived = false;
    if (!client.open(record.status)) return -1;
    bool recorded = sendRegistration(record, client);
    client.close();
    return recorded ? 0 : -2;
}

}  // namespace zavelle::online
