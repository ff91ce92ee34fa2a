#pragma once
// The server's figures for a monitoring system (GET /metrics, the Prometheus text format):
// counters, gauges and histograms by name and labels, bumped from anywhere; one registry for
// the process.
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zavelle::server {

class Metrics {
  public:
    using Labels = std::vector<std::pair<std::string, std::string>>;

    static Metrics& global();

    // What a name means, shown before its figures ("counter", "gauge" or "histogram").
    void describe(const std::string& name, const std::string& type, const std::string& help);
    // The counter `name` with `labels` grows by `by`.
    void add(const std::string& name, const Labels& labels = {}, double by = 1);
    // The gauge `name` with `labels` is `value` now.
    void set(const std::string& name, const Labels& labels, double value);
    // One more observation (in seconds) of the histogram `name`.
    void observe(const std::string& name, const Labels& labels, double seconds);

    // A counter's or gauge's value now (0 when never set): for the tests and the benchmark.
    double value(const std::string& name, const Labels& labels = {});

    // Everything in the text format, with `extra` gauges read by the caller at this moment.
    std::string text(const std::vector<std::pair<std::string, double>>& extra = {});

    static const std::vector<double>& buckets();

  private:
    struct Series {
        double value = 0;
        std::vector<std::uint64_t> counts;  // histogram: one a bucket, not cumulative
        double sum = 0;
        std::uint64_t count = 0;
    };
    struct Family {
        std::string type = "counter", help;
        std::map<std::string, Series> series;  // by the labels' text
    };
    static std::string labelText(const Labels& labels);

    std::mutex mutex_;
    std::map<std::string, Family> families_;
};

}  // namespace zavelle::server
