#pragma once
// The whole server in this process on a loopback port, on one of the two databases, with
// the mail it sends recorded instead of relayed.
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "TestDatabase.h"
#include "app/App.h"
#include "gamecode/GameCode.h"
#include "http/HttpServer.h"
#include "pages/Pages.h"
#include "proof/ReplayWorkers.h"
#include "store/Store.h"

namespace zavelle::server::test {

class RecordingMailer : public Mailer {
  public:
    bool send(const MailMessage& message, std::string&) override {
        std::lock_guard<std::mutex> lock(mutex_);
        sent_.push_back(message);
        return true;
    }
    std::vector<MailMessage> sent() {
        std::lock_guard<std::mutex> lock(mutex_);
        return sent_;
    }
    // The mails once there are `count` of them, or after `seconds` (some go after the answer).
    std::vector<MailMessage> waitFor(std::size_t count, double seconds = 5) {
        auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (sent().size() < count && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return sent();
    }

  private:
    std::mutex mutex_;
    std::vector<MailMessage> sent_;
};

// The checksum and size of the build the fixture accepts.
inline constexpr game::ProgramChecksum kAcceptedBuild{3395655888u, 9485128u};

// A connection to the server from `source`, a loopback address of its own (the server counts
// connections by client address). -1 when it cannot be made.
int connectFrom(const char* source, int port);

class ServerFixture : public testing::TestWithParam<std::string> {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Start the server (SetUp calls it with the defaults; a test may stop and start again);
    // with `proofs`, registrations are answered with a proof link, replayed by the server
    // program's workers.
    void start(const ServerConfig& config, bool proofs = false);
    void stop();
    ServerConfig testConfig() const;

    std::int64_t addMember(const std::string& email, const std::string& password,
                           const std::string& name);
    game::GameForm form(const std::string& email, const std::string& password, int score) const;
    // The reply's result code (-1 for no reply), and its whole body.
    int registerForm(const game::GameForm& form, std::string* body = nullptr,
                     int* status = nullptr);
    // /api/top once it has `until` in it (or no longer, with `present` false): the list is
    // made again off the request after a write, the last one served meanwhile.
    std::string topJson(const std::string& until = {}, bool present = true,
                        const std::string& query = "?gameid=27");

    httplib::Client client() const;

    std::unique_ptr<TestDatabase> database_;
    std::unique_ptr<Database> db_;
    std::unique_ptr<Store> store_;
    std::unique_ptr<Passwords> passwords_;
    RecordingMailer mailer_;
    Pages pages_;
    std::unique_ptr<ReplayWorkers> replayers_;
    std::unique_ptr<App> app_;
    std::unique_ptr<HttpServer> server_;
    std::thread thread_;
    ServerConfig config_;
    App::Clock clock_ = App::systemClock;  // the server's time (a test may set it)
    int port_ = 0;
};

}  // namespace zavelle::server::test
