#pragma once
// Days and weeks of the top list, in the server's local time (TZ), and how times are shown.
#include <cstdint>
#include <string>

namespace zavelle::server {

// The start of the local day and of the local week (Monday) that `now` falls in.
std::int64_t startOfDay(std::int64_t now);
std::int64_t startOfWeek(std::int64_t now);
// A number for the local day, for daily counters.
std::int64_t dayNumber(std::int64_t now);

// "2024-05-01T12:34:56Z".
std::string isoUtc(std::int64_t time);
// "2024-05-01 14:34" in local time.
std::string localMinute(std::int64_t time);

}  // namespace zavelle::server
