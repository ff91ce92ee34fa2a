#pragma once
// The Internet library seam over WinINet, loaded at run time by its file name (LoadLibrary)
// and used only through entry points taken by name (GetProcAddress); the program does not
// link it. Time limits go on the root handle (connect, send, receive), an error page or a
// redirect is a failure like a refused connection, and the last failure's number and text
// are those of the failing call.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/InternetLibrary.h"

namespace zavelle::platform::win32 {

class WinInetLibrary : public InternetLibrary {
  public:
    WinInetLibrary();
    ~WinInetLibrary() override;
    WinInetLibrary(const WinInetLibrary&) = delete;
    WinInetLibrary& operator=(const WinInetLibrary&) = delete;

    std::string_view defaultFileName() const override { return "wininet.dll"; }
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

    // The entry points, in the order they are looked up.
    static const char* const kEntryPoints[];

    struct Api;

  private:
    void failWithLastError(const char* call);
    void fail(std::int32_t number, std::string text);
    // The connect, send and receive limits on one handle of the library.
    void applyTimeouts(void* handle);

    void* library_ = nullptr;  // HMODULE
    std::unique_ptr<Api> api_;
    bool ready_ = false;
    unsigned long connectMs_ = 30000;
    unsigned long totalMs_ = 30000;
    std::int32_t lastNumber_ = 0;
    std::string lastText_;
};

}  // namespace zavelle::platform::win32
