// Fuzz target: bytes as the score server's reply body, read through the transport's one
// read (the tests' in-memory HTTP library) and interpreted by the registration: a reply counts only
// with a result code; everything the record then holds stays within its limits.
#include <cstddef>
#include <cstdint>
#include <string>

#include "online/HttpClient.h"
#include "online/RegistrationReply.h"
#include "online/ScoreForm.h"
#include "online/ScoreRegistration.h"
#include "support/ScriptedInternet.h"

using namespace zavelle;
using namespace zavelle::online;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);

    RegistrationReply parsed;
    if (readRegistrationReply(bytes, parsed)) {
        if (parsed.text.size() > RegistrationReply::kTextLimit) __builtin_trap();
        if (parsed.text.find('\0') != std::string::npos) __builtin_trap();
        if (parsed.text.empty()) __builtin_trap();  // a result has at least its digits
        // A proof goes only to a path of the same server.
        if (!parsed.proofPath.empty() && !isProofPath(parsed.proofPath)) __builtin_trap();
        // Only what stands before the first NUL decides.
        RegistrationReply again;
        if (!readRegistrationReply(bytes.substr(0, bytes.find('\0')), again) ||
            again.code != parsed.code || again.version != parsed.version)
            __builtin_trap();
    }

    static testing::ScriptedInternet library;
    library.replies = {bytes};
    library.sent.clear();
    HttpClient client(&library, onlineSettings());
    ScoreRegistration record;
    record.clear();
    record.userName = "anna@example.se";
    record.password = "pw";
    record.score = 123;
    TransferStatus status;
    if (!client.open(status)) __builtin_trap();
    FormMeasurements measured;
    const bool recorded = sendRegistration(record, client, measured);
    client.close();
    if (record.status.resultText.size() > TransferStatus::kTextCapacity) __builtin_trap();
    if (recorded && (!record.replyReceived || record.status.resultCode != 0)) __builtin_trap();
    // What the library handed over was one read, cut to its capacity.
    const bool counts = readRegistrationReply(bytes.substr(0, HttpClient::kReplyCapacity), parsed);
    if (record.replyReceived != counts) __builtin_trap();
    if (!counts && (record.status.resultCode != TransferStatus::kNoResult || record.version != 1))
        __builtin_trap();
    return 0;
}
