/*
 * Runs a real server on its own thread for each test and gives the tests short ways to talk to it.
 * SetUp opens what outlives a restart (database, store, pages, the accepted build), then start
 * builds the password hasher, the app, the optional replay workers and the HTTP server on top. A
 * test that wants another configuration calls stop, then start, and finds its stored members and
 * scores again. The helpers reach the server over HTTP through port_, except addMember, which
 * writes to the store directly.
 */
#include "ServerFixture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <ctime>

#include "auth/Names.h"
#include "proto/MailAddress.h"

namespace zavelle::server::test {

int connectFrom(const char* source, int port) {
    int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in from{}, to{};
    from.sin_family = to.sin_family = AF_INET;
    ::inet_pton(AF_INET, source, &from.sin_addr);
    ::inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    // The source port stays zero, so the kernel picks a free one. On success the caller owns the
    // socket and must close it.
    if (::bind(socket, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
        ::connect(socket, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        ::close(socket);
        return -1;
    }
    return socket;
}

ServerConfig ServerFixture::testConfig() const {
    ServerConfig config = defaultConfig();
    config.publicUrl = "http://127.0.0.1:1";  // links in mails; the tests take the path
    config.threads = 8;
    config.databaseConnections = 4;
    // Small hashes keep the tests quick; the limits are part of every stored hash.
    config.password.opsLimit = 1;
    config.password.memLimitBytes = std::size_t{1} << 20;
    config.sendsPerRecipient = 2;
    config.topListCacheSeconds = 60;  // long: a listed score must drop the cache by itself
    config.topListRemakeMilliseconds = 20;
    return config;
}

void ServerFixture::SetUp() {
    database_ = std::make_unique<TestDatabase>(GetParam());
    SKIP_WITHOUT(*database_);
    db_ = database_->open(4);
    ASSERT_TRUE(db_);
    store_ = std::make_unique<Store>(*db_);
    std::string error;
    ASSERT_TRUE(Passwords::initialise(error));
    ASSERT_TRUE(pages_.load(error)) << error;
    bool known;
    ASSERT_TRUE(
        store_->acceptBuild(kAcceptedBuild.checksum, kAcceptedBuild.size, "test", 1, known, error))
        << error;
    start(testConfig());
}

void ServerFixture::TearDown() { stop(); }

// Call stop before starting again: assigning to a thread that is still joinable ends the process.
void ServerFixture::start(const ServerConfig& config, bool proofs) {
    config_ = config;
    passwords_ = std::make_unique<Passwords>(
        config_.password, 4, config_.hashQueue, config_.hashReserved ? config_.hashReserved : 1,
        std::chrono::milliseconds(config_.hashWaitMilliseconds));
    app_ = std::make_unique<App>(config_, *store_, *passwords_, mailer_, pages_, clock_);
    if (proofs) {
        ReplayCaps caps;
        caps.cpuMilliseconds = config_.replayCpuMilliseconds;
        caps.memoryBytes = config_.replayMemoryBytes;
        caps.limits.maxProofBytes = config_.maxProofBytes;
        replayers_ = std::make_unique<ReplayWorkers>(
            ReplayProgram{ZAVELLE_SERVER_PROGRAM, {"replay-worker"}}, caps, 4);
        // The app gets a bare pointer, so replayers_ must outlive it.
        app_->setReplayer(replayers_.get());
    }
    server_ = std::make_unique<HttpServer>(config_, *app_);
    std::string error;
    // Port 0 asks for a free port. port_ is filled in before the thread starts, so client() can
    // use it once start returns.
    ASSERT_TRUE(server_->bind({"127.0.0.1", 0}, port_, error)) << error;
    thread_ = std::thread([this] { server_->run(); });
}

// Copes with a second call and with a SetUp that ended early, since each step accepts an absent
// server or thread. The thread is joined before anything it uses is destroyed, and the app goes
// before the workers it points to.
void ServerFixture::stop() {
    if (server_) server_->stop();
    if (thread_.joinable()) thread_.join();
    server_.reset();
    app_.reset();
    replayers_.reset();
}

httplib::Client ServerFixture::client() const {
    httplib::Client client("127.0.0.1", port_);
    client.set_read_timeout(20);
    return client;
}

std::int64_t ServerFixture::addMember(const std::string& email, const std::string& password,
                                      const std::string& name) {
    Member member;
    member.email = email;
    member.displayName = name;
    member.nameKey = displayNameKey(name);
    member.confirmed = true;
    member.language = "en";
    member.createdAt = std::time(nullptr);
    // Hashed with the running configuration's limits, so a member added after a costly start is
    // also slow to check.
    EXPECT_TRUE(passwords_->hash(password, member.passwordHash));
    std::int64_t id = 0;
    std::string error;
    EXPECT_EQ(store_->addMember(member, mailAddressKey(email), id, error), StoreStatus::Ok)
        << error;
    return id;
}

// Equal arguments give equal forms, which the server takes as one registration sent twice; change
// a field such as playTimeAtBest to get a separate one.
game::GameForm ServerFixture::form(const std::string& email, const std::string& password,
                                   int score) const {
    game::GameForm form;
    form.userName = email;
    form.password = password;
    form.score = score;
    form.systemDescription = "CPU INTEL PENTIUM Ver 4.10 Build 0";
    form.program = kAcceptedBuild;
    form.computerId = "B4815E3C-5E0C-4EC6-84A3-406C97D63CFB";
    return form;
}

int ServerFixture::registerForm(const game::GameForm& sent, std::string* body, int* status) {
    auto result = client().Post("/r0005.asp", game::buildGameForm(sent, config_.fieldKey),
                                "application/x-www-form-urlencoded");
    if (!result) return -1;
    if (body) *body = result->body;
    if (status) *status = result->status;
    // Reads the leading digits only: "1\r\n3\r\n" gives 1. Text without a leading number gives 0
    // too, so check status when a refusal is possible.
    return std::atoi(result->body.c_str());
}

std::string ServerFixture::topJson(const std::string& until, bool present,
                                   const std::string& query) {
    std::string body;
    // At most 250 tries 20 ms apart, about 5 s of waiting. Running out is no failure here: the
    // last body is returned for the caller to check.
    for (int i = 0; i < 250; ++i) {
        auto result = client().Get(("/api/top" + query).c_str());
        EXPECT_TRUE(result);
        body = result ? result->body : std::string();
        if (until.empty() || (body.find(until) != std::string::npos) == present) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return body;
}

}  // namespace zavelle::server::test
