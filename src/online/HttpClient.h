#pragma once
// The HTTP transport: one connection to the score server per open, one form POST or one URL
// canonicalisation, then close. The library is loaded by name on the first open.
#include <cstddef>
#include <string>
#include <string_view>

#include "online/OnlineSettings.h"
#include "online/TransferStatus.h"
#include "platform/InternetLibrary.h"

namespace zavelle::online {

class HttpClient {
  public:
    static constexpr std::size_t kReplyCapacity = 16383;  // one read, at most this many bytes
    static constexpr std::size_t kUrlCapacity = 16383;
    static constexpr std::string_view kAgent = "ZureRovi";
    static constexpr std::string_view kFormHeader =
        "Content-Type: application/x-www-form-urlencoded";
    static constexpr std::string_view kBytesHeader = "Content-Type: application/octet-stream";

    // Uses the running backend's Internet library and the settings in force.
    HttpClient();
    HttpClient(platform::InternetLibrary* library, const OnlineSettings& settings);
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // Load the library if needed, open a root session and a connection to the score server.
    bool open(TransferStatus& status);
    void close();
    bool isOpen() const { return connection_ != 0; }

    // One POST of `body` to `path` with the form header; the reply (at most kReplyCapacity
    // bytes, one read) goes into `reply`. False when the request, the send or the read
    // failed; `status` then holds the library's last-response values.
    bool postForm(std::string_view path, std::string_view body, TransferStatus& status,
                  std::string& reply);
    // The same with `header` (one line) for a body of any bytes.
    bool post(std::string_view path, std::string_view header, std::string_view body,
              TransferStatus& status, std::string& reply);

    // The URL with unsafe characters escaped; valid only while open. False (and `out`
    // empty) when it cannot be canonicalised.
    bool canonicalizeUrl(std::string_view url, std::string& out,
                         std::size_t capacity = kUrlCapacity);

    void recordLastResponse(TransferStatus& status);

  private:
    platform::InternetLibrary* library_;
    std::string libraryName_;
    ServerAddress server_;
    long timeoutSeconds_;
    platform::InternetHandle root_ = 0;
    platform::InternetHandle connection_ = 0;
};

}  // namespace zavelle::online
