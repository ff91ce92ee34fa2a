#pragma once
// The three servers of the game in one: the score server (/r0005.asp), the web server (the
// pages the game opens in the browser, the top list, members) and the customer redirect
// server (/redirect.asp). Routes are installed on an HTTP server; each request runs on one
// of its threads.
#include <httplib.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "app/Config.h"
#include "app/TopListCache.h"
#include "auth/FormTokens.h"
#include "auth/Passwords.h"
#include "mail/Mailer.h"
#include "mail/Outbox.h"
#include "pages/Pages.h"
#include "proto/Language.h"
#include "proto/Query.h"
#include "store/Store.h"

namespace zavelle::server {

struct TicketClaim;

class ReplayWorkers;
class ResultWriter;

class App {
  public:
    using Clock = std::function<std::int64_t()>;
    static std::int64_t systemClock();

    App(const ServerConfig& config, Store& store, Passwords& passwords, Mailer& mailer,
        const Pages& pages, Clock clock = systemClock);

    void install(httplib::Server& server);
    ~App();
    // Proofs of registrations are asked for and replayed only with replay workers.
    void setReplayer(ReplayWorkers* replayer);

    // What the handler of this thread's last request noted for the log (taken once).
    static std::string takeLogNote();

    // Drop expired tokens and past days' counters.
    void cleanUp();

    // The text key of what is wrong with a new password (the game must be able to type it:
    // 6 to 16 characters of Windows-1252), or nullptr.
    static const char* passwordProblem(const std::string& password, const std::string& again);

  private:
    struct Context {
        const httplib::Request& request;
        httplib::Response& response;
        Query query;
        Query form;
        Language language = Language::English;
    };
    // Failed: busy or the database failing (503); Error: the password check failed (500).
    enum class Login { Ok, Unknown, Unconfirmed, WrongPassword, Failed, Error };

    using Handler = void (App::*)(Context&);
    httplib::Server::Handler route(Handler handler);

    // Score server and links.
    void registration(Context& context);
    void proofPost(Context& context);
    void ticketPost(Context& context);
    // Binds a ticket that names no member to `memberId` at its first use; `own`: it is theirs.
    bool bindTicket(const std::string& ticket, const TicketClaim& claim,
                    std::int64_t memberId, bool& own, std::string& error);
    void redirect(Context& context);
    void versionPage(Context& context);
    void libraryPage(Context& context);
    void health(Context& context);
    void metrics(Context& context);
    void styleSheet(Context& context);
    // Top list.
    void topPage(Context& context);
    void topJson(Context& context);
    // Members.
    void signupForm(Context& context);
    void signupPost(Context& context);
    void confirmForm(Context& context);
    void confirmPost(Context& context);
    void passwordForm(Context& context);
    void passwordPost(Context& context);
    void resetForm(Context& context);
    void resetPost(Context& context);
    // The player's page.
    void playerLoginFromGame(Context& context);
    void playerPage(Context& context);
    void playerLoginPost(Context& context);
    void playerLogout(Context& context);
    // Sending the game.
    void sendGameForm(Context& context);
    void sendGamePost(Context& context);

    void sendGameConfirmForm(Context& context);
    void sendGameConfirmPost(Context& context);

    // Helpers shared by the handlers.
    // The password check of a login, for a member and an unknown address alike, after the
    // throttle of failed logins (per account and per client address). A throttled login is
    // Failed, with the seconds to wait in `retryAfter` when given.
    Login checkLogin(const std::string& email, const std::string& password, Member& member,
                     std::int64_t* retryAfter = nullptr);
    // A login sent by a page of another site (login forgery), by its Origin, Referer or
    // Sec-Fetch-Site headers: true when it has been refused so.
    bool refusedAsForeign(Context& context);
    // Count one more of each; false with the answer (429 past a limit) given when refused.
    bool withinLimits(Context& context, const std::vector<Store::Count>& counts,
                      const char* refusalKey);
    // The key form tokens are signed with (made and kept in the database once); false with
    // the answer given when it cannot be had.
    const FormSigner* formSigner(Context& context);
    // Mail the game to `to` from `from` (whose address is proven), within the limits.
    void deliverGame(Context& context, const std::string& from, const std::string& to);
    bool startSession(Context& context, std::int64_t memberId);
    // A login's outcome on the player's pages: a session and on to /user/, or back there
    // with the failure shown; `how` ends the log note ("logged in" + how).
    void finishPlayerLogin(Context& context, Login login, const Member& member, const char* how,
                           std::int64_t retryAfter = 0);
    // The token of a confirm or reset link, still valid for `purpose`; false when the
    // answer (410 or a server error) has been given.
    bool findLinkToken(Context& context, const char* purpose, std::string& token);
    std::optional<std::int64_t> sessionMember(const Context& context);
    // Send a mail unless the address had its fill today; false with a text key for the user.
    bool sendMail(const std::string& to, const std::string& subject, const std::string& body,
                  const char*& problemKey);
    std::string otherLanguageUrl(const Context& context) const;
    std::string publicLink(const std::string& path, Language language) const;
    void html(Context& context, int status, const std::string& page);
    void message(Context& context, int status, const char* titleKey,
                 std::initializer_list<std::string> paragraphs, const std::string& linkUrl = {},
                 const std::string& linkText = {});
    void serverError(Context& context, const std::string& error);
    static void note(const std::string& text);
    // A value the game put into a URL: its Windows-1252 bytes, or UTF-8 typed elsewhere.
    static std::string fromGame(const std::string& bytes);

    ServerConfig config_;
    Store& store_;
    Passwords& passwords_;
    Mailer& mailer_;
    const Pages& pages_;
    Clock clock_;
    TopListCache topCache_;
    ReplayWorkers* replayer_ = nullptr;
    std::unique_ptr<ResultWriter> results_;
    // The most days of a verified, unflagged game: read from the database at most every few
    // seconds (an operator's removal from another process shows then) and raised at once by
    // the results this process stores.
    bool mostDays(std::int64_t& days, std::string& error);
    void sawDays(std::int64_t days);
    std::mutex mostDaysMutex_;
    std::int64_t mostDays_ = 0;
    std::chrono::steady_clock::time_point mostDaysRead_{};
    bool mostDaysKnown_ = false;
    std::mutex signerMutex_;
    std::optional<FormSigner> signer_;
    // Mails whose sending must not show in the answer (last: it ends first).
    std::unique_ptr<Outbox> outbox_;
};

}  // namespace zavelle::server
