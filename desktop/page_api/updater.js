// The updater's page API: window.__TANDREL_UPDATER__, installed only next to the shell's own.
(function () {
  'use strict';
  var shell = window.__TANDREL_SHELL__;
  if (!shell || window.__TANDREL_UPDATER__) {
    return;
  }
  var api = {
    // Resolves to the offered release ({ currentVersion, version, date, body, rawJson }) or null.
    check: function () { return shell.invoke('plugin:updater|check'); },
    download: function () { return shell.invoke('plugin:updater|download'); },
    install: function () { return shell.invoke('plugin:updater|install'); },
    downloadAndInstall: function () { return shell.invoke('plugin:updater|download_and_install'); }
  };
  Object.defineProperty(window, '__TANDREL_UPDATER__', { value: Object.freeze(api), writable: false, configurable: false });
})();
