/*
 * Builds one JSON object per event and records it as a line of text, in a file when one is open
 * and in a bounded list in memory. An entry starts with its event name, grows by chained add calls
 * and stays without its closing brace until the log writes it. Text values are converted from
 * CP1252 to UTF-8 on the way in, while event and field names are taken as UTF-8 already.
 */
#include "platform/headless/EventLog.h"

#include "text/Cp1252.h"

namespace zavelle::platform::headless {

std::string jsonString(std::string_view utf8) {
    std::string out = "\"";
    for (const char c : utf8) {
        const auto u = static_cast<unsigned char>(c);
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (u < 0x20) {
                    static const char* hex = "0123456789abcdef";
                    out += "\\u00";
                    out += hex[u >> 4];
                    out += hex[u & 15];
                } else {
                    out += c;
                }
        }
    }
    out += '"';
    return out;
}

LogEntry::LogEntry(std::string_view event) { json_ = "{\"event\":" + jsonString(event); }

// The comma needs no first-field check, since the constructor has already put the event field in.
void LogEntry::key(std::string_view name) {
    json_ += ',';
    json_ += jsonString(name);
    json_ += ':';
}

LogEntry& LogEntry::add(std::string_view name, std::string_view text) {
    key(name);
    json_ += jsonString(text::cp1252ToUtf8(text));
    return *this;
}

LogEntry& LogEntry::add(std::string_view name, std::int64_t number) {
    key(name);
    json_ += std::to_string(number);
    return *this;
}

LogEntry& LogEntry::add(std::string_view name, bool flag) {
    key(name);
    json_ += flag ? "true" : "false";
    return *this;
}

LogEntry& LogEntry::add(std::string_view name,
                        const std::vector<std::pair<int, std::string>>& texts) {
    key(name);
    json_ += '{';
    bool first = true;
    for (const auto& [id, text] : texts) {
        if (!first) json_ += ',';
        first = false;
        // JSON keys must be strings, so ids are quoted: 5 with OK and 7 with No give
        // {"5":"OK","7":"No"}, and an empty list gives {}.
        json_ += jsonString(std::to_string(id));
        json_ += ':';
        json_ += jsonString(text::cp1252ToUtf8(text));
    }
    json_ += '}';
    return *this;
}

EventLog::~EventLog() { close(); }

// An existing file is emptied. On failure it returns false, and later entries go to memory only.
bool EventLog::open(const std::string& path) {
    close();
    file_ = std::fopen(path.c_str(), "w");
    return file_ != nullptr;
}

void EventLog::close() {
    if (file_) std::fclose(file_);
    // Clearing the pointer makes a repeated close harmless, as when the destructor follows an
    // explicit one.
    file_ = nullptr;
}

void EventLog::write(const LogEntry& entry) {
    // The entry is const and stays open; only this copy gets the closing brace.
    std::string line = entry.json() + "}";
    if (file_) {
        std::fputs(line.c_str(), file_);
        std::fputc('\n', file_);
        // Flushing each line keeps it in the file even if the program crashes afterwards.
        std::fflush(file_);
    }
    // The move comes after the file output because it gives up the text. The 1001st line drops the
    // oldest 500, leaving 501, so positions in the list shift.
    lines_.push_back(std::move(line));
    // Only the recent past is kept in memory; the file has it all.
    if (lines_.size() > 1000) lines_.erase(lines_.begin(), lines_.begin() + 500);
}

EventLog& eventLog() {
    static EventLog log;
    return log;
}

}  // namespace zavelle::platform::headless
