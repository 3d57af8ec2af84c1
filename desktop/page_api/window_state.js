// The window-state page API: window.__TANDREL_WINDOW_STATE__, installed only next to the shell's own.
(function () {
  'use strict';
  var shell = window.__TANDREL_SHELL__;
  if (!shell || window.__TANDREL_WINDOW_STATE__) {
    return;
  }
  var StateFlags = Object.freeze({
    SIZE: 1,
    POSITION: 2,
    MAXIMIZED: 4,
    VISIBLE: 8,
    DECORATIONS: 16,
    FULLSCREEN: 32,
    ALL: 63
  });
  function flagsArgument(flags) {
    return flags === undefined ? null : flags;
  }
  var api = {
    StateFlags: StateFlags,
    saveWindowState: function (flags) {
      return shell.invoke('plugin:window-state|save_window_state', { flags: flagsArgument(flags) });
    },
    restoreState: function (label, flags) {
      return shell.invoke('plugin:window-state|restore_state', { label: label, flags: flagsArgument(flags) });
    },
    // The page API scripts run in the main window only.
    restoreStateCurrent: function (flags) {
      return api.restoreState('main', flags);
    },
    filename: function () { return shell.invoke('plugin:window-state|filename'); }
  };
  Object.defineProperty(window, '__TANDREL_WINDOW_STATE__', { value: Object.freeze(api), writable: false, configurable: false });
})();
