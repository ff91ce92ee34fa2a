#include "online/ScoreRegistration.h"

#include <cstdlib>

#include "engine/GuardedCounter.h"
#include "online/HttpClient.h"
#include "online/MachineIdentity.h"
#include "online/OnlineSettings.h"
#include "online/ScoreForm.h"
#include "platform/Services.h"
#include "platform/SystemInfo.h"
#include "text/RegistryStore.h"

namespace zavelle::online {

namespace {

bool isTrimmed(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The text-to-integer rule: leading white space, an optional sign, digits; 0 if none.
std::int32_t leadingNumber(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    std::int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > 0x80000000LL) value = 0x80000000LL;  // saturate instead of overflowing
    }
    if (negative) value = -value;
    if (value > 0x7FFFFFFF) value = 0x7FFFFFFF;
    return static_cast<std::int32_t>(value);
}

}  // namespace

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
}

ScoreRegistration& scoreRegistration() {
    static ScoreRegistration record;
    return record;
}

void prepareScoreRegistration(ScoreRegistration& record, engine::GuardedCounter& bestScore,
                              text::RegistryStore& store) {
    record.clear();
    bestScore.moveStorage(record.guardWords);
    if (const char* login = store.readString(text::kLastLoginValue)) {
        record.userName.assign(login);
        if (record.userName.size() > ScoreRegistration::kUserNameCapacity)
            record.userName.resize(ScoreRegistration::kUserNameCapacity);
    }
}

void parseRegistrationReply(std::string_view reply, ScoreRegistration& record) {
    std::size_t begin = 0, end = reply.size();
    while (begin < end && isTrimmed(reply[begin])) ++begin;
    while (end > begin && isTrimmed(reply[end - 1])) --end;
    std::string_view trimmed = reply.substr(begin, end - begin);
    record.status.set(leadingNumber(trimmed), trimmed);
    std::size_t lf = trimmed.find('\n');
    record.version = lf == std::string_view::npos ? 0 : leadingNumber(trimmed.substr(lf + 1));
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
    record.replyReceived =
        client.postForm(ScoreRegistration::kFormPath, body, record.status, reply);
    if (record.replyReceived) parseRegistrationReply(reply, record);
    return record.replyReceived && record.status.resultCode == 0;
}

int registerScore(ScoreRegistration& record) {
    HttpClient client;
    return registerScore(record, client);
}

int registerScore(ScoreRegistration& record, HttpClient& client) {
    loadComputerId();
    record.replyReceived = false;
    if (!client.open(record.status)) return -1;
    bool recorded = sendRegistration(record, client);
    client.close();
    return recorded ? 0 : -2;
}

}  // namespace zavelle::online
