// The mail as it goes to the relay: headers encoded, no way for a value to add a header.
#include <gtest/gtest.h>
#include <sodium.h>

#include "mail/Mailer.h"

namespace zavelle::server {
namespace {

// Decoded bytes never outnumber the base64 characters, so a buffer of text.size() is enough. CR
// and LF are skipped, which lets folded lines through; any other stray character fails the
// expectation.
std::string unbase64(const std::string& text) {
    std::string out(text.size(), '\0');
    std::size_t length = 0;
    EXPECT_EQ(
        sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(),
                          text.size(), "\r\n", &length, nullptr, sodium_base64_VARIANT_ORIGINAL),
        0);
    out.resize(length);
    return out;
}

TEST(MailTest, ComposesEncodedHeadersAndABase64Body) {
    SmtpSettings settings;
    settings.from = "zavelle@example.com";
    settings.fromName = "Zavelle";
    MailMessage message{"friend@example.org",
                        "anna@example.se skickar Zavelle till dig – välkommen",
                        "Hej!\n\nLadda ner det här:\nhttp://x.se/dll/\n"};
    std::string wire =
        composeMail(settings, message, "Fri, 18 Dec 2026 19:00:00 +0000", "<id@example.com>");
    // The first empty line ends the headers. Keeping two more characters leaves the last header
    // its own CRLF, so searches that end in CRLF can match it too.
    std::size_t end = wire.find("\r\n\r\n");
    ASSERT_NE(end, std::string::npos);
    std::string headers = wire.substr(0, end + 2);
    EXPECT_NE(headers.find("From: Zavelle <zavelle@example.com>\r\n"), std::string::npos);
    EXPECT_NE(headers.find("To: <friend@example.org>\r\n"), std::string::npos);
    EXPECT_NE(headers.find("Content-Type: text/plain; charset=UTF-8\r\n"), std::string::npos);
    // The subject in encoded words, each a whole number of characters.
    std::size_t subject = headers.find("Subject: ");
    // "Subject: " is 9 characters long. The value is cut at the Message-ID header, so this depends
    // on that header coming after the subject.
    std::string value = headers.substr(subject + 9, headers.find("\r\nMessage-ID") - subject - 9);
    std::string decoded;
    // The opening mark is 10 characters and base64 has no question mark, so the next "?=" closes
    // the word. Each word is decoded by itself and the folding between words is left out.
    for (std::size_t at = 0; (at = value.find("=?UTF-8?B?", at)) != std::string::npos;) {
        std::size_t stop = value.find("?=", at + 10);
        decoded += unbase64(value.substr(at + 10, stop - at - 10));
        at = stop;
    }
    EXPECT_EQ(decoded, message.subject);
    // The subject holds an en dash and an ä, so unencoded it would fail this check.
    for (char c : headers) EXPECT_TRUE(c == '\r' || c == '\n' || (c >= 0x20 && c < 0x7F));
    // Four characters past the end skip the empty line. The message has bare line feeds, and the
    // decoded body must have CRLF for each.
    EXPECT_EQ(unbase64(wire.substr(end + 4)),
              "Hej!\r\n\r\nLadda ner det här:\r\nhttp://x.se/dll/\r\n");

    // A line break in a value cannot start a header of its own.
    MailMessage sneaky{"a@b.se", "hi\r\nBcc: all@example.com", "x"};
    std::string sneakyWire = composeMail(settings, sneaky, "d", "<i@x>");
    EXPECT_EQ(sneakyWire.find("\r\nBcc:"), std::string::npos);
}

TEST(MailTest, NoRelayNoMail) {
    // Default settings name no relay, and send must then fail with a message of its own.
    SmtpMailer mailer(SmtpSettings{});
    std::string error;
    EXPECT_FALSE(mailer.send({"a@b.se", "s", "b"}, error));
    EXPECT_EQ(error, "no SMTP relay is configured");
}

}  // namespace
}  // namespace zavelle::server
