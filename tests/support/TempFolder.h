#pragma once
// A fresh, empty folder of the test's own under the system's temporary folder, removed
// with everything in it at the end.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>

namespace zavelle::testing {

class TempFolder {
  public:
    explicit TempFolder(const std::string& prefix = "zavelle-test") {
        static std::atomic<unsigned> counter{0};
        std::random_device random;
        const std::filesystem::path base = ::testing::TempDir();
        for (int attempt = 0; attempt < 100; ++attempt) {
            std::filesystem::path candidate =
                base / (prefix + "-" + std::to_string(random()) + "-" + std::to_string(++counter));
            std::error_code ec;
            if (std::filesystem::create_directories(candidate, ec)) {
                path_ = candidate;
                return;
            }
        }
    }
    ~TempFolder() {
        std::error_code ec;
        if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // Empty when no folder could be made.
    const std::filesystem::path& path() const { return path_; }
    std::string string() const { return path_.generic_string(); }

  private:
    std::filesystem::path path_;
};

}  // namespace zavelle::testing
