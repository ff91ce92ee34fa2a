/*
 * Keeps counters, gauges and histograms in memory and writes them out in the Prometheus text
 * format. Values are grouped by metric name and then by their rendered label text, so equal text
 * means the same series, and a series comes into being on its first use. One mutex guards all
 * families and is held for the whole of a call, so text shows a single moment. observe and text
 * both rely on the bounds from buckets.
 */
#include "http/Metrics.h"

#include <cmath>
#include <cstdio>

namespace zavelle::server {

namespace {

// Whole numbers below 1e15 print without exponent or decimals, so a count of 2000000 stays
// "2000000"; others get nine significant digits.
std::string number(double value) {
    if (std::isinf(value)) return value > 0 ? "+Inf" : "-Inf";
    char text[40];
    if (value == std::floor(value) && std::fabs(value) < 1e15)
        std::snprintf(text, sizeof text, "%.0f", value);
    else
        std::snprintf(text, sizeof text, "%.9g", value);
    return text;
}

// An unescaped quote or newline would end the label value early and spoil the output: a"b becomes
// a\"b.
std::string escaped(const std::string& value) {
    std::string out;
    for (char c : value) {
        if (c == '\\' || c == '"')
            out += std::string("\\") + c;
        else if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out;
}

// `labels` is "" or "a=\"x\",b=\"y\""; `more` one more label.
std::string braces(const std::string& labels, const std::string& more = {}) {
    // With labels route="/" and `more` le="1" the result is {route="/",le="1"}; with neither it is
    // empty, without braces.
    std::string inside = labels;
    if (!more.empty()) inside += (inside.empty() ? "" : ",") + more;
    return inside.empty() ? std::string() : "{" + inside + "}";
}

}  // namespace

Metrics& Metrics::global() {
    static Metrics metrics;
    return metrics;
}

const std::vector<double>& Metrics::buckets() {
    // Upper bounds in seconds. They must stay ascending, as observe stops at the first one that
    // fits and text adds them up in order.
    static const std::vector<double> bounds = {0.001, 0.0025, 0.005, 0.01, 0.025, 0.05, 0.1,
                                               0.25,  0.5,    1,     2.5,  5,     10};
    return bounds;
}

std::string Metrics::labelText(const Labels& labels) {
    std::string text;
    for (const auto& [name, value] : labels)
        text += (text.empty() ? "" : ",") + name + "=\"" + escaped(value) + "\"";
    return text;
}

void Metrics::describe(const std::string& name, const std::string& type, const std::string& help) {
    std::lock_guard<std::mutex> lock(mutex_);
    Family& family = families_[name];
    family.type = type;
    family.help = help;
}

// Leaves the family's type alone, so a counter needs a describe for its TYPE line.
void Metrics::add(const std::string& name, const Labels& labels, double by) {
    std::lock_guard<std::mutex> lock(mutex_);
    families_[name].series[labelText(labels)].value += by;
}

void Metrics::set(const std::string& name, const Labels& labels, double value) {
    std::lock_guard<std::mutex> lock(mutex_);
    Family& family = families_[name];
    family.type = "gauge";
    family.series[labelText(labels)].value = value;
}

void Metrics::observe(const std::string& name, const Labels& labels, double seconds) {
    std::lock_guard<std::mutex> lock(mutex_);
    Family& family = families_[name];
    family.type = "histogram";
    Series& series = family.series[labelText(labels)];
    const auto& bounds = buckets();
    // Sized on the first observation; text reads one count for each bound.
    if (series.counts.empty()) series.counts.assign(bounds.size(), 0);
    // Only the first bucket that fits is raised: 0.03 goes to the 0.05 one. A value above 10
    // raises none and shows only in the total count.
    for (std::size_t i = 0; i < bounds.size(); ++i)
        if (seconds <= bounds[i]) {
            ++series.counts[i];
            break;
        }
    series.sum += seconds;
    ++series.count;
}

// Looks up with find, so asking for an unknown name or label set gives 0 and creates nothing.
// observe does not fill this value.
double Metrics::value(const std::string& name, const Labels& labels) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto family = families_.find(name);
    if (family == families_.end()) return 0;
    auto series = family->second.series.find(labelText(labels));
    return series == family->second.series.end() ? 0 : series->second.value;
}

std::string Metrics::text(const std::vector<std::pair<std::string, double>>& extra) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::string out;
    for (const auto& [name, family] : families_) {
        // A family that was described but not yet used prints nothing.
        if (family.series.empty()) continue;
        if (!family.help.empty()) out += "# HELP " + name + " " + family.help + "\n";
        out += "# TYPE " + name + " " + family.type + "\n";
        for (const auto& [labels, series] : family.series) {
            if (family.type != "histogram") {
                out += name + braces(labels) + " " + number(series.value) + "\n";
                continue;
            }
            // The format wants running totals: stored counts 2, 1, 0 are written as 2, 3, 3. The
            // +Inf line uses the full count and so includes values above the last bound.
            std::uint64_t below = 0;
            const auto& bounds = buckets();
            for (std::size_t i = 0; i < bounds.size(); ++i) {
                below += series.counts[i];
                out += name + "_bucket" + braces(labels, "le=\"" + number(bounds[i]) + "\"") + " " +
                       number(static_cast<double>(below)) + "\n";
            }
            out += name + "_bucket" + braces(labels, "le=\"+Inf\"") + " " +
                   number(static_cast<double>(series.count)) + "\n";
            out += name + "_sum" + braces(labels) + " " + number(series.sum) + "\n";
            out += name + "_count" + braces(labels) + " " +
                   number(static_cast<double>(series.count)) + "\n";
        }
    }
    // Gauges without labels that the caller supplies for this call alone. A name already used by a
    // family would get a second TYPE line.
    for (const auto& [name, value] : extra)
        out += "# TYPE " + name + " gauge\n" + name + " " + number(value) + "\n";
    return out;
}

}  // namespace zavelle::server
