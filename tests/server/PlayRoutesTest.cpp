// /play/: the browser program's bundle as the browser needs it (types, compression, caching,
// the page's policy), and nothing but the bundle's own files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "ServerFixture.h"

namespace zavelle::server::test {
namespace {

// Adds a bundle directory to the common fixture and restarts the server on it, so each test begins
// with /play/ in service.
class PlayRoutesTest : public ServerFixture {
  protected:
    // The base must be set up first, as there is no server to stop otherwise. The files are
    // written before the second start, so it makes no difference whether the server reads them at
    // its start or on request.
    void SetUp() override {
        ServerFixture::SetUp();
        bundle_ = std::filesystem::temp_directory_path() /
                  ("zavelle-play-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                   "-" + std::to_string(reinterpret_cast<std::uintptr_t>(this)));
        std::filesystem::create_directories(bundle_);
        write("index.html", "<!doctype html><title>page</title>");
        // The length is given because the data begins with a zero byte; taken as a C string it
        // would be empty. These 8 bytes are the header of a WebAssembly module, magic and version
        // 1.
        write("zavelle-core.0123456789ab.wasm", std::string("\0asm\1\0\0\0", 8));
        // Plain words, not real gzip data: finding them in a reply shows that the stored copy was
        // sent as it is.
        write("zavelle-core.0123456789ab.wasm.gz", "gzipped module");
        write("zavelle.0123456789ab.js", "script");
        write("zavelle.0123456789ab.js.gz", "not sent: the server compresses text itself");
        write("notes.txt", "not of the bundle");
        stop();
        ServerConfig config = testConfig();
        config.playBundle = bundle_.string();
        start(config);
    }
    void TearDown() override {
        ServerFixture::TearDown();
        // Removes the directory with all its contents, after the base has cleaned up its side.
        std::filesystem::remove_all(bundle_);
    }
    void write(const std::string& name, const std::string& data) {
        // The temporary stream is closed at the end of the statement, so the file is complete when
        // write() returns. Binary mode keeps the module's bytes unchanged.
        std::ofstream(bundle_ / name, std::ios::binary) << data;
    }
    std::filesystem::path bundle_;
};

TEST_P(PlayRoutesTest, ServesTheBundleAsTheBrowserNeedsIt) {
    struct Case {
        const char* path;
        bool gzip;  // Accept-Encoding: gzip (the reply is read as it came)
        int status;
        const char* type;
        const char* encoding;
        const char* cache;
        // nullptr means the body is not compared from the table. Rows with status 404 leave the
        // other texts null as well.
        const char* body;
    };
    const std::string wasm("\0asm\1\0\0\0", 8);
    const Case cases[] = {
        {"/play/", false, 200, "text/html; charset=utf-8", "", "no-cache", "<!doctype html><title>page</title>"},
        {"/play/index.html", false, 200, "text/html; charset=utf-8", "", "no-cache", nullptr},
        {"/play/zavelle-core.0123456789ab.wasm", true, 200, "application/wasm", "gzip",
         "public, max-age=31536000, immutable", "gzipped module"},
        {"/play/zavelle-core.0123456789ab.wasm", false, 200, "application/wasm", "",
         "public, max-age=31536000, immutable", nullptr},
        // Text is compressed by the server itself, once.
        {"/play/zavelle.0123456789ab.js", true, 200, "text/javascript; charset=utf-8", "gzip",
         "public, max-age=31536000, immutable", nullptr},
        {"/play/zavelle.0123456789ab.js", false, 200, "text/javascript; charset=utf-8", "",
         "public, max-age=31536000, immutable", "script"},
        // Not of the bundle: another type, a compressed copy asked for by name, a name that
        // climbs out, a hidden name, a missing file.
        {"/play/notes.txt", false, 404, nullptr, nullptr, nullptr, nullptr},
        {"/play/zavelle-core.0123456789ab.wasm.gz", false, 404, nullptr, nullptr, nullptr, nullptr},
        {"/play/..%2Fserver.json", false, 404, nullptr, nullptr, nullptr, nullptr},
        {"/play/.index.html", false, 404, nullptr, nullptr, nullptr, nullptr},
        {"/play/missing.0123456789ab.js", false, 404, nullptr, nullptr, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + (c.gzip ? " (gzip)" : ""));
        httplib::Client http = client();
        // Without this the client would try to unpack "gzipped module", which is not gzip, and a
        // reply's real form could not be seen.
        http.set_decompress(false);
        httplib::Headers headers;
        headers.emplace("Accept-Encoding", c.gzip ? "gzip, deflate" : "identity");
        auto reply = http.Get(c.path, headers);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, c.status);
        // Needed before the checks below: the expected texts of a 404 row are null pointers and
        // must not be compared or made into strings.
        if (c.status != 200) continue;
        EXPECT_EQ(reply->get_header_value("Content-Type"), c.type);
        // A missing header reads as an empty string, so "" in the table stands for a reply without
        // Content-Encoding.
        EXPECT_EQ(reply->get_header_value("Content-Encoding"), c.encoding);
        EXPECT_EQ(reply->get_header_value("Cache-Control"), c.cache);
        EXPECT_EQ(reply->get_header_value("X-Content-Type-Options"), "nosniff");
        if (c.body) {
            EXPECT_EQ(reply->body, c.body);
        }
        // Of the rows that ask for gzip just the script is text, which is why its contents can be
        // written out below.
        if (c.gzip && std::string(c.type).starts_with("text/")) {
            // Decoded once, it is the file (not compressed twice).
            httplib::Client decoding = client();
            decoding.set_decompress(true);
            auto decoded = decoding.Get(c.path, headers);
            ASSERT_TRUE(decoded);
            EXPECT_EQ(decoded->body, "script");
        }
        // The module is compared here as a string with a length, since its first byte is zero and
        // the table's C strings would end there.
        if (std::string(c.type) == "application/wasm" && !*c.encoding) {
            EXPECT_EQ(reply->body, wasm);
        }
        // Among the rows that get this far, "no-cache" marks the page itself, under both of its
        // names.
        if (std::string(c.cache) == "no-cache") {
            // One policy, the page's: its own scripts and module may run, nothing else.
            EXPECT_EQ(reply->get_header_value_count("Content-Security-Policy"), 1u);
            EXPECT_NE(reply->get_header_value("Content-Security-Policy").find("'wasm-unsafe-eval'"),
                      std::string::npos);
        }
    }
}

TEST_P(PlayRoutesTest, WithoutABundleThereIsNoPage) {
    // The client does not follow redirects by default, so the 302 and its target can be checked.
    // This part still runs against the server with a bundle.
    auto redirect = client().Get("/play");
    ASSERT_TRUE(redirect);
    EXPECT_EQ(redirect->status, 302);
    EXPECT_EQ(redirect->get_header_value("Location"), "/play/");
    stop();
    start(testConfig());  // playBundle unset
    // Both the page and a script name that the bundle did have must now be unknown.
    for (const char* path : {"/play/", "/play/zavelle.0123456789ab.js"}) {
        auto reply = client().Get(path);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, 404) << path;
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, PlayRoutesTest, testing::ValuesIn(backends()), backendName);

}  // namespace
}  // namespace zavelle::server::test
