// The player's page: the game opens it with the login in the address; the server turns that
// into a session cookie at once and sends the browser on to an address without the password.
#include "app/App.h"
#include "app/Calendar.h"
#include "auth/Tokens.h"
#include "proto/Cookies.h"

namespace zavelle::server {

namespace {

// A 303 makes the browser fetch the location with GET even after a POST, so reloading the page it
// lands on does not send the password again.
void seeOther(httplib::Response& response, const std::string& location) {
    response.status = 303;
    response.set_header("Location", location);
    response.set_header("Cache-Control", "no-store");
}

}  // namespace

// The common end of both logins. The order matters: a wait still to be served is answered first,
// whatever `login` says, then a check that could not be made, then a refused login, and only then
// the success. `how` goes into the log note alone.
void App::finishPlayerLogin(Context& context, Login login, const Member& member, const char* how,
                            std::int64_t retryAfter) {
    const std::string lang = "?lang=" + std::string(languageCode(context.language));
    // With 30 seconds left, the client gets status 429, "Retry-After: 30" and a page whose text
    // names the same 30.
    if (retryAfter > 0) {
        context.response.set_header("Retry-After", std::to_string(retryAfter));
        message(context, 429, "error_title",
                {pages_.text(context.language, "err_login_throttled",
                             {{"seconds", std::to_string(retryAfter)}})},
                "/user/" + lang, pages_.text(context.language, "login_title"));
        return;
    }
    // Failed and Error mean that the check itself broke down; a wrong password is a different
    // value and falls through to the next test.
    if (login == Login::Failed || login == Login::Error)
        return serverError(context, "login check failed");
    // startSession runs only after an Ok login, since || stops at the first true side. A session
    // that cannot be started looks to the player like a refused login.
    if (login != Login::Ok || !startSession(context, member.id)) {
        note("login failed");
        // playerPage reads login=failed back from the address and shows the login form with its
        // failure notice.
        seeOther(context.response, "/user/" + lang + "&login=failed");
        return;
    }
    note("member " + std::to_string(member.id) + " logged in" + how);
    seeOther(context.response, "/user/" + lang);
}

void App::playerLoginFromGame(Context& context) {
    // The game opens this in the browser itself; a page of another site that does would log
    // its visitor in as someone else.
    if (refusedAsForeign(context)) return;
    Member member;
    std::int64_t retryAfter = 0;
    // The game's values pass through fromGame before the check, because it sends Windows-1252; the
    // form's values in playerLoginPost are used as they come.
    const Login login = checkLogin(fromGame(context.query.value("loginname")),
                                   fromGame(context.query.value("loginpassword")), member,
                                   &retryAfter);
    finishPlayerLogin(context, login, member, " from the game", retryAfter);
}

void App::playerLoginPost(Context& context) {
    // Comes before checkLogin, so a post refused as foreign never gets as far as having its
    // password checked.
    if (refusedAsForeign(context)) return;
    Member member;
    std::int64_t retryAfter = 0;
    const Login login = checkLogin(context.form.value("email"), context.form.value("password"),
                                   member, &retryAfter);
    finishPlayerLogin(context, login, member, "", retryAfter);
}

void App::playerLogout(Context& context) {
    auto token = findCookie(context.request.get_header_value("Cookie"), "zavelle_session");
    std::string error;
    // The store knows a session by the hash of its token, so the cookie's value is hashed to find
    // it; a value not shaped like a token never reaches the store.
    if (token && looksLikeToken(*token)) store_.removeToken(tokenHash(*token), error);
    // Max-Age=0 makes the browser drop the cookie, but only if name and path match those it was
    // set with: a change of the session cookie's path has to be made here as well.
    context.response.set_header("Set-Cookie",
                                "zavelle_session=; Path=/; HttpOnly; SameSite=Lax; Max-Age=0");
    seeOther(context.response, "/user/?lang=" + std::string(languageCode(context.language)));
}

// Shows the login form or the member's scores at the same address, depending on the session, both
// with status 200.
void App::playerPage(Context& context) {
    Language language = context.language;
    std::optional<std::int64_t> memberId = sessionMember(context);
    Member member;
    std::string error;
    if (memberId) {
        StoreStatus found = store_.findMember(*memberId, member, error);
        if (found == StoreStatus::Failed) return serverError(context, "database: " + error);
        // A session whose member is no longer found counts as no session, and the login form
        // follows; only a database failure is an error.
        if (found != StoreStatus::Ok) memberId.reset();
    }
    if (!memberId) {
        PageData data(PageData::type::object);
        data.set("failed", PageData(context.query.value("login") == "failed"));
        html(context, 200,
             pages_.page(language, "login", pages_.text(language, "login_title"), std::move(data),
                         otherLanguageUrl(context)));
        return;
    }
    PlayerStanding standing;
    if (!store_.playerStanding(member.id, config_.gameId, 50, standing, error))
        return serverError(context, "database: " + error);
    PageData data(PageData::type::object);
    data.set("hello", pages_.text(language, "user_hello", {{"name", member.displayName}}));
    // The rank is used only together with a best score; a member without one gets the other text.
    data.set("standing", standing.best ? pages_.text(language, "user_best",
                                                     {{"best", std::to_string(*standing.best)},
                                                      {"rank", std::to_string(standing.rank)}})
                                       : pages_.text(language, "user_no_best"));
    PageData scores(PageData::type::list);
    for (const auto& [score, when] : standing.scores) {
        PageData row(PageData::type::object);
        row.set("score", std::to_string(score));
        row.set("when", localMinute(when));
        scores.push_back(row);
    }
    data.set("scores", scores);
    data.set("has_scores", PageData(!standing.scores.empty()));
    html(context, 200,
         pages_.page(language, "user", pages_.text(language, "user_title"), std::move(data),
                     otherLanguageUrl(context)));
}

}  // namespace zavelle::server
