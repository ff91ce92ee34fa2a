// The event log from several threads: every line whole, none lost (a dialog's background
// work logs its settings writes while the dialog's thread logs what it shows).
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/eventlog/EventLog.h"

namespace zavelle::testing {
namespace {

// Four threads write numbered entries to one log at the same time, and afterwards both the file
// and the log's memory are compared with the full list of lines. Each pair of thread and number
// occurs once, so a lost line is missing from the set and a torn or mixed one appears as a
// stranger.
TEST(EventLog, WritersOnSeveralThreadsKeepEveryLineWhole) {
    const auto path = std::filesystem::temp_directory_path() /
                      ("zavelle-eventlog-" + std::to_string(::testing::UnitTest::GetInstance()
                                                                 ->random_seed()) +
                       ".jsonl");
    platform::eventlog::EventLog log;
    ASSERT_TRUE(log.open(path.string()));
    constexpr int kThreads = 4;
    constexpr int kEach = 200;  // 800 lines: fewer than the log keeps in memory
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t) {
        // The log is shared by reference, but t is copied because the loop changes it while the
        // threads run.
        writers.emplace_back([&log, t] {
            for (int i = 0; i < kEach; ++i) {
                log.write(platform::eventlog::LogEntry("tick")
                              .add("thread", std::int64_t{t})
                              .add("n", std::int64_t{i})
                              .add("pad", std::string(40, 'x')));
            }
        });
    }
    for (auto& w : writers) w.join();
    // Closed only after all writers have joined, and before the file is read back.
    log.close();

    // Sets ignore order, as the threads may interleave in any way. The fields of a line must still
    // come in the order they were added.
    std::set<std::string> expected;
    for (int t = 0; t < kThreads; ++t) {
        for (int i = 0; i < kEach; ++i) {
            expected.insert("{\"event\":\"tick\",\"thread\":" + std::to_string(t) +
                            ",\"n\":" + std::to_string(i) + ",\"pad\":\"" +
                            std::string(40, 'x') + "\"}");
        }
    }
    std::set<std::string> inFile;
    {
        std::ifstream in(path);
        for (std::string line; std::getline(in, line);) inFile.insert(line);
    }
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    EXPECT_EQ(inFile, expected);
    const std::set<std::string> inMemory(log.lines().begin(), log.lines().end());
    EXPECT_EQ(inMemory, expected);
}

}  // namespace
}  // namespace zavelle::testing
