/*
 * Talks HTTP through WinINet, whose functions are looked up at run time instead of being linked,
 * so a missing library becomes a reported result. Once load has succeeded, control runs from
 * openRoot through connect and openRequest to sendRequest and then readFile, each step taking the
 * handle the one before it returned. The caller owns these handles and gives them back through
 * closeHandle. Failures in these steps leave a number and a text in one shared pair of fields,
 * which lastResponse hands out. Timeouts are copied onto each handle as it is opened, so they have
 * to be set beforehand.
 */
#include "platform/win32/WinInetLibrary.h"

// windows.h first: the others use its types.
// clang-format off
#include <windows.h>
#include <wininet.h>
// clang-format on

#include <cstring>
#include <vector>

#include "online/UrlRules.h"
#include "platform/win32/WideText.h"

namespace zavelle::platform::win32 {

namespace {

// Callers hold handles as plain integers, and a null HINTERNET becomes 0, which is why 0 can stand
// for failure in the open methods.
HINTERNET asHandle(InternetHandle handle) { return reinterpret_cast<HINTERNET>(handle); }
InternetHandle asNumber(HINTERNET handle) { return reinterpret_cast<InternetHandle>(handle); }

// A request never takes anything from a cache, stores nothing, sends no cookie, shows no
// window and does not follow a redirect: the score server's own answer or a failure.
constexpr DWORD kRequestFlags = INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_RELOAD |
                                INTERNET_FLAG_PRAGMA_NOCACHE | INTERNET_FLAG_NO_COOKIES |
                                INTERNET_FLAG_NO_UI | INTERNET_FLAG_NO_AUTO_REDIRECT;

}  // namespace

// The order here must match the members of Api one for one, because load copies the looked-up
// addresses into that struct by position.
const char* const WinInetLibrary::kEntryPoints[] = {
    "InternetOpenA",      "InternetConnectA", "InternetReadFile",    "InternetGetLastResponseInfoA",
    "HttpOpenRequestA",   "HttpSendRequestA", "InternetCloseHandle", "InternetCanonicalizeUrlA",
    "InternetSetOptionA", "HttpQueryInfoA",
};

// Holds only function pointers, with no other member, so that it has the same layout as the array
// load fills. The decltype of each declaration carries the right signature and calling convention
// along with it.
struct WinInetLibrary::Api {
    decltype(&::InternetOpenA) internetOpen;
    decltype(&::InternetConnectA) internetConnect;
    decltype(&::InternetReadFile) internetReadFile;
    decltype(&::InternetGetLastResponseInfoA) lastResponseInfo;
    decltype(&::HttpOpenRequestA) httpOpenRequest;
    decltype(&::HttpSendRequestA) httpSendRequest;
    decltype(&::InternetCloseHandle) internetCloseHandle;
    decltype(&::InternetCanonicalizeUrlA) canonicalizeUrl;
    decltype(&::InternetSetOptionA) setOption;
    decltype(&::HttpQueryInfoA) httpQueryInfo;
};

WinInetLibrary::WinInetLibrary() = default;

// The library stays loaded for the rest of the run.
WinInetLibrary::~WinInetLibrary() = default;

// Can be called again after a failure: a library that was loaded but lacked an entry point stays
// in library_, so the next call skips LoadLibraryW, ignores fileName and only repeats the lookups.
// ready_ is set last, so when it is true every pointer in api_ is filled in.
InternetLoadResult WinInetLibrary::load(std::string_view fileName) {
    InternetLoadResult result;
    if (ready_) {
        result.outcome = InternetLoadResult::Outcome::Loaded;
        return result;
    }
    if (!library_) {
        library_ = LoadLibraryW(widen(fileName).c_str());
        if (!library_) {
            result.outcome = InternetLoadResult::Outcome::LibraryMissing;
            return result;
        }
    }
    FARPROC entries[std::size(kEntryPoints)] = {};
    for (std::size_t i = 0; i < std::size(kEntryPoints); ++i) {
        entries[i] = GetProcAddress(static_cast<HMODULE>(library_), kEntryPoints[i]);
        if (!entries[i]) {
            result.outcome = InternetLoadResult::Outcome::EntryMissing;
            result.missingEntry = kEntryPoints[i];
            return result;
        }
    }
    auto api = std::make_unique<Api>();
    // This catches a differing number of entries but not a differing order, so a new function has
    // to go at the same position in both lists.
    static_assert(sizeof(Api) == sizeof(entries), "one pointer per entry point");
    std::memcpy(static_cast<void*>(api.get()), entries, sizeof(entries));
    api_ = std::move(api);
    ready_ = true;
    result.outcome = InternetLoadResult::Outcome::Loaded;
    return result;
}

// Takes seconds and keeps milliseconds: 15 becomes 15000, while zero and negative values become 0.
// Handles that are already open keep the limits they were given.
void WinInetLibrary::setTimeouts(long connectSeconds, long totalSeconds) {
    auto ms = [](long seconds) {
        return seconds <= 0 ? 0ul : static_cast<unsigned long>(seconds) * 1000ul;
    };
    connectMs_ = ms(connectSeconds);
    totalMs_ = ms(totalSeconds);
}

void WinInetLibrary::fail(std::int32_t number, std::string text) {
    lastNumber_ = number;
    lastText_ = std::move(text);
}

void WinInetLibrary::failWithLastError(const char* call) {
    // Read before anything else, since any later system call may overwrite the thread's error
    // code.
    const DWORD error = GetLastError();
    std::string text;
    // With this code the details come from the server's own response text, and its number replaces
    // the system's. If that text can't be fetched, for instance because it exceeds the buffer, the
    // general message lookup below takes over with the original code.
    if (error == ERROR_INTERNET_EXTENDED_ERROR && api_) {
        DWORD number = 0;
        char buffer[8192] = {};
        DWORD length = sizeof buffer;
        if (api_->lastResponseInfo(&number, buffer, &length)) {
            fail(static_cast<std::int32_t>(number), buffer);
            return;
        }
    }
    wchar_t* message = nullptr;
    // WinINet's messages are in its own module and not in the system table, hence the module
    // lookup when the library is loaded. With ALLOCATE_BUFFER the system allocates the text and
    // writes its address into message, which LocalFree must release.
    const DWORD flags = FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                        FORMAT_MESSAGE_IGNORE_INSERTS |
                        (library_ ? FORMAT_MESSAGE_FROM_HMODULE : 0);
    if (FormatMessageW(flags, library_, error, 0, reinterpret_cast<LPWSTR>(&message), 0, nullptr) &&
        message) {
        text = narrow(message);
        LocalFree(message);
        // System messages end in a line break, which is cut off so the text can be used within a
        // line.
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
            text.pop_back();
    }
    if (text.empty()) text = std::string(call) + " failed with error " + std::to_string(error);
    fail(static_cast<std::int32_t>(error), std::move(text));
}

InternetHandle WinInetLibrary::openRoot(std::string_view agent) {
    if (!ready_) {
        fail(ERROR_INVALID_HANDLE, "HTTP library not loaded");
        return 0;
    }
    // A string_view need not end in a null character, which the library's A functions expect, so
    // the text is copied first; the other methods do the same.
    const std::string name(agent);
    HINTERNET root =
        api_->internetOpen(name.c_str(), INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
    if (!root) {
        failWithLastError("InternetOpenA");
        return 0;
    }
    applyTimeouts(root);
    return asNumber(root);
}

// Set on every handle: some versions of the library (Wine's among them) do not pass the
// root's limits on to the request, which then waits for an answer without end.
void WinInetLibrary::applyTimeouts(void* handle) {
    DWORD connect = connectMs_, total = totalMs_;
    api_->setOption(handle, INTERNET_OPTION_CONNECT_TIMEOUT, &connect, sizeof connect);
    api_->setOption(handle, INTERNET_OPTION_SEND_TIMEOUT, &total, sizeof total);
    api_->setOption(handle, INTERNET_OPTION_RECEIVE_TIMEOUT, &total, sizeof total);
}

InternetHandle WinInetLibrary::connect(InternetHandle root, std::string_view host,
                                       std::uint16_t port) {
    if (!ready_ || !root || host.empty()) {
        fail(ERROR_INVALID_HANDLE, "no session or no host");
        return 0;
    }
    const std::string name(host);
    HINTERNET connection = api_->internetConnect(asHandle(root), name.c_str(), port, "", "",
                                                 INTERNET_SERVICE_HTTP, 0, 0);
    if (!connection) {
        failWithLastError("InternetConnectA");
        return 0;
    }
    applyTimeouts(connection);
    return asNumber(connection);
}

InternetHandle WinInetLibrary::openRequest(InternetHandle connection, std::string_view verb,
                                           std::string_view path) {
    // The path has to be absolute within the host: "/a?b=1" is accepted, "a?b=1" is refused before
    // the library is called.
    if (!ready_ || !connection || path.empty() || path.front() != '/') {
        fail(ERROR_INVALID_HANDLE, "no connection or no path");
        return 0;
    }
    const std::string method(verb), object(path);
    HINTERNET request = api_->httpOpenRequest(asHandle(connection), method.c_str(), object.c_str(),
                                              nullptr, nullptr, nullptr, kRequestFlags, 0);
    if (!request) {
        failWithLastError("HttpOpenRequestA");
        return 0;
    }
    applyTimeouts(request);
    return asNumber(request);
}

bool WinInetLibrary::sendRequest(InternetHandle request, std::string_view header,
                                 std::string_view body) {
    if (!ready_ || !request) {
        fail(ERROR_INVALID_HANDLE, "no request");
        return false;
    }
    const std::string headerLine(header);
    // A writable copy, because HttpSendRequestA takes the body through a non-const pointer.
    std::string data(body);
    if (!api_->httpSendRequest(asHandle(request), headerLine.c_str(),
                               static_cast<DWORD>(headerLine.size()), data.data(),
                               static_cast<DWORD>(data.size()))) {
        failWithLastError("HttpSendRequestA");
        return false;
    }
    // A successful send only means that a reply came, whatever its status. The NUMBER flag
    // delivers the status as a DWORD instead of text.
    DWORD status = 0, length = sizeof status;
    if (!api_->httpQueryInfo(asHandle(request), HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER,
                             &status, &length, nullptr)) {
        failWithLastError("HttpQueryInfoA");
        return false;
    }
    // An error page or a redirect is not the score server's answer.
    if (!online::isServerAnswer(static_cast<long>(status))) {
        // The HTTP status is stored as the error number here, so lastNumber_ can hold either a
        // status or a system error code.
        fail(static_cast<std::int32_t>(status),
             online::statusFailureText(static_cast<long>(status)));
        return false;
    }
    return true;
}

// True with bytesRead at 0 means the end of the reply, provided capacity is not 0.
bool WinInetLibrary::readFile(InternetHandle request, char* buffer, std::size_t capacity,
                              std::size_t& bytesRead) {
    bytesRead = 0;
    if (!ready_ || !request) {
        fail(ERROR_INVALID_HANDLE, "nothing sent");
        return false;
    }
    // One read for the caller: as many system reads as it takes to fill the buffer or
    // reach the end of the reply.
    while (bytesRead < capacity) {
        // Each system read is capped at 1 MiB so that the size fits a DWORD even where size_t is
        // wider. A capacity of 2,621,440 is asked for as 1,048,576, then 1,048,576, then 524,288
        // if every read comes back full.
        const std::size_t room = capacity - bytesRead;
        DWORD got = 0;
        if (!api_->internetReadFile(asHandle(request), buffer + bytesRead,
                                    static_cast<DWORD>(room > 0x100000 ? 0x100000 : room), &got)) {
            if (bytesRead > 0) return true;
            failWithLastError("InternetReadFile");
            return false;
        }
        // A successful read of zero bytes is how WinINet signals the end of the data.
        if (got == 0) break;
        bytesRead += got;
    }
    return true;
}

// Successful calls don't reset these values, so they describe the latest recorded failure and are
// meaningful only right after a call that failed.
void WinInetLibrary::lastResponse(std::int32_t& errorNumber, std::string& text) {
    errorNumber = lastNumber_;
    text = lastText_;
}

bool WinInetLibrary::canonicalizeUrl(std::string_view url, std::string& out, std::size_t capacity) {
    out.clear();
    if (!ready_) return false;
    // Escaped here, the same on every system (versions of the library differ in what they
    // escape, in the query for instance); the library then checks and canonicalises it
    // without escaping anything more.
    const std::string in = online::escapeUrl(url);
    if (in.size() > capacity) {
        fail(ERROR_INSUFFICIENT_BUFFER, "URL too long");
        return false;
    }
    // One character more than the library is told about, so the buffer stays null-terminated even
    // if all of the stated capacity is written.
    std::vector<char> buffer(capacity + 1, '\0');
    // Goes in as the buffer size and comes back as the length of the result without its
    // terminator.
    DWORD length = static_cast<DWORD>(capacity);
    if (!api_->canonicalizeUrl(in.c_str(), buffer.data(), &length, ICU_NO_ENCODE)) {
        failWithLastError("InternetCanonicalizeUrlA");
        return false;
    }
    out.assign(buffer.data(), length < capacity ? length : capacity);
    return true;
}

// A handle of 0 is ignored, so the result of a failed open can be passed in without a check.
void WinInetLibrary::closeHandle(InternetHandle handle) {
    if (ready_ && handle) api_->internetCloseHandle(asHandle(handle));
}

}  // namespace zavelle::platform::win32
