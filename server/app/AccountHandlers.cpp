// Members: signing up with a confirmation mail, and a new password through a mailed link.
#include <nlohmann/json.hpp>

#include <cstdio>

#include "app/App.h"
#include "auth/Names.h"
#include "auth/Tokens.h"
#include "proto/MailAddress.h"

namespace zavelle::server {

namespace {

// Strips spaces and tabs only; other white space such as a line break stays. The end goes first,
// so a text of blanks alone is already empty when the front is counted and substr(0) gives an
// empty string. For example, two spaces, "a b" and a tab come back as "a b", with the inner space
// kept.
std::string trimmed(std::string text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.pop_back();
    std::size_t start = 0;
    while (start < text.size() && (text[start] == ' ' || text[start] == '\t')) ++start;
    return text.substr(start);
}

// Sign-up and the password request share this rule. 64 passes and 65 is refused, however well
// formed the address is. Callers trim first, so blanks around the address don't count towards the
// limit.
bool acceptableAddress(const std::string& email) {
    // The game's dialog takes 64 characters.
    return isValidMailAddress(email) && email.size() <= 64;
}

// Callers pass one slot per field, in the order the messages should appear, and leave a slot empty
// when its field is fine. {"", "name taken", ""} gives a list of one.
PageData errorList(std::initializer_list<std::string> errors) {
    PageData list(PageData::type::list);
    for (const std::string& error : errors)
        if (!error.empty()) list.push_back(error);
    return list;
}

}  // namespace

// The data names here match those signupPost sets when it refuses, so one "signup" template serves
// both. An address given as "mail" in the query fills the field in advance.
void App::signupForm(Context& context) {
    PageData data(PageData::type::object);
    data.set("email", fromGame(context.query.value("mail")));
    data.set("name", "");
    html(context, 200,
         pages_.page(context.language, "signup", pages_.text(context.language, "signup_title"),
                     std::move(data), otherLanguageUrl(context)));
}

// Checks the fields, stores an unconfirmed member, then mails a link that carries the chosen
// password's hash and name. Each refusal returns before addMember, so a bad form changes nothing
// in the store.
void App::signupPost(Context& context) {
    Language language = context.language;
    if (!mailer_.configured()) {
        // Without mail nobody could confirm: no member is added.
        note("sign-up refused: no mail relay set up");
        message(context, 503, "error_title", {pages_.text(language, "err_no_mail")});
        return;
    }
    std::string email = trimmed(context.form.value("email"));
    std::string name = trimmed(context.form.value("name"));
    std::string password = context.form.value("password");
    std::string emailError, nameError, passwordError;
    if (!acceptableAddress(email)) emailError = pages_.text(language, "err_email");
    // A name left empty is derived from the address, but only from an acceptable one. With a bad
    // address the name stays empty, the checks below skip it, and the visitor sees the address
    // error without a second one about a name never typed.
    if (name.empty() && emailError.empty()) name = defaultDisplayName(email);
    std::string nameKey;
    // The order of the tests matters: nameKey is assigned in the last one, so it is filled only
    // for a name that passed the others. An empty nameKey afterwards means there is nothing to
    // look up in the store.
    if (!name.empty() && (!isValidDisplayName(name) || name.find('@') != std::string::npos ||
                          hasFormatCharacter(name) || (nameKey = displayNameKey(name)).empty()))
        nameError = pages_.text(language, "err_name");
    std::string error;
    // The password is not yet judged here, so a taken name and a password problem can be reported
    // together. A bad address or name skips the store, since the form is refused anyway.
    if (nameError.empty() && !nameKey.empty() && emailError.empty()) {
        // Another's name, that is: this address's own member may sign up again.
        Member owner;
        StoreStatus found = store_.findMemberByKey(mailAddressKey(email), owner, error);
        bool taken = false;
        // NotFound is an ordinary result: the address has no member yet, and 0 is passed as the id
        // to leave out. Only Failed, or a failing nameTaken, ends in a server error.
        if (found == StoreStatus::Failed ||
            !store_.nameTaken(nameKey, found == StoreStatus::Ok ? owner.id : 0, taken, error))
            return serverError(context, "database: " + error);
        if (taken) nameError = pages_.text(language, "err_name_taken");
    }
    if (const char* problem = passwordProblem(password, context.form.value("password2")))
        passwordError = pages_.text(language, problem);
    if (!emailError.empty() || !nameError.empty() || !passwordError.empty()) {
        note("sign-up refused");
        PageData data(PageData::type::object);
        data.set("errors", errorList({emailError, nameError, passwordError}));
        data.set("email", email);
        // The name goes back as typed, not the one derived from the address, so an empty field
        // stays empty and is derived afresh if the address is corrected. The passwords are not
        // sent back.
        data.set("name", context.form.value("name"));
        html(context, 400,
             pages_.page(language, "signup", pages_.text(language, "signup_title"), std::move(data),
                         otherLanguageUrl(context)));
        return;
    }

    std::string hash;
    // The hash is made before the store says whether the address is known, so new, waiting and
    // confirmed addresses all go through this work. The same hash goes into the member and into
    // the link's payload.
    if (!passwords_.hash(password, hash)) return serverError(context, "password hash failed");
    // One clock reading serves both the member's creation time and the link's start and end, so
    // the two agree.
    std::int64_t now = clock_();
    Member member;
    member.email = email;
    member.displayName = name;
    member.passwordHash = hash;
    member.language = std::string(languageCode(language));
    member.createdAt = now;
    std::int64_t id = 0;
    StoreStatus added = store_.addMember(member, mailAddressKey(email), id, error);
    if (added == StoreStatus::Failed) return serverError(context, "database: " + error);

    std::string subject, body;
    const char* bodyKey = "mail_confirm_body";
    if (added == StoreStatus::Exists) {
        Member existing;
        if (store_.findMemberByKey(mailAddressKey(email), existing, error) != StoreStatus::Ok)
            return serverError(context, "database: " + error);
        // addMember gave no new id in this case, so the token below must be tied to the member
        // already there.
        id = existing.id;
        if (existing.confirmed) {
            // Nothing changes; the owner of the address learns how to get in.
            subject = pages_.text(language, "mail_exists_subject");
            body = pages_.text(
                language, "mail_exists_body",
                {{"link", publicLink("/getpass.asp?mail=" + percentEncode(email), language)}});
        } else {
            // A sign-up waits for this address already. This one gets a link of its own, and
            // the owner, who confirms with the password chosen in it, cannot confirm a
            // stranger's by mistake; the waiting one stays as it is.
            bodyKey = "mail_again_body";
        }
    }
    // An empty subject means that a link is still to be made: for a new member or one still
    // waiting. A confirmed member's mail was written above, so no token is stored for it.
    if (subject.empty()) {
        // The password and name take effect when the owner of the address confirms.
        std::string token = newToken();
        std::string payload = nlohmann::json{{"hash", hash}, {"name", name}}.dump();
        // The store gets the hash of the token, while the token itself goes only into the mailed
        // link. The later look-ups therefore hash what the visitor brings before they search.
        if (!store_.addToken(tokenHash(token), "confirm", id, payload, now,
                             now + config_.confirmSeconds, error))
            return serverError(context, "database: " + error);
        subject = pages_.text(language, "mail_confirm_subject");
        body = pages_.text(language, bodyKey,
                           {{"link", publicLink("/confirm?token=" + token, language)}});
    }
    // On failure problem holds the key of a page text. The member and token stay stored, so a
    // second try finds the address waiting and sends a link of its own.
    const char* problem = nullptr;
    if (!sendMail(email, subject, body, problem)) {
        message(context, 503, "error_title", {pages_.text(language, problem)});
        return;
    }
    note("sign-up mail sent");
    // The page is the same for a new, a waiting and a confirmed address. Which of them it was
    // shows only in the mail, read by the owner of the address.
    message(context, 200, "signup_sent_title",
            {pages_.text(language, "signup_sent_text", {{"email", email}})});
}

// Looks a link's token up without using it up, so that the form's POST can still do so. On false
// the answer has already been written and the caller must just return. A text that doesn't look
// like a token never reaches the store and gets the same 410 as an unknown one.
bool App::findLinkToken(Context& context, const char* purpose, std::string& token) {
    token = context.query.value("token");
    Token found;
    std::string error;
    const StoreStatus status =
        looksLikeToken(token) ? store_.findToken(tokenHash(token), purpose, clock_(), found, error)
                              : StoreStatus::NotFound;
    if (status == StoreStatus::Failed) {
        serverError(context, "database: " + error);
        return false;
    }
    if (status != StoreStatus::Ok) {
        message(context, 410, "token_bad_title", {pages_.text(context.language, "token_bad_text")});
        return false;
    }
    return true;
}

void App::confirmForm(Context& context) {
    std::string token;
    if (!findLinkToken(context, "confirm", token)) return;
    // Confirming is a POST: a mail scanner that fetches the link confirms nothing. It asks
    // for the password of the sign-up, so that only whoever made it can confirm it.
    PageData data(PageData::type::object);
    PageData paragraphs(PageData::type::list);
    paragraphs.push_back(pages_.text(context.language, "confirm_text"));
    data.set("paragraphs", paragraphs);
    data.set("action", "/confirm");
    data.set("token", token);
    // Asks for a single password, the one chosen at sign-up; confirmPost reads it as "password".
    // The reset form sets "password_fields" instead, as resetPost reads a new password and its
    // repeat.
    data.set("current_password", PageData(true));
    data.set("button", pages_.text(context.language, "confirm_button"));
    html(context, 200,
         pages_.page(context.language, "token_form", pages_.text(context.language, "confirm_title"),
                     std::move(data), otherLanguageUrl(context)));
}

// First reads the token, then checks the password and the name, and only then uses the token up. A
// mistyped password or a taken name returns before useToken, so the link can be tried again.
void App::confirmPost(Context& context) {
    Language language = context.language;
    std::string token = context.form.value("token");
    Token found;
    std::string error;
    // The same time goes to findToken and useToken. A link still good at the look-up is not judged
    // by a later time after the slow password check.
    const std::int64_t now = clock_();
    StoreStatus status = looksLikeToken(token)
                             ? store_.findToken(tokenHash(token), "confirm", now, found, error)
                             : StoreStatus::NotFound;
    if (status == StoreStatus::Failed) return serverError(context, "database: " + error);
    // With exceptions turned off, a bad or empty payload gives a discarded value, for which
    // is_object() is false. In an object without "hash" or "name", the non-const [] adds a null,
    // which fails is_string(). All of these end in the 410 below instead of a throw.
    auto payload = nlohmann::json::parse(found.payload, nullptr, false);
    if (status != StoreStatus::Ok || !found.memberId || !payload.is_object() ||
        !payload["hash"].is_string() || !payload["name"].is_string()) {
        message(context, 410, "token_bad_title", {pages_.text(language, "token_bad_text")});
        return;
    }
    const std::string hash = payload["hash"].get<std::string>();
    const std::string name = payload["name"].get<std::string>();
    // Shows the form again with the same token in it, so the visitor can retry without opening the
    // mail again.
    auto again = [&](const char* problemKey, int code) {
        PageData data(PageData::type::object);
        PageData paragraphs(PageData::type::list);
        paragraphs.push_back(pages_.text(language, "confirm_text"));
        data.set("paragraphs", paragraphs);
        data.set("action", "/confirm");
        data.set("token", token);
        data.set("current_password", PageData(true));
        data.set("button", pages_.text(language, "confirm_button"));
        data.set("errors", errorList({pages_.text(language, problemKey)}));
        html(context, code,
             pages_.page(language, "token_form", pages_.text(language, "confirm_title"),
                         std::move(data), otherLanguageUrl(context)));
    };
    // The password is checked against the hash in this link's payload, not the member's stored
    // one, as several sign-ups for one address may each have a link with a different password.
    switch (passwords_.verify(context.form.value("password"), hash)) {
        case PasswordCheck::Match:
            break;
        case PasswordCheck::Mismatch:
            note("confirmation refused: not the sign-up's password");
            return again("err_confirm_password", 403);
        case PasswordCheck::Busy:
        case PasswordCheck::Failed:
            return serverError(context, "password check failed");
    }
    std::string nameKey = displayNameKey(name);
    bool taken = false;
    // The name was free at sign-up, but another member may have got it before the link was opened.
    // The member's own id is left out, so its own name is no clash.
    if (!store_.nameTaken(nameKey, *found.memberId, taken, error))
        return serverError(context, "database: " + error);
    if (taken) {
        note("confirmation refused: the name is taken");
        message(context, 409, "error_title", {pages_.text(language, "err_name_taken_since")});
        return;
    }
    Token used;
    // Of two posts with the same link, both can pass the look-up above; one that finds the token
    // gone here gets the 410 and changes nothing.
    status = store_.useToken(tokenHash(token), "confirm", now, used, error);
    if (status == StoreStatus::Failed) return serverError(context, "database: " + error);
    if (status != StoreStatus::Ok) {
        message(context, 410, "token_bad_title", {pages_.text(language, "token_bad_text")});
        return;
    }
    if (!store_.confirmMember(*found.memberId, hash, name, nameKey, error))
        return serverError(context, "database: " + error);
    // Repeated sign-ups leave several links for one member. Removing the rest keeps an older one
    // from replacing the password and name just confirmed.
    store_.removeMemberTokens(*found.memberId, "confirm", error);
    note("member " + std::to_string(*found.memberId) + " confirmed");
    message(context, 200, "confirmed_title", {pages_.text(language, "confirmed_text")});
}

void App::passwordForm(Context& context) {
    PageData data(PageData::type::object);
    data.set("email", fromGame(context.query.value("mail")));
    html(context, 200,
         pages_.page(context.language, "getpass", pages_.text(context.language, "getpass_title"),
                     std::move(data), otherLanguageUrl(context)));
}

// An unacceptable address is told so at once, since that depends on the text alone. Past that
// check, unless the store fails, the page doesn't depend on what was found.
void App::passwordPost(Context& context) {
    Language language = context.language;
    std::string email = trimmed(context.form.value("mail"));
    if (!acceptableAddress(email)) {
        PageData data(PageData::type::object);
        data.set("email", email);
        data.set("errors", errorList({pages_.text(language, "err_email")}));
        html(context, 400,
             pages_.page(language, "getpass", pages_.text(language, "getpass_title"),
                         std::move(data), otherLanguageUrl(context)));
        return;
    }
    std::string error;
    Member member;
    StoreStatus found = store_.findMemberByKey(mailAddressKey(email), member, error);
    if (found == StoreStatus::Failed) return serverError(context, "database: " + error);
    // The same answer, after the same work, whether or not the address is a member's and
    // whether or not it has had its fill of mail today: the link and its mail are made after
    // the answer has gone.
    if (found == StoreStatus::Ok && member.confirmed) {
        // The job runs after this request is over, so it captures copies of the id, address and
        // language and nothing of context or member. It does hold this, so the App must outlive
        // the outbox's jobs.
        const std::int64_t memberId = member.id;
        // The mail goes to the address as stored, not as typed in the form; the two may differ in
        // spelling and still share a key.
        const std::string to = member.email;
        bool posted = outbox_->post([this, memberId, to, language] {
            std::string token = newToken(), failure;
            // The clock is read when the job runs, so time spent waiting in the outbox doesn't
            // shorten the link's life.
            std::int64_t now = clock_();
            if (!store_.addToken(tokenHash(token), "reset", memberId, "", now,
                                 now + config_.resetSeconds, failure)) {
                std::printf("zavelle-server: reset link not made: %s\n", failure.c_str());
                return;
            }
            const char* problem = nullptr;
            if (!sendMail(to, pages_.text(language, "mail_reset_subject"),
                          pages_.text(language, "mail_reset_body",
                                      {{"link", publicLink("/reset?token=" + token, language)}}),
                          problem))
                std::printf("zavelle-server: reset mail of member %lld not sent (%s)\n",
                            static_cast<long long>(memberId), problem);
            std::fflush(stdout);
        });
        // A full outbox shows only in the log. The visitor gets the usual answer, as a different
        // one would tell that the address is a member's.
        if (!posted) std::printf("zavelle-server: reset mail dropped: the outbox is full\n");
    }
    note("password link asked for");
    message(context, 200, "getpass_sent_title",
            {pages_.text(language, "getpass_sent_text", {{"email", email}})});
}

void App::resetForm(Context& context) {
    std::string token;
    if (!findLinkToken(context, "reset", token)) return;
    PageData data(PageData::type::object);
    data.set("action", "/reset");
    data.set("token", token);
    data.set("password_fields", PageData(true));
    data.set("button", pages_.text(context.language, "reset_button"));
    html(context, 200,
         pages_.page(context.language, "token_form", pages_.text(context.language, "reset_title"),
                     std::move(data), otherLanguageUrl(context)));
}

void App::resetPost(Context& context) {
    Language language = context.language;
    std::string token = context.form.value("token");
    // Only the token's shape is tested here. An expired but well-formed one is found out at
    // useToken, after the password checks, so a bad password is reported first.
    if (!looksLikeToken(token)) {
        message(context, 410, "token_bad_title", {pages_.text(language, "token_bad_text")});
        return;
    }
    std::string password = context.form.value("password");
    if (const char* problem = passwordProblem(password, context.form.value("password2"))) {
        // The link stays good: the form comes back with the problem.
        PageData data(PageData::type::object);
        data.set("action", "/reset");
        data.set("token", token);
        data.set("password_fields", PageData(true));
        data.set("button", pages_.text(language, "reset_button"));
        data.set("errors", errorList({pages_.text(language, problem)}));
        html(context, 400,
             pages_.page(language, "token_form", pages_.text(language, "reset_title"),
                         std::move(data), otherLanguageUrl(context)));
        return;
    }
    std::string hash;
    // Hashing comes before useToken, so that a failure here leaves the link usable for another
    // try.
    if (!passwords_.hash(password, hash)) return serverError(context, "password hash failed");
    Token found;
    std::string error;
    // Finds and uses up the token in one call, so there is no separate look-up as in confirmPost.
    // From here on the link is spent, even if setting the password fails.
    StoreStatus status = store_.useToken(tokenHash(token), "reset", clock_(), found, error);
    if (status == StoreStatus::Failed) return serverError(context, "database: " + error);
    if (status != StoreStatus::Ok || !found.memberId) {
        message(context, 410, "token_bad_title", {pages_.text(language, "token_bad_text")});
        return;
    }
    if (!store_.setPassword(*found.memberId, hash, error))
        return serverError(context, "database: " + error);
    // Whoever knew the old password is logged out everywhere.
    store_.removeMemberTokens(*found.memberId, "session", error);
    // Other reset links asked for earlier go too, so none of them can change the new password.
    store_.removeMemberTokens(*found.memberId, "reset", error);
    note("password of member " + std::to_string(*found.memberId) + " changed");
    message(context, 200, "reset_done_title", {pages_.text(language, "reset_done_text")});
}

}  // namespace zavelle::server
