// The updater's page API: window.__TANDREL_UPDATER__, installed only next to the shell's own.
(function () {
  'use strict';
  var shell = window.__TANDREL_SHELL__;
  if (!shell || window.__TANDREL_UPDATER__) {
    return;
  }
  function withProgress(key, onProgress) {
    if (typeof onProgress !== 'function') {
      return shell.invoke(key);
    }
    return shell.event.listen('updater://download-progress', function (message) { onProgress(message.payload); })
      .then(function (unlisten) {
        return shell.invoke(key).then(function (value) {
          unlisten();
          return value;
        }, function (error) {
          unlisten();
          throw error;
        });
      });
  }
  var api = {
    // Resolves to the offered release ({ currentVersion, version, date, body, rawJson }) or null.
    check: function () { return shell.invoke('plugin:updater|check'); },
    // Resolves to the version downloaded and kept, or null; onProgress, when
    // given, gets { downloaded, contentLength } while the package arrives.
    download: function (onProgress) { return withProgress('plugin:updater|download', onProgress); },
    // Installs the package download kept; resolves to its version.
    install: function () { return shell.invoke('plugin:updater|install'); },
    downloadAndInstall: function (onProgress) { return withProgress('plugin:updater|download_and_install', onProgress); }
  };
  Object.defineProperty(window, '__TANDREL_UPDATER__', { value: Object.freeze(api), writable: false, configurable: false });
})();
