#pragma once
// URLs of the maker's pages and the browser hand-over. Values typed by the user travel
// percent-encoded as query values, so no typed text can add or change a parameter.
#include <cstdint>
#include <string>
#include <string_view>

namespace zavelle::text {
class TextTable;
}  // namespace zavelle::text

namespace zavelle::online {

struct OnlineSettings;

// The texts of the box that says no browser could be started: the table in force (the
// program's; it may be null, then the box speaks English).
void setLinkTexts(const text::TextTable* texts);

// Every byte except A-Z a-z 0-9 - . _ ~ as %XX.
std::string encodeQueryValue(std::string_view text);

// "http://<redirect server>/redirect.asp?gameid=27&button=<button>" (ovuno, zavelle,
// tevelo, new_user).
std::string redirectUrl(const OnlineSettings& settings, std::string_view button);
std::string versionPageUrl(const OnlineSettings& settings, std::int32_t version);
std::string libraryDownloadUrl(const OnlineSettings& settings);
std::string forgottenPasswordUrl(const OnlineSettings& settings, std::string_view userName);
std::string sendGameUrl(const OnlineSettings& settings, std::string_view computerIdText,
                        std::int32_t gameId, std::string_view from, std::string_view to);
std::string userPageUrl(const OnlineSettings& settings, std::string_view computerIdText,
                        std::int32_t gameId, std::string_view login, std::string_view password);

// The same URL with the value of "loginpassword" hidden, for logs.
std::string redactUrl(std::string_view url);

// Hand the URL to the browser; when nothing can be started, the message
// "Unable to open web browser window" (caption "error"), in the language in force. True
// when a browser was started.
bool openInBrowser(std::string_view url);
// The same without the message (callable off the main thread).
bool startBrowser(std::string_view url);
// The message "Unable to open web browser window".
void showBrowserFailure();

// Refresh the identifier, build the URL, canonicalise it through the transport and open it.
// Without the transport the URL is opened as built. True when a browser was started.
bool sendGameToFriend(std::int32_t gameId, std::string_view from, std::string_view to);
void openUserPage(std::int32_t gameId, std::string_view login, std::string_view password);
// The URL sendGameToFriend opens.
std::string sendGameLink(std::int32_t gameId, std::string_view from, std::string_view to);

}  // namespace zavelle::online
