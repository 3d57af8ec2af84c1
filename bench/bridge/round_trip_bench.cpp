// One bridge round trip in the real web view: page script to a host command
// that answers at once ("plugin:app|version") and back, measured by the page.
// Run on a display: tests/support/with_display.sh build/<dir>/bench/bridge/bridge_round_trip_bench
#include <cstdio>

#include <gtk/gtk_app.h>
#include <weburl/percent_encoding.h>

int main()
{
    GtkTestApp test;
    test.access.allowed.emplace("plugin:app|version", std::vector<shell::AccessEntry> { { std::nullopt, { "main" }, {} } });
    // Sequential calls after a warm-up; the page reports the median and the
    // 90th percentile of 5 batches of 500 calls, per call, in microseconds.
    auto built = test.build(R"(<!doctype html><script>
var bridge = window.__TANDREL_BRIDGE__;
function batch(n) {
  var start = performance.now();
  var chain = Promise.resolve();
  for (var i = 0; i < n; ++i) chain = chain.then(function () { return bridge.invoke('plugin:app|version'); });
  return chain.then(function () { return (performance.now() - start) * 1000 / n; });
}
var results = [];
batch(200).then(function next() {
  return batch(500).then(function (us) {
    results.push(us);
    if (results.length < 5) return next();
    results.sort(function (a, b) { return a - b; });
    location.href = 'tandrel-app://localhost/report?' + results[2].toFixed(1) + '|' + results[4].toFixed(1);
  });
});
</script>)");
    if (!built) {
        std::fprintf(stderr, "cannot start: %s\n", built.error().message.c_str());
        return 1;
    }
    if (test.run() != 0 || test.reports.empty()) {
        std::fprintf(stderr, "the page did not report\n");
        return 1;
    }
    auto report = weburl::percent_decode(test.reports[0]);
    auto bar = report.find('|');
    std::printf("bridge round trip: %s us per call (median of 5 batches of 500), slowest batch %s us\n",
        report.substr(0, bar).c_str(), report.substr(bar + 1).c_str());
    return 0;
}
