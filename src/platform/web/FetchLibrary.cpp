// The score server's requests through fetch, to the page's own origin (the server that
// serves the page): no other host is reachable from the page without its consent (CORS).
// Each request the registration makes (the form, and any that follows it, such as a proof
// sent after the form) is one openRequest and sendRequest here, one after the other; the
// transfer suspends the code that sent it, the page goes on.
#include <emscripten.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/web/WebBackend.h"

namespace zavelle::platform::web {

// Writes into `out` (capacity bytes): int32 status (the HTTP status, or 0 when nothing came),
// int32 length, then the reply's bytes (or the error's text), cut at the capacity. Nothing
// of the module is called while the transfer is awaited.
EM_ASYNC_JS(void, zw_js_fetch,
            (const char* verb, const char* path, const char* header, const char* body,
             int bodyLength, int timeoutMs, char* out, int capacity), {
                await Module.host.fetchForm(UTF8ToString(verb), UTF8ToString(path),
                                            UTF8ToString(header),
                                            HEAPU8.slice(body, body + bodyLength), timeoutMs,
                                            out, capacity);
            });

void FetchLibrary::setTimeouts(long, long totalSeconds) { totalSeconds_ = totalSeconds; }

InternetHandle FetchLibrary::openRoot(std::string_view) { return 1; }

InternetHandle FetchLibrary::connect(InternetHandle root, std::string_view host,
                                     std::uint16_t port) {
    if (!root) return 0;
    host_ = std::string(host);
    port_ = port;
    return 2;
}

InternetHandle FetchLibrary::openRequest(InternetHandle connection, std::string_view verb,
                                         std::string_view path) {
    if (!connection) return 0;
    request_ = Request{std::string(verb), std::string(path), {}, 0};
    return 3;
}

bool FetchLibrary::sendRequest(InternetHandle request, std::string_view header,
                               std::string_view body) {
    if (request != 3) return false;
    const std::string headerText(header);
    const long timeoutMs = totalSeconds_ > 0 ? totalSeconds_ * 1000 : 30000;
    constexpr int kCapacity = 8 + 65536;  // more than any reply the client reads
    std::vector<char> block(kCapacity);
    zw_js_fetch(request_.verb.c_str(), request_.path.c_str(), headerText.c_str(), body.data(),
                static_cast<int>(body.size()), static_cast<int>(timeoutMs), block.data(),
                kCapacity);
    std::int32_t status = 0, length = 0;
    std::memcpy(&status, block.data(), 4);
    std::memcpy(&length, block.data() + 4, 4);
    if (length < 0 || length > kCapacity - 8) length = 0;
    std::string text(block.data() + 8, block.data() + 8 + length);
    if (status < 200 || status > 299) {
        // The HTTP status as the error number; 0 when the server could not be reached.
        errorNumber_ = status;
        errorText_ = std::move(text);
        return false;
    }
    request_.reply = std::move(text);
    errorNumber_ = 0;
    errorText_.clear();
    return true;
}

bool FetchLibrary::readFile(InternetHandle request, char* buffer, std::size_t capacity,
                            std::size_t& bytesRead) {
    bytesRead = 0;
    if (request != 3) return false;
    const std::size_t n = std::min(capacity, request_.reply.size() - request_.read);
    std::memcpy(buffer, request_.reply.data() + request_.read, n);
    request_.read += n;
    bytesRead = n;
    return true;
}

void FetchLibrary::lastResponse(std::int32_t& errorNumber, std::string& text) {
    errorNumber = errorNumber_;
    text = errorText_;
}

bool FetchLibrary::canonicalizeUrl(std::string_view url, std::string& out,
                                   std::size_t capacity) {
    static const char* const hex = "0123456789ABCDEF";
    out.clear();
    if (url.find("://") == std::string_view::npos) return false;
    for (unsigned char c : url) {
        if (c <= 0x20 || c >= 0x7F || c == '"' || c == '<' || c == '>' || c == '\\' ||
            c == '^' || c == '`' || c == '{' || c == '|' || c == '}') {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out.size() < capacity;
}

void FetchLibrary::closeHandle(InternetHandle) {}

}  // namespace zavelle::platform::web
