/*
 * Works on Unix seconds by breaking them into calendar fields, changing the fields and letting
 * mktime put them together again.
 */
#include "app/Calendar.h"

#include <ctime>

namespace zavelle::server {

namespace {

std::tm local(std::int64_t time) {
    std::time_t t = static_cast<std::time_t>(time);
    std::tm tm{};
    localtime_r(&t, &tm);
    return tm;
}

std::int64_t midnight(std::tm tm) {
    tm.tm_hour = 0;
    tm.tm_min = 0;
    tm.tm_sec = 0;
    // With -1, mktime works out whether summer time holds at midnight, which can differ from `now`
    // on a changeover day.
    tm.tm_isdst = -1;
    return static_cast<std::int64_t>(std::mktime(&tm));
}

}  // namespace

std::int64_t startOfDay(std::int64_t now) { return midnight(local(now)); }

std::int64_t startOfWeek(std::int64_t now) {
    std::tm tm = local(now);
    // tm_wday counts from Sunday as 0, so Monday gives 0 and Sunday 6.
    int sinceMonday = (tm.tm_wday + 6) % 7;
    tm.tm_mday -= sinceMonday;  // mktime normalises across month ends
    return midnight(tm);
}

std::int64_t dayNumber(std::int64_t now) {
    std::tm tm = local(now);
    std::int64_t shifted = now + tm.tm_gmtoff;
    // Integer division rounds towards zero; the second branch rounds down, so -1 gives day -1.
    return shifted >= 0 ? shifted / 86400 : (shifted - 86399) / 86400;
}

std::string isoUtc(std::int64_t time) {
    std::time_t t = static_cast<std::time_t>(time);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return text;
}

std::string localMinute(std::int64_t time) {
    std::tm tm = local(time);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &tm);
    return text;
}

}  // namespace zavelle::server
