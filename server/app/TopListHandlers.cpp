// The top list: today, this week and all time, as a page and as JSON.
#include <memory>
#include <nlohmann/json.hpp>

#include "app/App.h"
#include "app/Calendar.h"
#include "proto/Numbers.h"

namespace zavelle::server {

namespace {

struct Period {
    const char* name;  // as in ?period=
    const char* headingKey;
};
// The order here is the order of the sections on the page. The array lives as long as the program,
// so pointers into it stay valid in makers that run after their request.
constexpr Period kPeriods[] = {
    {"today", "period_today"}, {"week", "period_week"}, {"all", "period_all"}};

const Period* findPeriod(const std::string& name) {
    for (const Period& period : kPeriods)
        if (name == period.name) return &period;
    return nullptr;
}

// The caller passes now, so a page can measure all its periods from one clock reading. "all" falls
// through to 0, the start of the clock's count.
std::int64_t periodStart(const Period& period, std::int64_t now) {
    std::string name = period.name;
    if (name == "today") return startOfDay(now);
    if (name == "week") return startOfWeek(now);
    return 0;
}

}  // namespace

// Without a period the page shows all three lists, up to 10 entries each; with one it shows that
// list alone, up to config_.topListLength. An unknown name gets a 404 before the cache is asked,
// so it never adds an entry.
void App::topPage(Context& context) {
    std::string periodName = context.query.value("period");
    const Period* only = periodName.empty() ? nullptr : findPeriod(periodName);
    if (!periodName.empty() && !only) {
        message(context, 404, "not_found_title", {pages_.text(context.language, "not_found_text")});
        return;
    }
    Language language = context.language;
    std::string key = "page/" + std::string(languageCode(language)) + "/" + periodName + "/" +
                      context.request.path;
    std::string body;
    // Shared because the maker may write to it after this function has returned. It is read below
    // only when get returns false, and then this request's own maker ran on this thread and has
    // finished.
    auto failure = std::make_shared<std::string>();
    // Made again later by the cache's thread: it owns what it uses, nothing of the request.
    bool ok =
        topCache_.get(key, body, [this, only, periodName, language, failure](std::string& out) {
            // Read at each making, so a list remade after midnight starts from the new day.
            std::int64_t now = clock_();
            PageData periods(PageData::type::list);
            for (const Period& period : kPeriods) {
                if (only && only != &period) continue;
                std::vector<TopEntry> entries;
                int length = only ? config_.topListLength : 10;
                // One failed query gives up the whole page: a first making then stores nothing,
                // and a remake leaves the last page in place.
                if (!store_.topList(config_.gameId, periodStart(period, now), length, entries,
                                    *failure))
                    return false;
                PageData rows(PageData::type::list), unverified(PageData::type::list);
                bool anyUnverified = false;
                // The entries are split into two lists but keep the rank the store gave: with
                // ranks 1, 2 and 3 and the second unverified, rows holds 1 and 3.
                for (const TopEntry& entry : entries) {
                    anyUnverified = anyUnverified || !entry.verified;
                    PageData row(PageData::type::object);
                    row.set("rank", std::to_string(entry.rank));
                    row.set("player", entry.player);
                    row.set("score", std::to_string(entry.score));
                    row.set("when", localMinute(entry.when));
                    (entry.verified ? rows : unverified).push_back(row);
                }
                PageData section(PageData::type::object);
                section.set("heading", pages_.text(language, period.headingKey));
                section.set("entries", rows);
                section.set("unverified", unverified);
                section.set("has_entries", PageData(!entries.empty()));
                section.set("has_unverified", PageData(anyUnverified));
                // A full section may have more behind it: 10 entries get the link, 9 do not.
                if (!only && static_cast<int>(entries.size()) >= length)
                    section.set("more_url", "/top?period=" + std::string(period.name) +
                                                "&lang=" + std::string(languageCode(language)));
                periods.push_back(section);
            }
            PageData data(PageData::type::object);
            data.set("periods", periods);
            std::string title = pages_.text(language, only ? only->headingKey : "top_title");
            // The same view in the other language, such as "/top?period=week&lang=sv" from the
            // English week page. periodName needs no escaping, as it matched a name in kPeriods.
            std::string other = std::string("/top?") + (only ? "period=" + periodName + "&" : "") +
                                "lang=" + (language == Language::Swedish ? "en" : "sv");
            out = pages_.page(language, "top", title, std::move(data), other);
            return true;
        });
    if (!ok) {
        serverError(context, "database: " + *failure);
        return;
    }
    context.response.set_header("Cache-Control", "no-cache");
    context.response.set_content(body, "text/html; charset=utf-8");
}

// A missing parameter falls back to a default: the configured game, "all" and the full length. A
// bad one is answered with 400 and a JSON error before the cache is used.
void App::topJson(Context& context) {
    auto refuse = [&](const std::string& why) {
        context.response.status = 400;
        context.response.set_content(nlohmann::json{{"error", why}}.dump() + "\n",
                                     "application/json");
    };
    std::int64_t gameId = config_.gameId;
    if (auto text = context.query.get("gameid"); text && !parseDecimal(*text, gameId))
        return refuse("gameid must be a number");
    std::string periodName = context.query.get("period").value_or("all");
    const Period* period = findPeriod(periodName);
    if (!period) return refuse("period must be today, week or all");
    std::int64_t limit = config_.topListLength;
    // With a topListLength of 50, 1 and 50 pass while 0 and 51 are refused. The bound also limits
    // how many JSON keys the cache can hold.
    if (auto text = context.query.get("limit");
        text && (!parseDecimal(*text, limit) || limit < 1 || limit > config_.topListLength))
        return refuse("limit must be 1 to " + std::to_string(config_.topListLength));
    context.response.set_header("Cache-Control", "no-cache");
    // This server keeps one game: any other has no scores, and no cache entry of its own.
    if (gameId != config_.gameId) {
        context.response.set_content("{\"entries\":[]}\n", "application/json");
        return;
    }

    std::string key = "json/" + periodName + "/" + std::to_string(limit);
    std::string body;
    auto failure = std::make_shared<std::string>();
    bool ok = topCache_.get(key, body, [this, period, limit, failure](std::string& out) {
        std::vector<TopEntry> entries;
        if (!store_.topList(config_.gameId, periodStart(*period, clock_()), static_cast<int>(limit),
                            entries, *failure))
            return false;
        nlohmann::json list = nlohmann::json::array();
        for (const TopEntry& entry : entries)
            list.push_back({{"rank", entry.rank},
                            {"player", entry.player},
                            {"score", entry.score},
                            {"when", isoUtc(entry.when)},
                            {"verified", entry.verified}});
        // With replace, bytes that are not valid UTF-8 become U+FFFD; by default dump would throw.
        out = nlohmann::json{{"entries", list}}.dump(-1, ' ', false,
                                                     nlohmann::json::error_handler_t::replace) +
              "\n";
        return true;
    });
    if (!ok) {
        note("database: " + *failure);
        context.response.status = 503;
        context.response.set_content("{\"error\":\"database unavailable\"}\n", "application/json");
        return;
    }
    context.response.set_content(body, "application/json");
}

}  // namespace zavelle::server
