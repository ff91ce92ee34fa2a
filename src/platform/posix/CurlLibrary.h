#pragma once
// The Internet library seam over libcurl, opened with dlopen by its file name and used
// through entry points taken with dlsym; the program never links libcurl.
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "platform/InternetLibrary.h"

namespace zavelle::platform::posix {

class CurlLibrary : public InternetLibrary {
  public:
    CurlLibrary();
    ~CurlLibrary() override;
    CurlLibrary(const CurlLibrary&) = delete;
    CurlLibrary& operator=(const CurlLibrary&) = delete;

    std::string_view defaultFileName() const override { return "libcurl.so.4"; }
    InternetLoadResult load(std::string_view fileName) override;
    void setTimeouts(long connectSeconds, long totalSeconds) override;
    InternetHandle openRoot(std::string_view agent) override;
    InternetHandle connect(InternetHandle root, std::string_view host, std::uint16_t port) override;
    InternetHandle openRequest(InternetHandle connection, std::string_view verb,
                               std::string_view path) override;
    bool sendRequest(InternetHandle request, std::string_view header,
                     std::string_view body) override;
    bool readFile(InternetHandle request, char* buffer, std::size_t capacity,
                  std::size_t& bytesRead) override;
    void lastResponse(std::int32_t& errorNumber, std::string& text) override;
    bool canonicalizeUrl(std::string_view url, std::string& out, std::size_t capacity) override;
    void closeHandle(InternetHandle handle) override;

    // The entry points taken from the library, in the order they are looked up.
    static const char* const kEntryPoints[];

    struct Api;
    struct Object;

  private:
    InternetHandle add(std::unique_ptr<Object> object);
    Object* find(InternetHandle handle, int kind);
    void fail(std::int32_t number, std::string text);

    void* library_ = nullptr;
    std::unique_ptr<Api> api_;
    bool ready_ = false;
    long connectSeconds_ = 30;
    long totalSeconds_ = 30;
    InternetHandle nextHandle_ = 1;
    std::map<InternetHandle, std::unique_ptr<Object>> objects_;
    std::int32_t lastNumber_ = 0;
    std::string lastText_;
};

}  // namespace zavelle::platform::posix
