#pragma once
// The event log of every program (--log FILE): one JSON object a line for what a user would
// have seen or what left the program: dialogs and message boxes, URLs handed to the browser,
// settings writes. Texts are the program's Windows-1252 bytes and are written as UTF-8.
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zavelle::platform {
enum class MessageAnswer;
}  // namespace zavelle::platform

namespace zavelle::platform::eventlog {

// One event being put together: {"event":"<name>", ...fields in the order added}.
class LogEntry {
  public:
    explicit LogEntry(std::string_view event);
    LogEntry& add(std::string_view key, std::string_view text);  // Windows-1252 text
    LogEntry& add(std::string_view key, const char* text) {
        return add(key, std::string_view(text ? text : ""));
    }
    LogEntry& add(std::string_view key, std::int64_t number);
    LogEntry& add(std::string_view key, bool flag);
    // An object of texts keyed by number, e.g. control id -> text.
    LogEntry& add(std::string_view key, const std::vector<std::pair<int, std::string>>& texts);
    // The object on one line: no spaces, UTF-8 as it is, control characters escaped.
    std::string json() const;

  private:
    nlohmann::ordered_json fields_;
};

class EventLog {
  public:
    ~EventLog();
    // Starts (truncates) the log file; false when it cannot be written.
    bool open(const std::string& path);
    void close();
    bool isOpen() const { return file_ != nullptr; }
    // Writes the entry when a file is open; keeps the last lines in memory either way. Safe
    // from several threads (a dialog's background work logs its settings writes).
    void write(const LogEntry& entry);
    const std::vector<std::string>& lines() const { return lines_; }
    void clearLines() { lines_.clear(); }

  private:
    std::mutex mutex_;
    std::FILE* file_ = nullptr;
    std::vector<std::string> lines_;
};

// The process-wide log of the running program (--log FILE).
EventLog& eventLog();

// "ok", "cancel", "yes" or "no", as the log names a message box's answer.
const char* answerName(MessageAnswer answer);

}  // namespace zavelle::platform::eventlog
