/*
 * Sends HTTP requests through a libcurl opened at run time and keeps the replies in memory. After
 * load has succeeded, a caller opens a root, a connection on it and a request on that, then calls
 * sendRequest, which does the whole transfer, and readFile, which only copies from the stored
 * reply. The three levels are objects in one map, linked by handle numbers and looked up again at
 * each use. Failures leave a number and a text for lastResponse. The object has no lock of its
 * own, so its calls must not overlap between threads.
 */
#include "platform/posix/CurlLibrary.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <utility>

#include "online/UrlRules.h"

namespace zavelle::platform::posix {

namespace {

// The few libcurl values used here, as its documentation gives them.
using CurlCode = int;
constexpr CurlCode kCurlOk = 0;
constexpr CurlCode kCurlWriteError = 23;
constexpr long kGlobalDefault = 3;  // SSL | WIN32
// libcurl puts the argument's type into the option number: below 10000 a long, from 10000 a
// pointer, from 20000 a function pointer. The argument given to easySetopt has to match, because a
// variadic call converts nothing.
constexpr int kOptWriteData = 10001;
constexpr int kOptUrl = 10002;
constexpr int kOptErrorBuffer = 10010;
constexpr int kOptWriteFunction = 20011;
constexpr int kOptPostFields = 10015;
constexpr int kOptUserAgent = 10018;
constexpr int kOptHttpHeader = 10023;
constexpr int kOptTimeout = 13;
constexpr int kOptPost = 47;
constexpr int kOptPostFieldSize = 60;
constexpr int kOptConnectTimeout = 78;
constexpr int kOptNoSignal = 99;
constexpr int kInfoResponseCode = 0x200002;  // CURLINFO_LONG + 2
constexpr int kUrlPartUrl = 0;
// libcurl requires an error buffer of at least this size and may fill all of it.
constexpr std::size_t kErrorBufferSize = 256;

struct CurlSlist;

// The kinds start at 1, so an Object whose kind was never set matches none of them.
constexpr int kRootKind = 1, kConnectionKind = 2, kRequestKind = 3;

}  // namespace

// The order must be that of the members of Api, because load copies the addresses over by
// position.
const char* const CurlLibrary::kEntryPoints[] = {
    "curl_global_init",    "curl_easy_init",     "curl_easy_setopt",  "curl_easy_perform",
    "curl_easy_getinfo",   "curl_easy_strerror", "curl_easy_cleanup", "curl_slist_append",
    "curl_slist_free_all", "curl_url",           "curl_url_set",      "curl_url_get",
    "curl_url_cleanup",    "curl_free",
};

// Filled as raw memory from the addresses dlsym returned, so it may hold nothing but function
// pointers, in the order of kEntryPoints. Swapping two members would still compile and then call
// the wrong function.
struct CurlLibrary::Api {
    CurlCode (*globalInit)(long);
    void* (*easyInit)();
    CurlCode (*easySetopt)(void*, int, ...);
    CurlCode (*easyPerform)(void*);
    CurlCode (*easyGetinfo)(void*, int, ...);
    const char* (*easyStrerror)(CurlCode);
    void (*easyCleanup)(void*);
    CurlSlist* (*slistAppend)(CurlSlist*, const char*);
    void (*slistFreeAll)(CurlSlist*);
    void* (*url)();
    int (*urlSet)(void*, int, const char*, unsigned);
    int (*urlGet)(void*, int, char**, unsigned);
    void (*urlCleanup)(void*);
    void (*free)(void*);
};

// One type serves all three levels; `kind` tells which fields count. Parents are held as handles,
// not pointers, so closing a parent first leaves a number that find no longer resolves instead of
// a dangling pointer.
struct CurlLibrary::Object {
    int kind = 0;
    std::string agent;              // root
    InternetHandle root = 0;        // connection
    std::string host;               // connection
    std::uint16_t port = 80;        // connection
    InternetHandle connection = 0;  // request
    std::string verb, path;         // request
    std::string reply;              // request: the body, cut at `capacity`
    std::size_t capacity = 0;
    bool cut = false;
    bool sent = false;
    bool read = false;
};

CurlLibrary::CurlLibrary() = default;

// The library stays loaded: libcurl may keep process-wide state alive until exit.
CurlLibrary::~CurlLibrary() = default;

InternetLoadResult CurlLibrary::load(std::string_view fileName) {
    InternetLoadResult result;
    if (ready_) {
        result.outcome = InternetLoadResult::Outcome::Loaded;
        return result;
    }
    // The library stays open after a failed load, so a later call looks up the entry points again
    // in the same one and does not use its `fileName`.
    if (!library_) {
        std::string name(fileName);
        library_ = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!library_) {
            result.outcome = InternetLoadResult::Outcome::LibraryMissing;
            return result;
        }
    }
    void* entries[std::size(kEntryPoints)] = {};
    for (std::size_t i = 0; i < std::size(kEntryPoints); ++i) {
        entries[i] = dlsym(library_, kEntryPoints[i]);
        if (!entries[i]) {
            result.outcome = InternetLoadResult::Outcome::EntryMissing;
            result.missingEntry = kEntryPoints[i];
            return result;
        }
    }
    auto api = std::make_unique<Api>();
    // Catches an entry added on one side only; it cannot notice a different order.
    static_assert(sizeof(Api) == sizeof(entries), "one pointer per entry point");
    std::memcpy(static_cast<void*>(api.get()), entries, sizeof(entries));
    // A failed initialisation is reported as if the first entry point were missing. api_ and
    // ready_ are set only after it succeeds, so the other methods never see a half-loaded library.
    if (api->globalInit(kGlobalDefault) != kCurlOk) {
        result.outcome = InternetLoadResult::Outcome::EntryMissing;
        result.missingEntry = kEntryPoints[0];
        return result;
    }
    api_ = std::move(api);
    ready_ = true;
    result.outcome = InternetLoadResult::Outcome::Loaded;
    return result;
}

