/*
 * Answers GET requests under /play/ from one folder on disk. The routes all end in sendFile, which
 * vets the name, picks the content type, reads the file anew for each request and sets the caching
 * and policy headers. The handlers share no state but their own copies of the folder's path, and a
 * name that is refused gets the same 404 as a file that is missing.
 */
#include "app/PlayHandlers.h"

#include <cctype>
#include <fstream>
#include <iterator>
#include <optional>
#include <string_view>

namespace zavelle::server {

namespace {

std::optional<std::string> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Null for an extension not listed, which sendFile answers with 404: a new kind of file in the
// bundle needs a line here before it can be served.
const char* contentType(const std::string& name) {
    auto ends = [&](const char* ext) {
        const std::string e(ext);
        return name.size() > e.size() && name.compare(name.size() - e.size(), e.size(), e) == 0;
    };
    if (ends(".wasm")) return "application/wasm";
    if (ends(".js")) return "text/javascript; charset=utf-8";
    if (ends(".css")) return "text/css; charset=utf-8";
    if (ends(".html")) return "text/html; charset=utf-8";
    if (ends(".opus")) return "audio/ogg";
    return nullptr;
}

// A file name of the bundle: letters, digits, '.', '-', '_', not starting with '.'.
bool plainName(const std::string& name) {
    // A slash or backslash fails the character test below and a leading dot is refused here, so
    // "..", ".env" and "a/b" all fail and the path sendFile joins stays one level below the
    // folder.
    if (name.empty() || name.size() > 100 || name[0] == '.') return false;
    for (char c : name)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_'))
            return false;
    return true;
}

bool acceptsGzip(const httplib::Request& request) {
    const std::string accepted = request.get_header_value("Accept-Encoding");
    return accepted.find("gzip") != std::string::npos;
}

// In place of the server's defaults (its policy allows no script).
void replaceHeader(httplib::Response& response, const char* name, const std::string& value) {
    // set_header adds a second header beside one of the same name, and a browser enforces every
    // policy it receives, so the default must go first.
    response.headers.erase(name);
    response.set_header(name, value);
}

void notFound(httplib::Response& response) {
    response.status = 404;
    response.set_content("Not found\n", "text/plain; charset=utf-8");
}

void sendFile(const std::string& bundle, const std::string& name, bool page,
              const httplib::Request& request, httplib::Response& response) {
    const char* type = contentType(name);
    if (bundle.empty() || !plainName(name) || !type || name.ends_with(".gz"))
        return notFound(response);
    const std::string path = bundle + "/" + name;
    std::optional<std::string> body;
    bool gzipped = false;
    // The server compresses text itself; the module comes compressed beside it.
    const bool wasm = std::string_view(type) == "application/wasm";
    if (wasm && acceptsGzip(request)) {
        // Without a .gz file beside it, body stays empty and the plain module is read below, with
        // no Content-Encoding set.
        body = readFile(path + ".gz");
        gzipped = body.has_value();
    }
    if (!body) body = readFile(path);
    if (!body) return notFound(response);
    response.status = 200;
    response.set_content(std::move(*body), type);
    if (gzipped) response.set_header("Content-Encoding", "gzip");
    // Keeps a shared cache from handing a compressed copy to a client that did not ask for one.
    response.set_header("Vary", "Accept-Encoding");
    if (page) {
        // The page names its files by their content's hash: it is asked for every time,
        // they are kept for good.
        response.set_header("Cache-Control", "no-cache");
        replaceHeader(response, "Content-Security-Policy",
                            "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; "
                            "style-src 'self'; img-src 'self' data:; media-src 'self' blob:; "
                            "connect-src 'self'; frame-ancestors 'none'; base-uri 'none'");
        replaceHeader(response, "Referrer-Policy", "same-origin");
    } else {
        // 31536000 seconds are 365 days, so a changed file has to get a new name to reach browsers
        // that hold the old one.
        response.set_header("Cache-Control", "public, max-age=31536000, immutable");
    }
}

}  // namespace

void installPlayRoutes(httplib::Server& server, const std::string& bundle) {
    server.Get("/play", [](const httplib::Request&, httplib::Response& response) {
        response.set_redirect("/play/");
    });
    server.Get("/play/", [bundle](const httplib::Request& request, httplib::Response& response) {
        sendFile(bundle, "index.html", true, request, response);
    });
    server.Get(R"(/play/([^/]+))",
               [bundle](const httplib::Request& request, httplib::Response& response) {
                   // The page asked for by its own name must get the page's headers too, or
                   // browsers would keep it for a year.
                   const std::string name = request.matches[1];
                   sendFile(bundle, name, name == "index.html", request, response);
               });
}

}  // namespace zavelle::server
