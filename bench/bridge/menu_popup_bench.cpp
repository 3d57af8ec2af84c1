// One round trip of a page's menu: plugin:menu|new and plugin:menu|popup from
// page script until the menu is on screen, then the menu is closed again,
// measured by the page in the real web view.
// Run on a display: tests/support/in_gui_session.sh build/<dir>/bench/bridge/menu_popup_bench [--smoke]
#include <bridge/gtk/page_api_script.h>

#include "batch_report.h"

int main(int argc, char** argv)
{
    GtkTestApp test;
    test.page_api_scripts = { shell_page_api_script() };
    test.access = access_to({ "menu", "resources" });
    // A ten-item menu with a submenu, made and popped up at a point; 5
    // batches of 100 after a warm-up of 20.
    return run_batch_report(test, R"(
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
  var total = 0;
  var chain = Promise.resolve();
  for (var i = 0; i < n; ++i) chain = chain.then(function () {
    var begun = performance.now();
    return once().then(function (menu) { total += performance.now() - begun; return shell.resources.close(menu); });
  });
  return chain.then(function () { return total * 1000 / n; });
}
)",
        batch_sizes(argc, argv, { 20, 100 }), "menu new + popup", "round trip");
}