// Read when a request is sent, so a change also applies to requests that are already open.
void CurlLibrary::setTimeouts(long connectSeconds, long totalSeconds) {
    connectSeconds_ = connectSeconds;
    totalSeconds_ = totalSeconds;
}

InternetHandle CurlLibrary::add(std::unique_ptr<Object> object) {
    // Numbers count up from 1 and those of closed objects are not handed out again, so an old
    // handle finds nothing. 0 is left free to mean failure.
    InternetHandle handle = nextHandle_++;
    objects_[handle] = std::move(object);
    return handle;
}

// A handle of the wrong kind is treated like an unknown one: a connection's handle given to
// readFile yields null.
CurlLibrary::Object* CurlLibrary::find(InternetHandle handle, int kind) {
    auto it = objects_.find(handle);
    if (it == objects_.end() || it->second->kind != kind) return nullptr;
    return it->second.get();
}

// The number has several sources: 2 for most refusals made here, libcurl's own code for a failed
// transfer or a malformed URL, and the HTTP status for an unwanted answer. Success does not reset
// it, so lastResponse is meaningful only after a failure.
void CurlLibrary::fail(std::int32_t number, std::string text) {
    lastNumber_ = number;
    lastText_ = std::move(text);
}

InternetHandle CurlLibrary::openRoot(std::string_view agent) {
    if (!ready_) {
        fail(2, "HTTP library not loaded");
        return 0;
    }
    auto root = std::make_unique<Object>();
    root->kind = kRootKind;
    root->agent.assign(agent);
    return add(std::move(root));
}

InternetHandle CurlLibrary::connect(InternetHandle root, std::string_view host,
                                    std::uint16_t port) {
    if (!find(root, kRootKind) || host.empty()) {
        fail(2, "no session or no host");
        return 0;
    }
    auto connection = std::make_unique<Object>();
    connection->kind = kConnectionKind;
    connection->root = root;
    connection->host.assign(host);
    connection->port = port;
    return add(std::move(connection));
}

InternetHandle CurlLibrary::openRequest(InternetHandle connection, std::string_view verb,
                                        std::string_view path) {
    if (!find(connection, kConnectionKind) || path.empty() || path.front() != '/') {
        fail(2, "no connection or no path");
        return 0;
    }
    auto request = std::make_unique<Object>();
    request->kind = kRequestKind;
    request->connection = connection;
    request->verb.assign(verb);
    request->path.assign(path);
    return add(std::move(request));
}

namespace {
// libcurl calls this for each piece of the body and takes a count smaller than it offered as a
// write error. With 16000 bytes stored and a capacity of 16383, a piece of 1000 has room for 383:
// these are kept, `cut` is set and the transfer ends.
std::size_t collectReply(char* data, std::size_t size, std::size_t count, void* user) {
    auto* request = static_cast<CurlLibrary::Object*>(user);
    std::size_t bytes = size * count;
    // Cannot wrap below zero, because no branch lets the reply grow beyond the capacity.
    std::size_t room = request->capacity - request->reply.size();
    if (bytes > room) {
        request->reply.append(data, room);
        request->cut = true;
        return room;  // stops the transfer: one read never takes more than the capacity
    }
    request->reply.append(data, bytes);
    return bytes;
}
}  // namespace

