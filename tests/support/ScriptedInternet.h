#pragma once
// An HTTP library in memory: it answers the requests in order with `replies` (a request past
// them fails to send) and keeps what each one sent. For the tests and fuzz targets that read
// the score server's replies without a network.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/InternetLibrary.h"

namespace zavelle::testing {

class ScriptedInternet : public platform::InternetLibrary {
  public:
    struct Sent {
        std::string path, header, body;
    };

    std::string_view defaultFileName() const override { return "scripted"; }
    platform::InternetLoadResult load(std::string_view) override {
        platform::InternetLoadResult r;
        r.outcome = platform::InternetLoadResult::Outcome::Loaded;
        return r;
    }
    void setTimeouts(long, long) override {}
    platform::InternetHandle openRoot(std::string_view) override { return 1; }
    platform::InternetHandle connect(platform::InternetHandle, std::string_view,
                                     std::uint16_t) override {
        return 2;
    }
    platform::InternetHandle openRequest(platform::InternetHandle, std::string_view,
                                         std::string_view path) override {
        sent.push_back({std::string(path), "", ""});
        return 3;
    }
    bool sendRequest(platform::InternetHandle, std::string_view header,
                     std::string_view body) override {
        sent.back().header.assign(header);
        sent.back().body.assign(body);
        return sent.size() <= replies.size();
    }
    bool readFile(platform::InternetHandle, char* buffer, std::size_t capacity,
                  std::size_t& bytesRead) override {
        const std::string& reply = replies[sent.size() - 1];
        bytesRead = reply.size() < capacity ? reply.size() : capacity;
        std::memcpy(buffer, reply.data(), bytesRead);
        return true;
    }
    void lastResponse(std::int32_t& number, std::string& text) override {
        number = 12029;
        text = "no answer";
    }
    bool canonicalizeUrl(std::string_view url, std::string& out, std::size_t) override {
        out.assign(url);
        return true;
    }
    void closeHandle(platform::InternetHandle) override {}

    std::vector<std::string> replies;
    std::vector<Sent> sent;
};

}  // namespace zavelle::testing
