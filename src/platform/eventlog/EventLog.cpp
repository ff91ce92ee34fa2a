#include "platform/eventlog/EventLog.h"

#include "platform/DialogSystem.h"
#include "text/Cp1252.h"

namespace zavelle::platform::eventlog {

namespace {

// The log has always spelt every control character but \n, \r and \t as \u00XX; the
// library writes \b and \f short. Every backslash in its output starts an escape.
std::string spellOutShortEscapes(std::string text) {
    if (text.find("\\b") == std::string::npos && text.find("\\f") == std::string::npos) return text;
    std::string out;
    out.reserve(text.size() + 8);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        const char escaped = text[++i];
        if (escaped == 'b') {
            out += "\\u0008";
        } else if (escaped == 'f') {
            out += "\\u000c";
        } else {
            out += '\\';
            out += escaped;
        }
    }
    return out;
}

}  // namespace

LogEntry::LogEntry(std::string_view event) : fields_(nlohmann::ordered_json::object()) {
    fields_["event"] = event;
}

LogEntry& LogEntry::add(std::string_view name, std::string_view text) {
    fields_[std::string(name)] = text::cp1252ToUtf8(text);
    return *this;
}

LogEntry& LogEntry::add(std::string_view name, std::int64_t number) {
    fields_[std::string(name)] = number;
    return *this;
}

LogEntry& LogEntry::add(std::string_view name, bool flag) {
    fields_[std::string(name)] = flag;
    return *this;
}

LogEntry& LogEntry::add(std::string_view name,
                        const std::vector<std::pair<int, std::string>>& texts) {
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    for (const auto& [id, text] : texts) object[std::to_string(id)] = text::cp1252ToUtf8(text);
    fields_[std::string(name)] = std::move(object);
    return *this;
}

std::string LogEntry::json() const {
    // Texts are UTF-8 made from Windows-1252, so nothing is ever replaced.
    return spellOutShortEscapes(
        fields_.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
}

EventLog::~EventLog() { close(); }

bool EventLog::open(const std::string& path) {
    close();
    // Binary: the same bytes (line ends) on every system.
    file_ = std::fopen(path.c_str(), "wb");
    return file_ != nullptr;
}

void EventLog::close() {
    if (file_) std::fclose(file_);
    file_ = nullptr;
}

void EventLog::write(const LogEntry& entry) {
    std::string line = entry.json();
    const std::lock_guard<std::mutex> lock(mutex_);
    if (file_) {
        std::fputs(line.c_str(), file_);
        std::fputc('\n', file_);
        std::fflush(file_);
    }
    lines_.push_back(std::move(line));
    // Only the recent past is kept in memory; the file has it all.
    if (lines_.size() > 1000) lines_.erase(lines_.begin(), lines_.begin() + 500);
}

const char* answerName(MessageAnswer answer) {
    switch (answer) {
        case MessageAnswer::Ok:
            return "ok";
        case MessageAnswer::Cancel:
            return "cancel";
        case MessageAnswer::Yes:
            return "yes";
        case MessageAnswer::No:
            return "no";
    }
    return "?";
}

EventLog& eventLog() {
    static EventLog log;
    return log;
}

}  // namespace zavelle::platform::eventlog
