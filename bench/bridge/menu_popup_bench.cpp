// One round trip of a page's menu: plugin:menu|new and plugin:menu|popup from
// page script until the menu is on screen, then the menu is closed again,
// measured by the page in the real web view.
// Run on a display: tests/support/with_display.sh dbus-run-session -- build/<dir>/bench/bridge/menu_popup_bench
#include <cstdio>
#include <fstream>
#include <iterator>

#include <shell/bridge/bridge.h>

#include <gtk/gtk_app.h>
#include <weburl/percent_encoding.h>

int main()
{
    GtkTestApp test;
    std::ifstream script(SHELL_PAGE_API_SCRIPT);
    test.page_api_scripts = { std::string(std::istreambuf_iterator<char>(script), {}) };
    for (auto const& key : shell::core_command_keys())
        if (key.starts_with("plugin:menu|") || key.starts_with("plugin:resources|"))
            test.access.allowed.emplace(key, std::vector<shell::AccessEntry> { { std::nullopt, { "main" }, {} } });
    // A ten-item menu with a submenu, made and popped up at a point; 5
    // batches of 100 after a warm-up; median and slowest batch per round trip.
    auto built = test.build(R"(<!doctype html><script>
var shell = window.__TANDREL_SHELL__;
var items = [];
for (var i = 0; i < 9; ++i) items.push({ kind: 'normal', text: 'Item ' + i, accelerator: 'Ctrl+' + i });
items.push({ kind: 'submenu', text: 'More', items: [{ kind: 'check', text: 'Flag', checked: true }] });
function once() {
  return shell.menu.new({ kind: 'menu', items: items }).then(function (menu) {
    return shell.menu.popup(menu, { x: 20, y: 20 }).then(function () { return menu; });
  });
}
function batch(n) {
  var start = performance.now(), total = 0;
  var chain = Promise.resolve();
  for (var i = 0; i < n; ++i) chain = chain.then(function () {
    var begun = performance.now();
    return once().then(function (menu) { total += performance.now() - begun; return shell.resources.close(menu); });
  });
  return chain.then(function () { return total * 1000 / n; });
}
var results = [];
batch(20).then(function next() {
  return batch(100).then(function (us) {
    results.push(us);
    if (results.length < 5) return next();
    results.sort(function (a, b) { return a - b; });
    location.href = 'tandrel-app://localhost/report?' + results[2].toFixed(1) + '|' + results[4].toFixed(1);
  });
}).catch(function (e) { location.href = 'tandrel-app://localhost/report?error:' + encodeURIComponent(String(e)); });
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
    if (bar == std::string::npos) {
        std::fprintf(stderr, "%s\n", report.c_str());
        return 1;
    }
    std::printf("menu new + popup round trip: %s us (median of 5 batches of 100), slowest batch %s us\n",
        report.substr(0, bar).c_str(), report.substr(bar + 1).c_str());
    return 0;
}
