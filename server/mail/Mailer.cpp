/*
 * Turns a MailMessage into RFC 5322 text and hands it to the configured SMTP relay through
 * libcurl. SmtpMailer::send makes the Message-ID and the date, composeMail builds the whole
 * message in memory, and libcurl then pulls it out piece by piece through readUpload. Each call of
 * send has a curl handle of its own, so calls share only settings_, which they read.
 */
#include "mail/Mailer.h"

#include <curl/curl.h>
#include <sodium.h>

#include <algorithm>
#include <cstring>
#include <ctime>

namespace zavelle::server {

namespace {

std::string base64(std::string_view data) {
    // The length macro counts the closing null byte too: 5 bytes of data give 9, for 8 characters
    // of base64. The resize below drops it.
    std::string out(sodium_base64_ENCODED_LEN(data.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(data.data()),
                      data.size(), sodium_base64_VARIANT_ORIGINAL);
    out.resize(std::strlen(out.c_str()));
    return out;
}

bool plainAscii(std::string_view text) {
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte >= 0x7F) return false;
    }
    return true;
}

// A header value: as it is when it is printable ASCII, else RFC 2047 encoded words (whole
// UTF-8 characters in each word, so that no character is split).
std::string headerText(std::string_view text) {
    if (plainAscii(text)) return std::string(text);
    std::string out;
    std::size_t start = 0;
    while (start < text.size()) {
        // 45 bytes become 60 base64 characters, and with the 12 of the wrapper a word is 72 long,
        // under the 75 that RFC 2047 allows.
        std::size_t end = std::min(text.size(), start + 45);
        while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
        // Later words go on a folded line. A reader drops the blank between two encoded words, so
        // the text joins up again.
        if (!out.empty()) out += "\r\n ";
        out += "=?UTF-8?B?" + base64(text.substr(start, end - start)) + "?=";
        start = end;
    }
    return out;
}

// Control characters out of a header (the values here are validated; this is a last guard).
std::string oneLine(std::string_view text) {
    std::string out;
    for (char c : text) out += (static_cast<unsigned char>(c) < 0x20) ? ' ' : c;
    return out;
}

struct Upload {
    const std::string* data;
    std::size_t offset = 0;
};

// libcurl calls this until it returns 0, which ends the upload. With 100 bytes to send and room
// for 64, the calls return 64, 36 and 0.
std::size_t readUpload(char* buffer, std::size_t size, std::size_t count, void* user) {
    auto* upload = static_cast<Upload*>(user);
    std::size_t room = size * count;
    std::size_t left = upload->data->size() - upload->offset;
    std::size_t n = left < room ? left : room;
    std::memcpy(buffer, upload->data->data() + upload->offset, n);
    upload->offset += n;
    return n;
}

std::string rfc5322Date(std::time_t now) {
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[64];
    // The offset is fixed because gmtime_r gives UTC. RFC 5322 wants English day and month names,
    // which strftime gives in the C locale.
    std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S +0000", &utc);
    return text;
}

}  // namespace

std::string composeMail(const SmtpSettings& settings, const MailMessage& message,
                        const std::string& date, const std::string& messageId) {
    // oneLine has to run before headerText: after it, it would turn the CRLF between folded
    // encoded words into blanks.
    std::string from = settings.fromName.empty() ? "<" + oneLine(settings.from) + ">"
                                                 : headerText(oneLine(settings.fromName)) + " <" +
                                                       oneLine(settings.from) + ">";
    std::string body;
    // A "\r" in the input is dropped, so "a\r\nb" and "a\nb" give the same bytes.
    for (char c : message.body) {
        if (c == '\n')
            body += "\r\n";
        else if (c != '\r')
            body += c;
    }
    std::string encoded = base64(body);
    std::string out;
    out += "Date: " + date + "\r\n";
    out += "From: " + from + "\r\n";
    out += "To: <" + oneLine(message.to) + ">\r\n";
    out += "Subject: " + headerText(oneLine(message.subject)) + "\r\n";
    out += "Message-ID: " + messageId + "\r\n";
    out += "MIME-Version: 1.0\r\n";
    out += "Content-Type: text/plain; charset=UTF-8\r\n";
    out += "Content-Transfer-Encoding: base64\r\n";
    out += "Auto-Submitted: auto-generated\r\n";
    out += "\r\n";
    // A body of 100 bytes encodes to 136 characters, sent as lines of 76 (the most MIME allows)
    // and 60. An empty body adds no line.
    for (std::size_t i = 0; i < encoded.size(); i += 76) out += encoded.substr(i, 76) + "\r\n";
    return out;
}

SmtpMailer::SmtpMailer(SmtpSettings settings) : settings_(std::move(settings)) {}

bool SmtpMailer::send(const MailMessage& message, std::string& error) {
    if (settings_.url.empty()) {
        error = "no SMTP relay is configured";
        return false;
    }
    unsigned char random[12];
    randombytes_buf(random, sizeof random);
    char hex[sizeof random * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, random, sizeof random);
    // Without an "@", rfind gives npos and npos + 1 is 0, so the whole of `from` is used.
    std::string domain = settings_.from.substr(settings_.from.rfind('@') + 1);
    std::string messageId = "<" + std::string(hex) + "@" + domain + ">";
    std::string wire = composeMail(settings_, message, rfc5322Date(std::time(nullptr)), messageId);

    CURL* curl = curl_easy_init();
    if (!curl) {
        error = "libcurl cannot start";
        return false;
    }
    std::string from = "<" + settings_.from + ">";
    std::string to = "<" + message.to + ">";
    // libcurl keeps pointers to this list and to `upload`, not copies, so both must live until
    // curl_easy_perform has returned.
    curl_slist* recipients = curl_slist_append(nullptr, to.c_str());
    Upload upload{&wire};
    char errorText[CURL_ERROR_SIZE] = {0};
    curl_easy_setopt(curl, CURLOPT_URL, settings_.url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    curl_easy_setopt(curl, CURLOPT_MAIL_FROM, from.c_str());
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, recipients);
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, readUpload);
    curl_easy_setopt(curl, CURLOPT_READDATA, &upload);
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    // Timeouts must work without signals, which concern the whole process and not just the sending
    // thread.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, settings_.timeoutSeconds);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, settings_.timeoutSeconds);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
    // A value other than "always" and "never" is taken as "try".
    long tls = settings_.tls == "always"  ? CURLUSESSL_ALL
               : settings_.tls == "never" ? CURLUSESSL_NONE
                                          : CURLUSESSL_TRY;
    curl_easy_setopt(curl, CURLOPT_USE_SSL, tls);
    if (!settings_.username.empty()) {
        curl_easy_setopt(curl, CURLOPT_USERNAME, settings_.username.c_str());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, settings_.password.c_str());
    }
    CURLcode result = curl_easy_perform(curl);
    curl_slist_free_all(recipients);
    curl_easy_cleanup(curl);
    if (result != CURLE_OK) {
        // The buffer stays empty when libcurl has no detail to give; the general text for the code
        // is used then.
        error = errorText[0] ? errorText : curl_easy_strerror(result);
        return false;
    }
    return true;
}

}  // namespace zavelle::server
