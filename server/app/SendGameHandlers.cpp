// Sending the game to a friend. The game opens a page with both addresses; only its Send
// button, a POST carrying the page's signed form token, mails anyone, so a link alone mails
// nobody, and handing out the page stores nothing. A logged-in member sending from their own
// address mails the friend at once; anyone else is first mailed a link at the sender's
// address, and the friend gets the game once the sender opens it. Limits: per client address
// and network and in all per hour; per computer, sender and friend per day (addresses
// counted by mailbox, see mail/Addresses.h).
#include <nlohmann/json.hpp>

#include "app/App.h"
#include "app/Calendar.h"
#include "auth/Throttle.h"
#include "auth/Tokens.h"
#include "mail/Addresses.h"
#include "proto/MailAddress.h"

namespace zavelle::server {

namespace {

constexpr const char* kFormKind = "sendgame";
constexpr const char* kConfirmKind = "sendgame-confirm";

std::string hourly(std::int64_t now, const std::string& subject) {
    return std::to_string(now / 3600) + "|" + subject;
}

}  // namespace

void App::sendGameForm(Context& context) {
    Language language = context.language;
    std::string from = fromGame(context.query.value("from"));
    std::string to = fromGame(context.query.value("to"));
    std::string computer = fromGame(context.query.value("computerid")).substr(0, 64);
    PageData errors(PageData::type::list);
    if (!isValidMailAddress(from)) errors.push_back(pages_.text(language, "sendgame_bad_from"));
    if (!isValidMailAddress(to)) errors.push_back(pages_.text(language, "sendgame_bad_to"));
    PageData data(PageData::type::object);
    data.set("from", from);
    data.set("to", to);
    data.set("errors", errors);
    int status = 200;
    if (errors.is_empty_list()) {
        const FormSigner* signer = formSigner(context);
        if (!signer) return;
        std::string payload =
            nlohmann::json{{"computer", computer}, {"from", from}, {"to", to}}.dump(
                -1, ' ', false, nlohmann::json::error_handler_t::replace);
        data.set("token", signer->sign(kFormKind, clock_() + config_.sendFormSeconds, payload));
    } else {
        status = 400;
        note("send form refused: address not valid");
    }
    html(context, status,
         pages_.page(language, "sendgame", pages_.text(language, "sendgame_title"), std::move(data),
                     otherLanguageUrl(context)));
}

void App::sendGamePost(Context& context) {
    Language language = context.language;
    const FormSigner* signer = formSigner(context);
    if (!signer) return;
    std::string token = context.form.value("token");
    std::string text;
    std::int64_t expiresAt = 0;
    const std::int64_t now = clock_();
    auto payload = nlohmann::json::object();
    if (signer->open(token, kFormKind, now, text, expiresAt))
        payload = nlohmann::json::parse(text, nullptr, false);
    if (!payload.is_object() || !payload["from"].is_string() || !payload["to"].is_string() ||
        !payload["computer"].is_string()) {
        note("send refused: form token not valid or expired");
        message(context, 410, "error_title", {pages_.text(language, "err_form")});
        return;
    }
    std::string from = payload["from"].get<std::string>();
    std::string to = payload["to"].get<std::string>();
    std::string computer = payload["computer"].get<std::string>();
    const std::string& address = context.request.remote_addr;
    // A logged-in member sending from their own address has proven it.
    bool proven = false;
    std::string error;
    if (std::optional<std::int64_t> memberId = sessionMember(context)) {
        Member member;
        proven = store_.findMember(*memberId, member, error) == StoreStatus::Ok &&
                 mailboxKey(member.email) == mailboxKey(from);
    }
    std::vector<Store::Count> counts = {
        {"send-address", hourly(now, address), config_.sendsPerAddressPerHour},
        {"send-network", hourly(now, clientNetwork(address)), config_.sendsPerNetworkPerHour},
        {"send-computer", tokenHash(computer), config_.sendsPerComputer},
        {"send-from", tokenHash(mailboxKey(from)), config_.sendsPerSender}};
    // Every mail counts in all: the sender's question now, or the friend's mail.
    if (!proven) counts.push_back({"send-all", hourly(now, ""), config_.sendsPerHour});
    if (!withinLimits(context, counts, "sendgame_limit")) return;
    // The form works once.
    switch (store_.useOnce(tokenHash(token), kFormKind, now, expiresAt, error)) {
        case StoreStatus::Ok:
            break;
        case StoreStatus::Failed:
            return serverError(context, "database: " + error);
        default:
            note("send refused: form token used");
            message(context, 410, "error_title", {pages_.text(language, "err_form")});
            return;
    }
    if (proven) return deliverGame(context, from, to);

    // Anyone else: the sender's own mailbox says yes first.
    std::string link = signer->sign(
        kConfirmKind, now + config_.sendFormSeconds,
        nlohmann::json{{"from", from}, {"to", to}}.dump(-1, ' ', false,
                                                        nlohmann::json::error_handler_t::replace));
    const char* problem = nullptr;
    if (!sendMail(from, pages_.text(language, "mail_sendconfirm_subject"),
                  pages_.text(language, "mail_sendconfirm_body",
                              {{"to", to},
                               {"link", publicLink("/sendgame/confirm?token=" + link, language)}}),
                  problem)) {
        message(context, problem == std::string("err_mail_limit") ? 429 : 503, "error_title",
                {pages_.text(language, problem)});
        return;
    }
    note("send asked the sender first");
    message(context, 200, "sendgame_asked_title",
            {pages_.text(language, "sendgame_asked_text", {{"from", from}, {"to", to}})});
}

void App::sendGameConfirmForm(Context& context) {
    const FormSigner* signer = formSigner(context);
    if (!signer) return;
    std::string token = context.query.value("token"), text;
    std::int64_t expiresAt = 0;
    if (!signer->open(token, kConfirmKind, clock_(), text, expiresAt)) {
        message(context, 410, "token_bad_title", {pages_.text(context.language, "token_bad_text")});
        return;
    }
    auto payload = nlohmann::json::parse(text, nullptr, false);
    // Sending is a POST: a mail scanner that fetches the link sends nothing.
    PageData data(PageData::type::object);
    PageData paragraphs(PageData::type::list);
    paragraphs.push_back(pages_.text(
        context.language, "sendconfirm_text",
        {{"to", payload.is_object() && payload["to"].is_string() ? payload["to"].get<std::string>()
                                                                 : std::string()}}));
    data.set("paragraphs", paragraphs);
    data.set("action", "/sendgame/confirm");
    data.set("token", token);
    data.set("button", pages_.text(context.language, "sendgame_button"));
    html(context, 200,
         pages_.page(context.language, "token_form",
                     pages_.text(context.language, "sendgame_title"), std::move(data),
                     otherLanguageUrl(context)));
}

void App::sendGameConfirmPost(Context& context) {
    const FormSigner* signer = formSigner(context);
    if (!signer) return;
    std::string token = context.form.value("token"), text, error;
    std::int64_t expiresAt = 0;
    const std::int64_t now = clock_();
    auto payload = nlohmann::json::object();
    if (signer->open(token, kConfirmKind, now, text, expiresAt))
        payload = nlohmann::json::parse(text, nullptr, false);
    StoreStatus once = StoreStatus::NotFound;
    if (payload.is_object() && payload["from"].is_string() && payload["to"].is_string())
        once = store_.useOnce(tokenHash(token), kConfirmKind, now, expiresAt, error);
    if (once == StoreStatus::Failed) return serverError(context, "database: " + error);
    if (once != StoreStatus::Ok) {
        note("send refused: confirm link not valid, expired or used");
        message(context, 410, "token_bad_title", {pages_.text(context.language, "token_bad_text")});
        return;
    }
    deliverGame(context, payload["from"].get<std::string>(), payload["to"].get<std::string>());
}

void App::deliverGame(Context& context, const std::string& from, const std::string& to) {
    Language language = context.language;
    const std::int64_t now = clock_();
    if (!withinLimits(context,
                      {{"send-all", hourly(now, ""), config_.sendsPerHour},
                       {"send-to", tokenHash(mailboxKey(to)), config_.sendsPerRecipient}},
                      "sendgame_limit"))
        return;
    // The subject is the server's own words only; the sender, proven, is named in the text.
    const char* problem = nullptr;
    if (!sendMail(to, pages_.text(language, "mail_sendgame_subject"),
                  pages_.text(language, "mail_sendgame_body",
                              {{"from", from}, {"download", config_.downloadUrl}}),
                  problem)) {
        message(context, problem == std::string("err_mail_limit") ? 429 : 503, "error_title",
                {pages_.text(language, problem)});
        return;
    }
    note("game sent");
    message(context, 200, "sendgame_sent_title",
            {pages_.text(language, "sendgame_sent_text", {{"to", to}})});
}

}  // namespace zavelle::server
