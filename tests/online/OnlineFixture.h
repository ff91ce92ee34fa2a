#pragma once
// The backend the online tests run on: in-memory settings, fixed system facts, a recording
// browser, message boxes that are only counted, and the real libcurl transport. The
// previous services and settings are put back afterwards.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "engine/GuardedCounter.h"
#include "online/MachineIdentity.h"
#include "online/OnlineSettings.h"
#include "platform/DialogSystem.h"
#include "platform/Services.h"
#include "platform/headless/FixedSystemInfo.h"
#include "platform/headless/MemorySettings.h"
#include "platform/headless/RecordedBrowser.h"
#include "platform/posix/CurlLibrary.h"

namespace zavelle::testing {

// Message boxes without an owning dialog (the browser failure message).
class CountingDialogs : public platform::DialogSystem {
  public:
    int runModal(const platform::DialogTemplate&, platform::DialogController&,
                 platform::WindowHandle) override {
        return 0;
    }
    platform::MessageAnswer messageBox(platform::WindowHandle, const std::string& text,
                                       const std::string& caption,
                                       platform::MessageButtons) override {
        boxes.push_back(caption + ": " + text);
        return platform::MessageAnswer::Ok;
    }
    std::vector<std::string> boxes;
};

class OnlineFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* name : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"})
            unsetenv(name);
        savedSettings_ = online::onlineSettings();
        platform::Services& s = *services_;
        s.settings = &settings;
        s.system = &system;
        s.browser = &browser;
        s.dialogs = &dialogs;
        s.internet = &curl;
        online::computerId() = online::ComputerId{};
        engine::resetTamperFlag();
    }
    void TearDown() override {
        online::onlineSettings() = savedSettings_;
        engine::resetTamperFlag();
    }
    // Point the score server at a loopback port, with a short time limit.
    void useScoreServer(std::uint16_t port, long timeout = 5) {
        online::onlineSettings().scoreServer = online::ServerAddress{"127.0.0.1", port};
        online::onlineSettings().httpTimeout = timeout;
    }

    platform::ServicesScope services_;
    platform::headless::MemorySettings settings;
    platform::headless::FixedSystemInfo system;
    platform::headless::RecordedBrowser browser;
    CountingDialogs dialogs;
    platform::posix::CurlLibrary curl;

  private:
    online::OnlineSettings savedSettings_;
};

}  // namespace zavelle::testing
