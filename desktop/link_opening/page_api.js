// External links: window.__TANDREL_LINKS__.open(path, program), and the
// link-click script that hands `_blank` web, mail and telephone links to the
// default application instead of the web view. Installed only next to the
// shell's own page API.
(function () {
  'use strict';
  var shell = window.__TANDREL_SHELL__;
  if (!shell || window.__TANDREL_LINKS__) {
    return;
  }

  function open(path, program) {
    return shell.invoke('plugin:shell|open', { path: path, with: program === undefined ? null : program });
  }
  Object.defineProperty(window, '__TANDREL_LINKS__', { value: Object.freeze({ open: open }), writable: false, configurable: false });

  var schemes = ['http://', 'https://', 'mailto:', 'tel:'];

  function onClick(event) {
    var element = event.target;
    while (element && !(element.matches && element.matches('a'))) {
      element = element.parentElement;
    }
    if (!element) {
      return;
    }
    var href = element.href;
    var handled = typeof href === 'string' && href !== '' && element.target === '_blank' && schemes.some(function (scheme) {
      return href.indexOf(scheme) === 0;
    });
    if (!handled) {
      return;
    }
    open(href);
    event.preventDefault();
  }

  function install() {
    if (document.body) {
      document.body.addEventListener('click', onClick);
    }
  }

  if (document.readyState === 'interactive' || document.readyState === 'complete') {
    install();
  } else {
    document.addEventListener('DOMContentLoaded', install, true);
  }
})();
