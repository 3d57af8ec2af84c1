// One bridge round trip in the real web view: page script to a host command
// that answers at once ("plugin:app|version") and back, measured by the page.
// Run on a display: tests/support/in_gui_session.sh build/<dir>/bench/bridge/bridge_round_trip_bench [--smoke]
#include "batch_report.h"

int main(int argc, char** argv)
{
    GtkTestApp test;
    test.access.allowed.emplace(
        "plugin:app|version", std::vector<shell::AccessEntry> { { std::nullopt, { "main" }, {} } });
    // Sequential calls, 5 batches of 500 after a warm-up of 200.
    return run_batch_report(test, R"(
var bridge = window.__TANDREL_BRIDGE__;
function batch(n) {
  var start = performance.now();
  var chain = Promise.resolve();
  for (var i = 0; i < n; ++i) chain = chain.then(function () { return bridge.invoke('plugin:app|version'); });
  return chain.then(function () { return (performance.now() - start) * 1000 / n; });
}
)",
        batch_sizes(argc, argv, { 200, 500 }), "bridge round trip", "call");
}
