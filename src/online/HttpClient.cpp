/*
 * Carries requests to the score server through the platform's Internet library, which is handed in
 * and may be null. A caller opens, posts or canonicalises, then closes; open builds a root session
 * and a connection on top of it, and the other calls depend on that connection. Failures in open
 * and post return false and leave a number and text in the caller's TransferStatus.
 */
#include "online/HttpClient.h"

#include "platform/Services.h"

namespace zavelle::online {

namespace {
constexpr std::size_t kLastResponseTextLimit = 127;
}

HttpClient::HttpClient() : HttpClient(platform::services().internet, onlineSettings()) {}

// An empty library name in the settings falls back to the library's own default; without a library
// the name stays as configured.
HttpClient::HttpClient(platform::InternetLibrary* library, const OnlineSettings& settings)
    : library_(library),
      libraryName_(settings.httpLibrary.empty() && library
                       ? std::string(library->defaultFileName())
                       : settings.httpLibrary),
      server_(settings.scoreServer),
      timeoutSeconds_(settings.httpTimeout) {}

HttpClient::~HttpClient() { close(); }

// Each step needs the one before it, so the first failure ends the attempt. A missing library or
// entry point gets a message composed here, while a failed session or connection reports the
// library's last response.
bool HttpClient::open(TransferStatus& status) {
    if (!library_) {
        status.set(TransferStatus::kLibraryMissing, "Kunde inte hitta " + libraryName_);
        return false;
    }
    platform::InternetLoadResult loaded = library_->load(libraryName_);
    switch (loaded.outcome) {
        case platform::InternetLoadResult::Outcome::LibraryMissing:
            status.set(TransferStatus::kLibraryMissing, "Kunde inte hitta " + libraryName_);
            return false;
        case platform::InternetLoadResult::Outcome::EntryMissing:
            status.set(TransferStatus::kLibraryMissing,
                       "Kunde inte hitta funktionen " + loaded.missingEntry + " i " + libraryName_);
            return false;
        case platform::InternetLoadResult::Outcome::Loaded:
            break;
    }
    library_->setTimeouts(timeoutSeconds_, timeoutSeconds_);
    root_ = library_->openRoot(kAgent);
    if (!root_) {
        recordLastResponse(status);
        return false;
    }
    // If this fails, root_ stays set and isOpen() is false; close() still releases the root.
    connection_ = library_->connect(root_, server_.host, server_.port);
    if (!connection_) {
        recordLastResponse(status);
        return false;
    }
    return true;
}

// The connection goes before the root it was opened from. Zeroing both handles makes a second call
// harmless, as when the destructor runs after an explicit close.
void HttpClient::close() {
    if (!library_) return;
    if (connection_) library_->closeHandle(connection_);
    if (root_) library_->closeHandle(root_);
    connection_ = 0;
    root_ = 0;
}

bool HttpClient::postForm(std::string_view path, std::string_view body, TransferStatus& status,
                          std::string& reply) {
    return post(path, kFormHeader, body, status, reply);
}

// The reply is emptied first, so a failed call never leaves an older one behind. A non-zero
// connection_ also implies a library, which is why library_ isn't tested here.
bool HttpClient::post(std::string_view path, std::string_view header, std::string_view body,
                      TransferStatus& status, std::string& reply) {
    reply.clear();
    if (!connection_) {
        recordLastResponse(status);
        return false;
    }
    platform::InternetHandle request = library_->openRequest(connection_, "POST", path);
    if (!request) recordLastResponse(status);
    // Without a request the send is skipped, and the status recorded above stands.
    bool sent = request && library_->sendRequest(request, header, body);
    if (request && !sent) recordLastResponse(status);
    bool ok = false;
    if (sent) {
        std::string buffer(kReplyCapacity, '\0');
        std::size_t bytesRead = 0;
        // There is a single read, so of a longer reply only the first kReplyCapacity bytes are
        // taken. A successful read of 0 bytes still counts as success, with an empty reply.
        if (library_->readFile(request, buffer.data(), kReplyCapacity, bytesRead)) {
            buffer.resize(bytesRead < kReplyCapacity ? bytesRead : kReplyCapacity);
            reply = std::move(buffer);
            ok = true;
        } else {
            recordLastResponse(status);
        }
    }
    // Reached on success and failure alike, so the request handle is released on every path that
    // opened one.
    if (request) library_->closeHandle(request);
    return ok;
}

bool HttpClient::canonicalizeUrl(std::string_view url, std::string& out, std::size_t capacity) {
    out.clear();
    if (!connection_) return false;
    if (!library_->canonicalizeUrl(url, out, capacity)) {
        // Drops whatever the failed call may have written to the output.
        out.clear();
        return false;
    }
    return true;
}

// Without a library this stores number 0 and an empty text.
void HttpClient::recordLastResponse(TransferStatus& status) {
    std::int32_t number = 0;
    std::string text;
    if (library_) library_->lastResponse(number, text);
    status.set(number, text, kLastResponseTextLimit);
}

}  // namespace zavelle::online
