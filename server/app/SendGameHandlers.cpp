// Sending the game to a friend. The game opens a page with both addresses; only its Send
// button, a POST carrying a one-time form token, mails the friend, so a link alone mails
// nobody. Each computer, sender and friend has a daily limit.
#include <nlohmann/json.hpp>

#include "app/App.h"
#include "app/Calendar.h"
#include "auth/Tokens.h"
#include "proto/MailAddress.h"

namespace zavelle::server {

// Checks both addresses and shows the form again with every error found and status 400, or with a
// one-time token and status 200. Nothing is mailed here; sendGamePost does that once the token
// comes back.
void App::sendGameForm(Context& context) {
    Language language = context.language;
    std::string from = fromGame(context.query.value("from"));
    std::string to = fromGame(context.query.value("to"));
    // The computer text is cut at 64 bytes before it is stored, so a request cannot make the
    // payload grow at will through it.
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
        std::string token = newToken();
        // The addresses are stored with the token, so the later POST mails what was checked here
        // and not what its form says. The cut at 64 bytes can split a UTF-8 character, on which
        // dump would throw; the replace handler writes U+FFFD instead.
        std::string payload =
            nlohmann::json{{"computer", computer}, {"from", from}, {"to", to}}.dump(
                -1, ' ', false, nlohmann::json::error_handler_t::replace);
        std::string error;
        std::int64_t now = clock_();
        // The store gets the hash of the token; the token itself goes out in the page.
        if (!store_.addToken(tokenHash(token), "sendgame", std::nullopt, payload, now,
                             now + config_.sendFormSeconds, error))
            return serverError(context, "database: " + error);
        data.set("token", token);
    } else {
        status = 400;
        note("send form refused: address not valid");
    }
    html(context, status,
         pages_.page(language, "sendgame", pages_.text(language, "sendgame_title"), std::move(data),
                     otherLanguageUrl(context)));
}

// Takes nothing but the token from the form. Sender, friend and computer come from the payload
// that sendGameForm stored under it.
void App::sendGamePost(Context& context) {
    Language language = context.language;
    std::string token = context.form.value("token");
    Token found;
    std::string error;
    // Text that cannot be a token is answered as not found without asking the database.
    StoreStatus status = looksLikeToken(token)
                             ? store_.useToken(tokenHash(token), "sendgame", clock_(), found, error)
                             : StoreStatus::NotFound;
    if (status == StoreStatus::Failed) return serverError(context, "database: " + error);
    // With exceptions off, unreadable text gives a discarded value, which fails is_object below.
    // The checks run left to right, so no member is looked up unless the payload is an object.
    auto payload = nlohmann::json::parse(found.payload, nullptr, false);
    if (status != StoreStatus::Ok || !payload.is_object() || !payload["from"].is_string() ||
        !payload["to"].is_string() || !payload["computer"].is_string()) {
        note("send refused: form token unknown, used or expired");
        message(context, 410, "error_title", {pages_.text(language, "err_form")});
        return;
    }
    std::string from = payload["from"].get<std::string>();
    std::string to = payload["to"].get<std::string>();
    std::string computer = payload["computer"].get<std::string>();
    bool allowed = false;
    // The three limits are asked for in one call and before the mail, under hashes and not plain
    // addresses. A false return is a database failure; a reached limit shows in allowed.
    if (!store_.countToday(dayNumber(clock_()),
                           {{"send-computer", tokenHash(computer), config_.sendsPerComputer},
                            {"send-from", tokenHash(mailAddressKey(from)), config_.sendsPerSender},
                            {"send-to", tokenHash(mailAddressKey(to)), config_.sendsPerRecipient}},
                           allowed, error))
        return serverError(context, "database: " + error);
    if (!allowed) {
        note("send refused: daily limit");
        message(context, 429, "error_title", {pages_.text(language, "sendgame_limit")});
        return;
    }
    const char* problem = nullptr;
    if (!sendMail(to, pages_.text(language, "mail_sendgame_subject", {{"from", from}}),
                  pages_.text(language, "mail_sendgame_body",
                              {{"from", from}, {"download", config_.downloadUrl}}),
                  problem)) {
        // On failure problem holds a text key. It is compared as a std::string because two char
        // pointers would compare by address. The mail limit gives 429, any other problem 503.
        message(context, problem == std::string("err_mail_limit") ? 429 : 503, "error_title",
                {pages_.text(language, problem)});
        return;
    }
    note("game sent");
    message(context, 200, "sendgame_sent_title",
            {pages_.text(language, "sendgame_sent_text", {{"to", to}})});
}

}  // namespace zavelle::server
