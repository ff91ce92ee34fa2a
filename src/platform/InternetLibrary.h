#pragma once
// Seam: the HTTP library, loaded at run time by its file name and reached through entry
// points taken by name. It is driven like a classic Internet API: a root session, a
// connection to one host and port, one POST request with one header line and a body, one
// read of the reply, the last response's error number and text, and URL canonicalisation.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zavelle::platform {

// 0 is "no handle".
using InternetHandle = std::uintptr_t;

struct InternetLoadResult {
    enum class Outcome { Loaded, LibraryMissing, EntryMissing };
    Outcome outcome = Outcome::LibraryMissing;
    std::string missingEntry;  // the entry point whose look-up failed (EntryMissing only)
};

class InternetLibrary {
  public:
    virtual ~InternetLibrary() = default;

    // The file name of the platform's own HTTP library, loaded when the settings name none.
    virtual std::string_view defaultFileName() const = 0;

    // Load the library `fileName` unless a library is already loaded (it is kept for the
    // rest of the run), then take its entry points by name in a fixed order, stopping at
    // the first that is missing. A missing entry point is never called.
    virtual InternetLoadResult load(std::string_view fileName) = 0;

    // Limits for every later request: time to connect and time for the whole transfer.
    virtual void setTimeouts(long connectSeconds, long totalSeconds) = 0;

    virtual InternetHandle openRoot(std::string_view agent) = 0;
    virtual InternetHandle connect(InternetHandle root, std::string_view host,
                                   std::uint16_t port) = 0;
    // No traffic yet: the request goes out with sendRequest.
    virtual InternetHandle openRequest(InternetHandle connection, std::string_view verb,
                                       std::string_view path) = 0;
    // `header` is one header line without its line end.
    virtual bool sendRequest(InternetHandle request, std::string_view header,
                             std::string_view body) = 0;
    // One read of at most `capacity` bytes of the reply body.
    virtual bool readFile(InternetHandle request, char* buffer, std::size_t capacity,
                          std::size_t& bytesRead) = 0;
    // The error number and text of the last failure of this thread's calls.
    virtual void lastResponse(std::int32_t& errorNumber, std::string& text) = 0;
    // The URL with unsafe characters (spaces, controls, quotes, angle brackets, bytes above
    // 0x7E, ...) percent-escaped; '%' and the URL's own delimiters are kept. False when the
    // URL is not valid or the result would not fit `capacity` bytes.
    virtual bool canonicalizeUrl(std::string_view url, std::string& out, std::size_t capacity) = 0;
    virtual void closeHandle(InternetHandle handle) = 0;
};

}  // namespace zavelle::platform
