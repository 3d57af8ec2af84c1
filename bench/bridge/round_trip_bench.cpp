// One bridge round trip in the real web view: page script to a host command
// that answers at once ("plugin:app|version") and back, measured by the page.
// Run on a display: tests/support/with_display.sh build/<dir>/bench/bridge/bridge_round_trip_bench
#include "batch_report.h"

int main()
{
    GtkTestApp test;
    test.access.allowed.emplace("plugin:app|version", std::vector<shell::AccessEntry> { { std::nullopt, { "main" }, {} } });
    // Sequential calls, 5 batches of 500 after a warm-up of 200.
    return run_batch_report(test, std::string("<!doctype html><script>") + std::string(batch_report_script) + R"(
var bridge = window.__TANDREL_BRIDGE__;
function batch(n) {
  var start = performance.now();
  var chain = Promise.resolve();
  for (var i = 0; i < n; ++i) chain = chain.then(function () { return bridge.invoke('plugin:app|version'); });
  return chain.then(function () { return (performance.now() - start) * 1000 / n; });
}
reportBatches(batch, 200, 500);
</script>)",
        "bridge round trip: %s us per call (median of 5 batches of 500), slowest batch %s us\n");
}
