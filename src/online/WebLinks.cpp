/*
 * Builds page addresses from the server origins in the settings, then hands them to the desktop's
 * browser. Typed values pass through encodeQueryValue as an address is assembled; the send-game
 * and user-page addresses then go through the HTTP transport's canonicalisation, which keeps '%',
 * so the escapes survive. A failed browser start ends in a message box, whose texts come from a
 * table set beforehand or fall back to English.
 */
#include "online/WebLinks.h"

#include "online/HttpClient.h"
#include "online/MachineIdentity.h"
#include "online/OnlineSettings.h"
#include "platform/BrowserLauncher.h"
#include "platform/DialogSystem.h"
#include "platform/Services.h"
#include "text/TextTable.h"

namespace zavelle::online {

namespace {

// Spelled-out ASCII ranges keep the answer independent of the locale, which isalnum would not. '%'
// is not in the set, so text that is already encoded gets encoded again: "%20" becomes "%2520".
bool isUnreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

// Canonicalise through the transport when it opens; otherwise the URL as built.
std::string canonical(const std::string& url) {
    HttpClient client;
    TransferStatus scratch;
    std::string out;
    // The status is dropped because a failure here is not reported: whether the transport does not
    // open or the URL is refused, the caller still gets a usable address.
    if (client.open(scratch)) {
        bool ok = client.canonicalizeUrl(url, out, HttpClient::kUrlCapacity);
        // Closed before the result is looked at, so both outcomes release the session.
        client.close();
        if (ok) return out;
    }
    return url;
}

// Borrowed, not owned: the table must stay alive until another one, or null, is set.
const text::TextTable* linkTexts = nullptr;

}  // namespace

void setLinkTexts(const text::TextTable* texts) { linkTexts = texts; }

void showBrowserFailure() {
    platform::DialogSystem* dialogs = platform::services().dialogs;
    if (!dialogs) return;
    std::string text = "Unable to open web browser window", caption = "error";
    if (linkTexts) {
        text = linkTexts->lookup("[browser_fail_body]");
        caption = linkTexts->lookup("[browser_fail_head]");
    }
    dialogs->messageBox(nullptr, text, caption, platform::MessageButtons::Ok);
}

std::string encodeQueryValue(std::string_view text) {
    static const char* const hex = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    // Bytes are taken as unsigned so that those above 0x7F give a valid index into `hex`: 0xE9
    // gives 14 and 9, hence "%E9".
    for (unsigned char c : text) {
        if (isUnreserved(c)) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// `button` goes in unencoded, so it must already be fit for a query value.
std::string redirectUrl(const OnlineSettings& settings, std::string_view button) {
    return settings.redirectServer.origin() +
           "/redirect.asp?gameid=27&button=" + std::string(button);
}

std::string versionPageUrl(const OnlineSettings& settings, std::int32_t version) {
    return settings.webServer.origin() + "/version.asp?gameid=" + std::to_string(version);
}

std::string libraryDownloadUrl(const OnlineSettings& settings) {
    return settings.webServer.origin() + "/dll/";
}

std::string forgottenPasswordUrl(const OnlineSettings& settings, std::string_view userName) {
    return settings.webServer.origin() + "/getpass.asp?mail=" + encodeQueryValue(userName);
}

std::string sendGameUrl(const OnlineSettings& settings, std::string_view computerIdText,
                        std::int32_t gameId, std::string_view from, std::string_view to) {
    return settings.webServer.origin() +
           "/sendgamefromgame.asp?computerid=" + encodeQueryValue(computerIdText) +
           "&gameid=" + std::to_string(gameId) + "&from=" + encodeQueryValue(from) +
           "&to=" + encodeQueryValue(to);
}

std::string userPageUrl(const OnlineSettings& settings, std::string_view computerIdText,
                        std::int32_t gameId, std::string_view login, std::string_view password) {
    return settings.webServer.origin() +
           "/user/default.asp?computerid=" + encodeQueryValue(computerIdText) +
           "&gameid=" + std::to_string(gameId) + "&loginname=" + encodeQueryValue(login) +
           "&loginpassword=" + encodeQueryValue(password) + "&showable=1";
}

std::string redactUrl(std::string_view url) {
    constexpr std::string_view kParameter = "loginpassword=";
    std::string out(url);
    std::size_t at = 0;
    while ((at = out.find(kParameter, at)) != std::string::npos) {
        // Only a whole parameter name counts: in "?xloginpassword=1" the match follows an 'x' and
        // is stepped over.
        if (at > 0 && out[at - 1] != '?' && out[at - 1] != '&') {
            at += kParameter.size();
            continue;
        }
        std::size_t begin = at + kParameter.size();
        // An '&' inside the password was encoded as "%26", so the first bare '&' or '#' really
        // ends the value: "loginpassword=a%26b&showable=1" becomes "loginpassword=***&showable=1".
        // An empty value is masked too.
        std::size_t end = out.find_first_of("&#", begin);
        if (end == std::string::npos) end = out.size();
        out.replace(begin, end - begin, "***");
        // Resumes after the three asterisks, so a repeated parameter is masked as well.
        at = begin + 3;
    }
    return out;
}

bool startBrowser(std::string_view url) {
    platform::BrowserLauncher* browser = platform::services().browser;
    return browser && browser->open(url);
}

bool openInBrowser(std::string_view url) {
    if (startBrowser(url)) return true;
    showBrowserFailure();
    return false;
}

std::string sendGameLink(std::int32_t gameId, std::string_view from, std::string_view to) {
    // Must come first, since computerIdText() is read while the URL is built.
    loadComputerId();
    return canonical(sendGameUrl(onlineSettings(), computerIdText(), gameId, from, to));
}

bool sendGameToFriend(std::int32_t gameId, std::string_view from, std::string_view to) {
    return openInBrowser(sendGameLink(gameId, from, to));
}

void openUserPage(std::int32_t gameId, std::string_view login, std::string_view password) {
    loadComputerId();
    openInBrowser(
        canonical(userPageUrl(onlineSettings(), computerIdText(), gameId, login, password)));
}

}  // namespace zavelle::online
