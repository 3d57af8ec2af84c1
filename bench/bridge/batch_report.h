// What the bridge benchmarks share: a page script that runs batches of round
// trips after a warm-up and reports the median and the slowest of five
// batches (microseconds per round trip), and the host side that reads and
// prints that report.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include <gtk/gtk_app.h>

#include <weburl/percent_encoding.h>

// Defines reportBatches(batch, warmUp, size): `batch(n)` runs n round trips
// and resolves to the microseconds one took on average.
inline constexpr std::string_view batch_report_script = R"(
function reportBatches(batch, warmUp, size) {
  var results = [];
  batch(warmUp).then(function next() {
    return batch(size).then(function (us) {
      results.push(us);
      if (results.length < 5) return next();
      results.sort(function (a, b) { return a - b; });
      location.href = 'tandrel-app://localhost/report?' + results[2].toFixed(1) + '|' + results[4].toFixed(1);
    });
  }).catch(function (e) { location.href = 'tandrel-app://localhost/report?error:' + encodeURIComponent(String(e)); });
}
)";

// How many round trips a batch makes, after how many of warm-up. A smoke run
// (`--smoke`, the test command's) makes one of each: it shows that the
// benchmark still runs and reports, and measures nothing worth reading.
struct BatchSizes {
    int warm_up;
    int size;
};

inline BatchSizes batch_sizes(int argc, char** argv, BatchSizes full)
{
    if (argc > 1 && std::string_view(argv[1]) == "--smoke")
        return { 1, 1 };
    return full;
}

// Builds a page of `script`, which defines batch(n), runs it until it reports
// and prints the report: "<what>: <median> us per <unit> (median of 5 batches
// of <size>), slowest batch <slowest> us". Returns the exit status.
inline int run_batch_report(
    GtkTestApp& test, std::string_view script, BatchSizes sizes, char const* what, char const* unit)
{
    auto page = "<!doctype html><script>" + std::string(batch_report_script) + std::string(script)
        + "reportBatches(batch, " + std::to_string(sizes.warm_up) + ", " + std::to_string(sizes.size) + ");</script>";
    if (auto built = test.build(page); !built) {
        std::fprintf(stderr, "cannot start: %s\n", built.error().message.c_str());
        return 1;
    }
    if (test.run() != 0 || test.reports.empty()) {
        std::fprintf(stderr, "the page did not report\n");
        return 1;
    }
    auto report = weburl::percent_decode(test.reports[0]);
    auto bar = report.find('|');
    if (bar == std::string::npos) {
        std::fprintf(stderr, "%s\n", report.c_str());
        return 1;
    }
    std::printf("%s: %s us per %s (median of 5 batches of %d), slowest batch %s us\n", what,
        report.substr(0, bar).c_str(), unit, sizes.size, report.substr(bar + 1).c_str());
    return 0;
}