bool CurlLibrary::sendRequest(InternetHandle handle, std::string_view header,
                              std::string_view body) {
    Object* request = find(handle, kRequestKind);
    // A request is good for one successful send. After a failed one `sent` is still false, so the
    // same handle can be sent again.
    if (!request || request->sent) {
        fail(2, "no request");
        return false;
    }
    Object* connection = find(request->connection, kConnectionKind);
    Object* root = connection ? find(connection->root, kRootKind) : nullptr;
    if (!root) {
        fail(2, "connection closed");
        return false;
    }
    void* easy = api_->easyInit();
    if (!easy) {
        fail(2, "curl_easy_init failed");
        return false;
    }
    // openRequest has made sure that the path begins with '/', so it can follow the port directly.
    std::string url =
        "http://" + connection->host + ":" + std::to_string(connection->port) + request->path;
    std::string headerLine(header);
    // libcurl does not copy the data given as kOptPostFields, so this string has to live until
    // easyPerform returns.
    std::string bodyCopy(body);
    CurlSlist* headers = nullptr;
    headers = api_->slistAppend(headers, headerLine.c_str());
    // Only the one header: no "Expect: 100-continue" and no default Accept line.
    headers = api_->slistAppend(headers, "Expect:");
    headers = api_->slistAppend(headers, "Accept:");
    // Zeroed so that an empty text afterwards shows that libcurl wrote no message; easyStrerror
    // then supplies a general one.
    char errorBuffer[kErrorBufferSize] = {};

    // Must be set, and the reply emptied, before the transfer starts, since collectReply works out
    // its room from both.
    request->capacity = 16383;
    request->reply.clear();
    request->cut = false;
    api_->easySetopt(easy, kOptErrorBuffer, errorBuffer);
    api_->easySetopt(easy, kOptUrl, url.c_str());
    api_->easySetopt(easy, kOptUserAgent, root->agent.c_str());
    // Keeps libcurl from using signals for its timeouts, which would disturb a program with
    // several threads.
    api_->easySetopt(easy, kOptNoSignal, 1L);
    api_->easySetopt(easy, kOptConnectTimeout, connectSeconds_);
    api_->easySetopt(easy, kOptTimeout, totalSeconds_);
    // Any other verb goes out as libcurl's default, a GET, and `body` is not sent. The explicit
    // size lets a POST body contain zero bytes.
    if (request->verb == "POST") {
        api_->easySetopt(easy, kOptPost, 1L);
        api_->easySetopt(easy, kOptPostFieldSize, static_cast<long>(bodyCopy.size()));
        api_->easySetopt(easy, kOptPostFields, bodyCopy.c_str());
    }
    api_->easySetopt(easy, kOptHttpHeader, headers);
    api_->easySetopt(easy, kOptWriteFunction, &collectReply);
    api_->easySetopt(easy, kOptWriteData, request);

    CurlCode code = api_->easyPerform(easy);
    long status = 0;
    api_->easyGetinfo(easy, kInfoResponseCode, &status);
    bool ok = false;
    // A write error counts as a completed transfer when collectReply caused it by reaching the
    // capacity; the shortened reply is then used. The HTTP status still decides whether it is an
    // answer.
    if (code == kCurlOk || (code == kCurlWriteError && request->cut)) {
        if (online::isServerAnswer(status)) {
            ok = true;
        } else {
            // An error page is not the score server's answer.
            fail(static_cast<std::int32_t>(status), online::statusFailureText(status));
        }
    } else {
        fail(code, errorBuffer[0] ? errorBuffer : api_->easyStrerror(code));
    }
    // The header list is freed only now because the easy handle refers to it during the transfer.
    api_->easyCleanup(easy);
    api_->slistFreeAll(headers);
    request->sent = ok;
    if (!ok) request->reply.clear();
    return ok;
}

bool CurlLibrary::readFile(InternetHandle handle, char* buffer, std::size_t capacity,
                           std::size_t& bytesRead) {
    bytesRead = 0;
    Object* request = find(handle, kRequestKind);
    if (!request || !request->sent) {
        fail(2, "nothing sent");
        return false;
    }
    if (request->read) return true;  // one read takes the whole reply; later reads give 0
    // With a reply of 500 bytes and a capacity of 200, the first 200 are copied and the next call
    // gives 0. No terminating zero is added, so the caller has to go by `bytesRead`.
    std::size_t count = request->reply.size() < capacity ? request->reply.size() : capacity;
    std::memcpy(buffer, request->reply.data(), count);
    bytesRead = count;
    request->read = true;
    return true;
}

void CurlLibrary::lastResponse(std::int32_t& errorNumber, std::string& text) {
    errorNumber = lastNumber_;
    text = lastText_;
}

bool CurlLibrary::canonicalizeUrl(std::string_view url, std::string& out, std::size_t capacity) {
    out.clear();
    if (!ready_) return false;
    std::string escaped = online::escapeUrl(url);
    // The limit applies to the escaped text, which can be longer than `url`, and leaves no room
    // for a terminating zero.
    if (escaped.size() > capacity) {
        fail(2, "URL too long");
        return false;
    }
    // The escaping is done here; libcurl checks that the result is a well-formed URL.
    void* parsed = api_->url();
    if (!parsed) return false;
    // Only the verdict is used: the parsed form is dropped, and `out` receives the text as escaped
    // here.
    int rc = api_->urlSet(parsed, kUrlPartUrl, escaped.c_str(), 0);
    api_->urlCleanup(parsed);
    if (rc != 0) {
        fail(rc, "malformed URL");
        return false;
    }
    out = std::move(escaped);
    return true;
}

// Closing an unknown handle does nothing. Closing a root or connection leaves its children in the
// map, where each needs its own close; a request whose parent is gone fails in sendRequest.
void CurlLibrary::closeHandle(InternetHandle handle) { objects_.erase(handle); }

}  // namespace zavelle::platform::posix
