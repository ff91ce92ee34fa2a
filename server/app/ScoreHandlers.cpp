// The score server's registration and the pages the game links to: redirects, the newer
// version and the HTTP library's help.
#include <sodium.h>

#include "app/App.h"
#include "auth/Tokens.h"
#include "gamecode/GameCode.h"
#include "http/Metrics.h"
#include "proto/Numbers.h"
#include "proto/RegistrationForm.h"
#include "proto/Verification.h"

namespace zavelle::server {

namespace {

// The game reads the first line as the result code, the second as the current version; a
// game that records proofs reads a third, "proof PATH", where it posts the proof.
void reply(httplib::Response& response, int status, int code, std::int64_t version,
           const std::string& proofPath = {}) {
    response.status = status;
    std::string body = std::to_string(code) + "\r\n" + std::to_string(version) + "\r\n";
    if (!proofPath.empty()) body += "proof " + proofPath + "\r\n";
    response.set_content(body, "text/plain; charset=us-ascii");
}

// What makes two registrations the same: the member and every field but the password.
std::string contentKey(std::int64_t memberId, const RegistrationForm& form) {
    crypto_generichash_state state;
    crypto_generichash_init(&state, nullptr, 0, 32);
    std::string member = std::to_string(memberId);
    auto add = [&](const std::string& text) {
        std::uint64_t size = text.size();
        crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(&size),
                                  sizeof size);
        crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(text.data()),
                                  text.size());
    };
    add(member);
    for (std::size_t i = 0; i < kFormFieldCount; ++i)
        if (static_cast<FormField>(i) != FormField::Password) add(form.values[i]);
    unsigned char digest[32];
    crypto_generichash_final(&state, digest, sizeof digest);
    char hex[65];
    sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
    return hex;
}

// A stored field: the game's bytes as UTF-8, with NUL (which no text column takes) as U+FFFD.
std::string storedText(const std::string& bytes) {
    std::string text = game::cp1252ToUtf8(bytes);
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '\0')
            out += "\xEF\xBF\xBD";
        else
            out += c;
    }
    return out;
}

// Any code outside 0..3: the game reacts to none (a form that is not the game's).
constexpr int kRefused = 9;

}  // namespace

void App::registration(Context& context) {
    RegistrationForm form;
    std::string error;
    if (!decodeRegistrationForm(context.request.body, config_.fieldKey, form, error)) {
        note("form refused: " + error);
        Metrics::global().add("zavelle_registrations_total", {{"result", "malformed"}});
        reply(context.response, 400, kRefused, config_.version);
        return;
    }
    Member member;
    std::string login = game::cp1252ToUtf8(form[FormField::UserName]);
    switch (checkLogin(login, game::cp1252ToUtf8(form[FormField::Password]), member)) {
        case Login::Ok:
            break;
        case Login::Unknown:
        case Login::Unconfirmed:
            note("result=2 unknown member");
            reply(context.response, 200, 2, config_.version);
            return;
        case Login::WrongPassword:
            note("result=3 wrong password");
            reply(context.response, 200, 3, config_.version);
            return;
        case Login::Failed:
            reply(context.response, 503, kRefused, config_.version);
            return;
        case Login::Error:
            reply(context.response, 500, kRefused, config_.version);
            return;
    }
    bool buildsReadable = true;
    Judgement judgement =
        judgeRegistration(form, config_.gameId, [&](std::uint32_t checksum, std::uint32_t size) {
            bool accepted = false;
            if (!store_.isAcceptedBuild(checksum, size, accepted, error)) buildsReadable = false;
            return accepted;
        });
    if (!buildsReadable) {
        note("database: " + error);
        reply(context.response, 503, kRefused, config_.version);
        return;
    }
    RegistrationRecord record;
    record.memberId = member.id;
    record.receivedAt = clock_();
    record.clientAddress = context.request.remote_addr;
    record.gameId = judgement.gameId;
    record.score = judgement.score;
    record.verified = judgement.verified;
    record.reason = judgement.reason;
    record.contentKey = contentKey(member.id, form);
    std::size_t at = 0;
    for (std::size_t i = 0; i < kFormFieldCount; ++i) {
        if (static_cast<FormField>(i) == FormField::Password) continue;  // never stored
        record.fields[at++] = storedText(form.values[i]);
    }
    // A proof is asked for every registration not yet judged by one, whatever the form's
    // checks found: the answer is the same for an honest and a refused form.
    std::string token;
    if (replayer_) {
        token = newToken();
        record.proofToken = tokenHash(token);
        record.proofExpiresAt = record.receivedAt + config_.proofSeconds;
    }
    StoredRegistration stored;
    if (!store_.addRegistration(record, stored, error)) {
        note("database: " + error);
        reply(context.response, 503, kRefused, config_.version);
        return;
    }
    if (judgement.verified && !stored.repeated) topCache_.invalidate();
    if (!stored.repeated)
        Metrics::global().add("zavelle_registrations_total",
                              {{"result", judgement.verified ? "verified" : "refused"}});
    std::string proofPath;
    if (replayer_ && stored.replay == ReplayState::None) proofPath = "/proof/" + token;
    note("result=" + std::to_string(stored.replyCode) + " registration=" +
         std::to_string(stored.id) + (stored.repeated ? " again" : "") +
         (judgement.verified ? "" : " unverified: " + judgement.reason));
    reply(context.response, 200, stored.replyCode, config_.version, proofPath);
}

void App::redirect(Context& context) {
    std::int64_t gameId = 0;
    std::string button = context.query.value("button");
    auto target = config_.redirects.find(button);
    if (!parseDecimal(context.query.value("gameid"), gameId) || gameId != config_.gameId ||
        target == config_.redirects.end()) {
        message(context, 404, "not_found_title", {pages_.text(context.language, "not_found_text")});
        return;
    }
    context.response.set_redirect(target->second, 302);
}

void App::versionPage(Context& context) {
    // The game puts the version number it was told after "gameid=".
    std::int64_t version = config_.version;
    std::int64_t asked = 0;
    if (parseDecimal(context.query.value("gameid"), asked) && asked > 0) version = asked;
    message(context, 200, "version_title",
            {pages_.text(context.language, "version_text", {{"version", std::to_string(version)}})},
            config_.downloadUrl, pages_.text(context.language, "download_link"));
}

void App::libraryPage(Context& context) {
    // This page is the download page too unless the game is downloaded elsewhere.
    if (config_.downloadUrl == config_.publicUrl + "/dll/") {
        message(context, 200, "dll_title", {pages_.text(context.language, "dll_text")});
        return;
    }
    message(
        context, 200, "dll_title",
        {pages_.text(context.language, "dll_text"), pages_.text(context.language, "dll_download")},
        config_.downloadUrl, pages_.text(context.language, "download_link"));
}

}  // namespace zavelle::server
