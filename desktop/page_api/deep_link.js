// The deep-link page API: window.__TANDREL_DEEP_LINK__, installed only next to the shell's own.
(function () {
  'use strict';
  var shell = window.__TANDREL_SHELL__;
  if (!shell || window.__TANDREL_DEEP_LINK__) {
    return;
  }
  var api = {
    // The links of the latest delivery, or null before the first.
    getCurrent: function () { return shell.invoke('plugin:deep-link|get_current'); },
    // The handler gets each delivery's list of URLs; resolves to a function that stops it.
    onOpenUrl: function (handler) {
      return shell.event.listen('deep-link://new-url', function (message) { handler(message.payload); });
    },
    register: function (protocol) { return shell.invoke('plugin:deep-link|register', { protocol: protocol }); },
    unregister: function (protocol) { return shell.invoke('plugin:deep-link|unregister', { protocol: protocol }); },
    isRegistered: function (protocol) { return shell.invoke('plugin:deep-link|is_registered', { protocol: protocol }); }
  };
  Object.defineProperty(window, '__TANDREL_DEEP_LINK__', { value: Object.freeze(api), writable: false, configurable: false });
})();
