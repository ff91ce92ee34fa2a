/*
 * Turns each HTTP request into a call of one App handler and gives the handlers the checks and
 * answers they share. install() ties paths to handlers through route(), which builds a Context
 * with the parsed query, form and language; the helpers read from it and write the answer into its
 * response. Login checks, daily limits, sessions and mail go through the Store and report trouble
 * with note(). That note, the client address and the registration flag are kept per thread, so
 * takeLogNote() must run on the thread that ran the handler, after it.
 */
#include "app/App.h"

#include <pwquality.h>

#include <algorithm>
#include <ctime>

#include "app/Calendar.h"
#include "app/PlayHandlers.h"
#include "auth/Throttle.h"
#include "auth/Tokens.h"
#include "gamecode/GameCode.h"
#include "http/Metrics.h"
#include "mail/Addresses.h"
#include "pages/PageFiles.h"
#include "proof/ResultWriter.h"
#include "proto/Cookies.h"
#include "proto/MailAddress.h"

namespace zavelle::server {

namespace {

constexpr const char* kSessionCookie = "zavelle_session";

// Holds one note only: note() replaces the text, and it stays here until takeLogNote() empties it.
// A note left untaken would show up with a later request on the same thread.
thread_local std::string logNote;
// The request this thread answers, for the checks deep in checkLogin(): its client address,
// and whether it is a registration of the game (which has password slots of its own).
thread_local std::string requestAddress;
// route() sets this and the address before each handler it calls, because server threads are
// reused and would otherwise still carry the values of an earlier request.
thread_local bool requestIsRegistration = false;

// Failed logins count while they come less than an hour apart.
constexpr std::int64_t kLoginFailureWindow = 3600;

// Compares the start only, so that a type followed by "; charset=utf-8" still counts as a form.
bool isFormBody(const httplib::Request& request) {
    std::string type = request.get_header_value("Content-Type");
    return type.rfind("application/x-www-form-urlencoded", 0) == 0;
}

}  // namespace

std::int64_t App::systemClock() { return static_cast<std::int64_t>(std::time(nullptr)); }

// The settings are copied, so the defaults filled in below change only this App's own copy. Store,
// passwords, mailer and pages are kept as references and must outlive the App.
App::App(const ServerConfig& config, Store& store, Passwords& passwords, Mailer& mailer,
         const Pages& pages, Clock clock)
    : config_(config),
      store_(store),
      passwords_(passwords),
      mailer_(mailer),
      pages_(pages),
      clock_(std::move(clock)),
      topCache_(config.topListCacheSeconds, config.topListRemakeMilliseconds),
      outbox_(std::make_unique<Outbox>()) {
    // applyConfigText() strips trailing slashes from publicUrl, so joining it with a path that
    // starts with "/" gives no double slash.
    if (config_.downloadUrl.empty()) config_.downloadUrl = config_.publicUrl + "/dll/";
    if (!config_.redirects.count("new_user"))
        config_.redirects["new_user"] = config_.publicUrl + "/signup";
    // Buttons the settings name keep their address; just the missing ones lead to the start page.
    for (const char* button : {"ovuno", "zavelle", "tevelo"})
        if (!config_.redirects.count(button)) config_.redirects[button] = config_.publicUrl + "/";
}

// The returned function keeps `this`, so the App must live as long as the server that holds its
// routes. The handler is a member pointer, which also lets route() tell proofPost and registration
// from the rest.
httplib::Server::Handler App::route(Handler handler) {
    return [this, handler](const httplib::Request& request, httplib::Response& response) {
        Context context{request, response, Query::fromTarget(request.target), Query(),
                        Language::English};
        // Only proofs may be larger (a chunked body has no length to refuse it by earlier).
        if (request.body.size() > config_.maxBodyBytes && handler != &App::proofPost) {
            // This text also keeps the error handler in install() from replacing the answer, since
            // that one fills in only empty bodies.
            response.status = 413;
            response.set_content("the request body is too large\n", "text/plain");
            return;
        }
        // With another content type the form stays empty, and a handler sees its fields as missing
        // rather than getting an error here.
        if (request.method == "POST" && isFormBody(request))
            context.form = Query::parse(request.body);
        // A language posted in the form goes before the one in the URL: a form with lang=sv posted
        // to /signup?lang=en passes "sv" on. The browser's Accept-Language header is handed over
        // as well for when neither names one.
        std::string lang = request.method == "POST" ? context.form.value("lang") : std::string();
        if (lang.empty()) lang = context.query.value("lang");
        context.language = chooseLanguage(lang, request.get_header_value("Accept-Language"));
        requestAddress = request.remote_addr;
        requestIsRegistration = handler == &App::registration;
        (this->*handler)(context);
    };
}

void App::install(httplib::Server& server) {
    // The library matches paths as regular expressions against the whole path, so a dot in a file
    // name is escaped to stand for itself.
    server.Post(R"(/r0005\.asp)", route(&App::registration));
    // Takes exactly 64 lower-case hexadecimal digits; a path with fewer, more or upper-case ones
    // matches no route and ends in the 404 page.
    server.Post(R"(/proof/([0-9a-f]{64}))", route(&App::proofPost));
    server.Post("/ticket", route(&App::ticketPost));
    installPlayRoutes(server, config_.playBundle);
    server.Get(R"(/redirect\.asp)", route(&App::redirect));
    server.Get(R"(/version\.asp)", route(&App::versionPage));
    server.Get("/dll/", route(&App::libraryPage));
    // "/dll" does not match the route "/dll/", so it needs its own. The redirect goes to a fixed
    // path and drops any query.
    server.Get("/dll", [](const httplib::Request&, httplib::Response& response) {
        response.set_redirect("/dll/", 301);
    });
    server.Get("/healthz", route(&App::health));
    server.Get("/metrics", route(&App::metrics));
    server.Get("/style.css", route(&App::styleSheet));
    server.Get("/", route(&App::topPage));
    server.Get("/top", route(&App::topPage));
    server.Get("/api/top", route(&App::topJson));
    server.Get("/signup", route(&App::signupForm));
    server.Post("/signup", route(&App::signupPost));
    server.Get("/confirm", route(&App::confirmForm));
    server.Post("/confirm", route(&App::confirmPost));
    server.Get(R"(/getpass\.asp)", route(&App::passwordForm));
    server.Post(R"(/getpass\.asp)", route(&App::passwordPost));
    server.Get("/reset", route(&App::resetForm));
    server.Post("/reset", route(&App::resetPost));
    server.Get(R"(/user/default\.asp)", route(&App::playerLoginFromGame));
    server.Get("/user/", route(&App::playerPage));
    server.Get("/user", [](const httplib::Request&, httplib::Response& response) {
        response.set_redirect("/user/", 301);
    });
    server.Post("/user/login", route(&App::playerLoginPost));
    server.Post("/user/logout", route(&App::playerLogout));
    server.Get(R"(/sendgamefromgame\.asp)", route(&App::sendGameForm));
    server.Post(R"(/sendgamefromgame\.asp)", route(&App::sendGamePost));
    server.Get("/sendgame/confirm", route(&App::sendGameConfirmForm));
    server.Post("/sendgame/confirm", route(&App::sendGameConfirmPost));
    // A page for every error the handlers left without one (unknown paths first of all).
    httplib::Server::HandlerWithResponse errorPage = [this](const httplib::Request& request,
                                                            httplib::Response& response) {
        // A handler that wrote its own page, such as the 429 of withinLimits(), keeps it:
        // Unhandled leaves the response as it is.
        if (!response.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
        // An unknown path never passes through route(), so the context is built anew here. Its
        // form is empty, and the language comes from the URL or the headers alone.
        Context context{request, response, Query::fromTarget(request.target), Query(),
                        Language::English};
        context.language = chooseLanguage(context.query.value("lang"),
                                          request.get_header_value("Accept-Language"));
        int status = response.status;
        if (status == 404) {
            message(context, 404, "not_found_title",
                    {pages_.text(context.language, "not_found_text")});
        } else {
            response.set_content("HTTP status " + std::to_string(status) + "\n",
                                 "text/plain; charset=utf-8");
        }
        return httplib::Server::HandlerResponse::Handled;
    };
    server.set_error_handler(errorPage);
}

// The swap leaves the thread's note empty, so one note cannot be logged for two requests.
std::string App::takeLogNote() {
    std::string text;
    text.swap(logNote);
    return text;
}

void App::note(const std::string& text) { logNote = text; }

// Valid UTF-8 is taken as it stands, which covers plain ASCII, the same in both encodings. A lone
// byte 0xE5, the Windows-1252 "å", is not valid UTF-8 and gets converted.
std::string App::fromGame(const std::string& bytes) {
    return isValidUtf8(bytes) ? bytes : game::cp1252ToUtf8(bytes);
}

const char* App::passwordProblem(const std::string& password, const std::string& again) {
    // The game's dialog takes 16 characters and sends Windows-1252: a longer password, or one
    // with a letter outside it, could never be typed there.
    std::string bytes;
    // Validity is tested first, so the length is only taken of well-formed text. The limits are in
    // characters, not bytes: six times "å" is 12 bytes of UTF-8 but long enough.
    if (!isValidUtf8(password) || utf8Length(password) < 6 || utf8Length(password) > 16 ||
        !game::utf8ToCp1252(password, bytes))
        return "err_password";
    // Control characters are refused too. The cast matters where char is signed: "å" (0xE5) would
    // be negative there and be taken for a control character.
    for (char c : bytes)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return "err_password";
    // Compared after the checks above, so a password of the wrong form is reported as that even
    // when the two entries also differ.
    if (password != again) return "err_password_match";
    // Common, dictionary-based and trivial passwords (repeats, sequences, palindromes) are
    // refused by libpwquality's checks and cracklib's word list, at the game's lengths.
    static std::mutex mutex;  // cracklib keeps state between calls
    // Made once, at the first call, and kept for the life of the process. The library's own
    // minimum length is greater than six and would refuse passwords the game accepts.
    static pwquality_settings_t* settings = [] {
        pwquality_settings_t* made = pwquality_default_settings();
        if (made) pwquality_set_int_value(made, PWQ_SETTING_MIN_LENGTH, 6);
        return made;
    }();
    // Without settings no password can be checked, so new ones are refused rather than let through
    // unchecked.
    if (!settings) return "err_password_weak";
    std::lock_guard<std::mutex> lock(mutex);
    void* detail = nullptr;
    // Errors come back as negative numbers and scores as zero or more; the score itself is not
    // used. With no old password or user name given, the comparisons against those are left out.
    int score = pwquality_check(settings, password.c_str(), nullptr, nullptr, &detail);
    if (score < 0) return "err_password_weak";
    return nullptr;
}

// A failure is only noted. The clock is read once so that the time and the day number belong to
// the same moment, even around midnight.
void App::cleanUp() {
    std::string error;
    std::int64_t now = clock_();
    if (!store_.cleanUp(now, dayNumber(now), error)) note("clean-up failed: " + error);
}

// Runs in a fixed order: the throttle, the member's record, the password, then whether the member
// is confirmed. An empty address or password ends as Unknown without being counted as a failure.
// `retryAfter` is written only for a throttled login, so the caller has to set it beforehand to
// tell that from the other causes of Failed.
App::Login App::checkLogin(const std::string& email, const std::string& password, Member& member,
                           std::int64_t* retryAfter) {
    if (email.empty() || password.empty()) return Login::Unknown;
    std::string error;
    const std::int64_t now = clock_();
    const std::string key = mailAddressKey(email);
    // Keyed alike for members and unknown addresses: the throttle tells nobody which is which.
    const std::string subjects[2] = {"account:" + tokenHash(key), "address:" + requestAddress};
    // Runs parallel to `subjects`: index 0 is the account, index 1 the client address.
    const std::int64_t free[2] = {config_.loginFailuresPerAccount, config_.loginFailuresPerAddress};
    std::int64_t wait = 0, accountFailures = 0;
    for (int i = 0; i < 2; ++i) {
        std::int64_t failures = 0, lastAt = 0;
        if (!store_.loginFailures(subjects[i], now - kLoginFailureWindow, failures, lastAt, error)) {
            note("database: " + error);
            return Login::Failed;
        }
        if (i == 0) accountFailures = failures;
        // If loginDelay() gives 8 seconds and the last failure was 3 seconds ago, 5 remain. The
        // longer wait of the two subjects counts, and a subject without recent failures adds none.
        std::int64_t due = lastAt + loginDelay(failures, free[i], config_.loginMaxDelaySeconds);
        if (failures > 0 && due > now && due - now > wait) wait = due - now;
    }
    if (wait > 0) {
        // Refused before any password work: a guesser gains nothing by coming sooner.
        note("login throttled");
        if (retryAfter) *retryAfter = wait;
        return Login::Failed;
    }
    const HashUse use = requestIsRegistration ? HashUse::Registration : HashUse::Other;
    StoreStatus found = store_.findMemberByKey(key, member, error);
    // Only a failing database stops here; an address that was not found goes on to the password
    // check.
    if (found == StoreStatus::Failed) {
        note("database: " + error);
        return Login::Failed;
    }
    // An unknown address costs the same password check as a member's.
    PasswordCheck check = found == StoreStatus::Ok ? passwords_.verify(password, member.passwordHash, use)
                                                   : passwords_.verifyNobody(password, use);
    switch (check) {
        case PasswordCheck::Match:
            break;
        case PasswordCheck::Mismatch:
            // The failure is counted for both subjects, for unknown addresses as well. If counting
            // fails, the login still ends with the result of the password check.
            for (const std::string& subject : subjects)
                if (!store_.addLoginFailure(subject, now, now - kLoginFailureWindow, error))
                    note("database: " + error);
            if (found != StoreStatus::Ok) return Login::Unknown;
            return member.confirmed ? Login::WrongPassword : Login::Unconfirmed;
        // Busy and Failed say nothing about the password, so neither is counted as a failed login.
        case PasswordCheck::Busy:
            note("password checks busy");
            return Login::Failed;
        case PasswordCheck::Failed:
            note("password check failed");
            return Login::Error;
    }
    if (!member.confirmed) return Login::Unconfirmed;
    // Just the account's count is cleared. The client address keeps its own, or one successful
    // login would wipe out the failures made from there on other accounts.
    if (accountFailures > 0) store_.clearLoginFailures(subjects[0], error);
    // A hash made with other limits is replaced now that the password is at hand.
    if (passwords_.needsRehash(member.passwordHash)) {
        // Failing to hash or store does not spoil the login, since the old hash still works. The
        // member's copy changes only after the database has the new hash, so the two agree.
        std::string hash;
        if (passwords_.hash(password, hash, use) && store_.setPassword(member.id, hash, error))
            member.passwordHash = hash;
    }
    return Login::Ok;
}

// Writes the whole 403 answer when it returns true, so the caller only has to return.
bool App::refusedAsForeign(Context& context) {
    const httplib::Request& request = context.request;
    // Browsers say where a request comes from; a page of another site cannot change that.
    std::string site = request.get_header_value("Sec-Fetch-Site");
    std::string host = request.get_header_value("Host");
    // An Origin equals a base exactly, while a Referer goes on with a path. The next character
    // must then be "/", so a longer host name or an added port that merely begins like ours does
    // not pass.
    auto ours = [&](const std::string& origin) {
        auto sameAs = [&](const std::string& base) {
            return origin == base ||
                   (origin.size() > base.size() && origin.compare(0, base.size(), base) == 0 &&
                    origin[base.size()] == '/');
        };
        // The Host header carries no scheme, so both are tried.
        return sameAs(config_.publicUrl) ||
               (!host.empty() && (sameAs("http://" + host) || sameAs("https://" + host)));
    };
    // "same-origin" and "none" do not settle it: Origin is still compared, or Referer when there
    // is no Origin. An Origin of "null" matches no base and counts as foreign.
    bool foreign = site == "cross-site" || site == "same-site";
    if (!foreign && request.has_header("Origin"))
        foreign = !ours(request.get_header_value("Origin"));
    else if (!foreign && request.has_header("Referer"))
        foreign = !ours(request.get_header_value("Referer"));
    // Neither header: not sent by a browser's page.
    if (!foreign) return false;
    note("login refused: sent from another site");
    message(context, 403, "error_title", {pages_.text(context.language, "err_foreign")},
            "/user/?lang=" + std::string(languageCode(context.language)),
            pages_.text(context.language, "login_title"));
    return true;
}

// On false the answer is already written, be it 503 for the database or 429 for a limit, and the
// caller must not write another.
bool App::withinLimits(Context& context, const std::vector<Store::Count>& counts,
                       const char* refusalKey) {
    std::string error;
    bool allowed = false;
    if (!store_.countToday(dayNumber(clock_()), counts, allowed, error)) {
        serverError(context, "database: " + error);
        return false;
    }
    if (!allowed) {
        note("refused: limit");
        message(context, 429, "error_title", {pages_.text(context.language, refusalKey)});
    }
    return allowed;
}

// The lock is held through the database call, so threads of this server that come at the same time
// wait for one key. A failure leaves signer_ empty and the next request tries again. Once made,
// the signer is not replaced here, so the pointer stays good after the lock is released.
const FormSigner* App::formSigner(Context& context) {
    std::lock_guard<std::mutex> lock(signerMutex_);
    if (!signer_) {
        std::string secret = config_.formSecret;
        std::string error;
        // Without a key in the settings, the first server to need one makes it; every server
        // on the database uses that one.
        if (secret.empty() && !store_.secret("form-key", newToken(), secret, error)) {
            serverError(context, "database: " + error);
            return nullptr;
        }
        signer_.emplace(secret);
    }
    return &*signer_;
}

// The browser gets the token itself and the database only its hash. The cookie is set after the
// token has been stored, so a failure leaves no cookie without a session.
bool App::startSession(Context& context, std::int64_t memberId) {
    std::string token = newToken();
    std::string error;
    std::int64_t now = clock_();
    if (!store_.addToken(tokenHash(token), "session", memberId, "", now,
                         now + config_.sessionSeconds, error)) {
        note("database: " + error);
        return false;
    }
    // HttpOnly hides the cookie from scripts. With SameSite=Lax it comes along when a link from
    // another site is followed, but not with a form posted from there. Max-Age equals the lifetime
    // given to the stored token.
    std::string cookie =
        std::string(kSessionCookie) + "=" + token +
        "; Path=/; HttpOnly; SameSite=Lax; Max-Age=" + std::to_string(config_.sessionSeconds);
    if (config_.secureCookies()) cookie += "; Secure";
    context.response.set_header("Set-Cookie", cookie);
    return true;
}

// The token's form is checked before the database is asked. A failing database looks the same to
// the caller as having no session.
std::optional<std::int64_t> App::sessionMember(const Context& context) {
    auto token = findCookie(context.request.get_header_value("Cookie"), kSessionCookie);
    if (!token || !looksLikeToken(*token)) return std::nullopt;
    Token found;
    std::string error;
    if (store_.findToken(tokenHash(*token), "session", clock_(), found, error) != StoreStatus::Ok)
        return std::nullopt;
    return found.memberId;
}

// The mail is counted before it is sent, so one that fails still uses up part of the address's
// daily number. `problemKey` is set only when the result is false. A database failure adds nothing
// to the mail metrics.
bool App::sendMail(const std::string& to, const std::string& subject, const std::string& body,
                   const char*& problemKey) {
    std::string error;
    bool allowed = false;
    if (!store_.countToday(dayNumber(clock_()),
                           {{"mail-to", tokenHash(mailboxKey(to)), config_.mailsPerAddress}},
                           allowed, error)) {
        note("database: " + error);
        problemKey = "err_server";
        return false;
    }
    if (!allowed) {
        note("mail limit reached");
        problemKey = "err_mail_limit";
        Metrics::global().add("zavelle_mails_total", {{"result", "refused"}});
        return false;
    }
    if (!mailer_.send(MailMessage{to, subject, body}, error)) {
        note("mail not sent: " + error);
        problemKey = "err_mail";
        Metrics::global().add("zavelle_mails_total", {{"result", "failed"}});
        return false;
    }
    Metrics::global().add("zavelle_mails_total", {{"result", "sent"}});
    return true;
}

std::string App::otherLanguageUrl(const Context& context) const {
    std::string other = context.language == Language::Swedish ? "en" : "sv";
    // "//host/..." (or "/\host") would be a link to another site.
    const std::string& path = context.request.path;
    // A link can only repeat a GET, so a page that answered a POST leads to the start page
    // instead.
    if (context.request.method != "GET" || path.empty() || path[0] != '/' ||
        (path.size() > 1 && (path[1] == '/' || path[1] == '\\')))
        return "/?lang=" + other;
    std::string url = path + "?";
    // In Swedish, /top?x=1&lang=sv becomes /top?x=1&lang=en: the old lang is skipped, or the URL
    // would hold two. Each kept pair ends in "&", so lang can simply be added at the end.
    for (const auto& [name, value] : context.query.pairs()) {
        if (name == "lang") continue;
        url += percentEncode(name) + "=" + percentEncode(value) + "&";
    }
    return url + "lang=" + other;
}

// For links used outside the current page: "/reset" gets "?lang=sv", and "/reset?a=1" gets
// "&lang=sv".
std::string App::publicLink(const std::string& path, Language language) const {
    std::string separator = path.find('?') == std::string::npos ? "?" : "&";
    return config_.publicUrl + path + separator + "lang=" + std::string(languageCode(language));
}

void App::html(Context& context, int status, const std::string& page) {
    context.response.status = status;
    // Pages can depend on the session and the language, so no cache may keep them and show them
    // again later.
    context.response.set_header("Cache-Control", "no-store");
    context.response.set_content(page, "text/html; charset=utf-8");
}

// The title is a text key looked up here, but the paragraphs must be finished text in the right
// language.
void App::message(Context& context, int status, const char* titleKey,
                  std::initializer_list<std::string> paragraphs, const std::string& linkUrl,
                  const std::string& linkText) {
    html(context, status,
         pages_.message(context.language, pages_.text(context.language, titleKey), paragraphs,
                        otherLanguageUrl(context), linkUrl, linkText));
}

// The cause goes into the log note only; the visitor sees a general text with status 503.
void App::serverError(Context& context, const std::string& error) {
    note(error);
    message(context, 503, "error_title", {pages_.text(context.language, "err_server")});
}

void App::health(Context& context) {
    std::string error;
    if (!store_.ping(error)) {
        note("database: " + error);
        context.response.status = 503;
        context.response.set_content("database unavailable\n", "text/plain; charset=utf-8");
        return;
    }
    // No status is set here, and the library sends 200 for that.
    context.response.set_content("ok\n", "text/plain; charset=utf-8");
}

void App::styleSheet(Context& context) {
    // After a change, browsers may go on using the old style sheet for up to an hour.
    context.response.set_header("Cache-Control", "public, max-age=3600");
    context.response.set_content(std::string(pageFile("style.css")), "text/css; charset=utf-8");
}

}  // namespace zavelle::server

namespace zavelle::server {

// Only for the addresses the settings name: the figures tell an outsider too much.
void App::metrics(Context& context) {
    // The address is compared as text, so it must be written in the settings just as the
    // connection reports it. An empty list refuses everybody. The refusal is the same page an
    // unknown path gets and does not show that the figures exist.
    const auto& allowed = config_.metricsFrom;
    if (std::find(allowed.begin(), allowed.end(), context.request.remote_addr) == allowed.end()) {
        message(context, 404, "not_found_title", {pages_.text(context.language, "not_found_text")});
        return;
    }
    context.response.set_header("Cache-Control", "no-store");
    context.response.set_content(
        Metrics::global().text({{"zavelle_password_checks_running", passwords_.busy()},
                                {"zavelle_password_checks_waiting", passwords_.waiting()}}),
        "text/plain; version=0.0.4; charset=utf-8");
}

}  // namespace zavelle::server
