#pragma once
// Outgoing mail: plain-text UTF-8 messages handed to an SMTP relay by libcurl.
#include <string>

namespace zavelle::server {

struct MailMessage {
    std::string to;  // a validated address
    std::string subject;
    std::string body;  // lines separated by "\n"
};

class Mailer {
  public:
    virtual ~Mailer() = default;
    // True once the relay has accepted the message; false with `error` otherwise.
    virtual bool send(const MailMessage& message, std::string& error) = 0;
    // False when no relay is set up (nothing can be sent).
    virtual bool configured() const { return true; }
};

struct SmtpSettings {
    std::string url;       // smtp://host:port or smtps://host:port; empty: no mail
    std::string from;      // the envelope and From address
    std::string fromName;  // shown with it
    std::string username;  // empty: no login
    std::string password;
    std::string tls = "try";  // "never", "try" (STARTTLS when offered) or "always"
    long timeoutSeconds = 15;
};

// The message as it goes over the wire: headers (subject encoded as RFC 2047 when it is not
// plain ASCII), a base64 body, CRLF line ends.
std::string composeMail(const SmtpSettings& settings, const MailMessage& message,
                        const std::string& date, const std::string& messageId);

class SmtpMailer : public Mailer {
  public:
    explicit SmtpMailer(SmtpSettings settings);
    bool send(const MailMessage& message, std::string& error) override;
    bool configured() const override { return !settings_.url.empty(); }

  private:
    SmtpSettings settings_;
};

}  // namespace zavelle::server
