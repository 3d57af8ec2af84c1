// The fake service's /test/all-commands page: calls each command named in its
// query (?keys=plugin:app|version,...) once, one after another, with the
// arguments a page would send, and reports each outcome to
// /test/answer?key=<key>&outcome=ok|error&text=<answer or error, shortened>,
// then fetches /test/all-commands/done.
//
// Order: what makes resources and listeners first, so that the calls after
// them have ids to use; what removes them after every other call; a menu's
// popup last of all, as it takes the pointer's grab.
(function () {
  'use strict';
  var shell = window.__TANDREL_SHELL__;
  var query = new URLSearchParams(location.search);
  var keys = (query.get('keys') || '').split(',').filter(function (key) { return key; });
  // A 1 by 1 PNG.
  var png = Array.prototype.map.call(
    atob('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg=='),
    function (c) { return c.charCodeAt(0); });
  var made = {};

  function rid(name) {
    return function () { return { rid: made[name] }; };
  }
  function withRid(name, extra) {
    return function () {
      var args = { rid: made[name] };
      Object.keys(extra).forEach(function (key) { args[key] = extra[key]; });
      return args;
    };
  }

  var args = {
    'plugin:app|register_listener': { event: 'theme-changed', handler: 1 },
    'plugin:app|remove_listener': function () { return { event: 'theme-changed', id: made.appListener }; },
    'plugin:event|listen': { event: 'all-commands', handler: 2 },
    'plugin:event|unlisten': function () { return { event: 'all-commands', eventId: made.listener }; },
    'plugin:event|emit': { event: 'all-commands', payload: 1 },
    'plugin:event|emit_to': { target: 'main', event: 'all-commands', payload: 2 },
    'plugin:path|resolve_directory': { directory: 14, path: 'notes.txt' },
    'plugin:path|resolve': { paths: ['/tmp', '../notes.txt'] },
    'plugin:path|normalize': { path: '/a/./b/../c' },
    'plugin:path|join': { paths: ['a', 'b'] },
    'plugin:path|dirname': { path: '/a/b.txt' },
    'plugin:path|extname': { path: '/a/b.txt' },
    'plugin:path|basename': { path: '/a/b.txt', ext: '.txt' },
    'plugin:path|is_absolute': { path: '/a' },
    'plugin:window|monitor_from_point': { x: 10, y: 10 },
    'plugin:image|new': { rgba: [255, 0, 0, 255], width: 1, height: 1 },
    'plugin:image|from_bytes': { bytes: png },
    // Refused: only the app's own folders may be read.
    'plugin:image|from_path': { path: '/etc/hostname' },
    'plugin:image|rgba': rid('image'),
    'plugin:image|size': rid('image'),
    'plugin:menu|new': { kind: 'menu', items: [{ kind: 'normal', text: 'First' }, { kind: 'separator' }] },
    'plugin:menu|append': function () { return { rid: made.menu, items: [made.item] }; },
    'plugin:menu|prepend': withRid('menu', { items: [{ kind: 'normal', text: 'Zeroth' }] }),
    'plugin:menu|insert': withRid('menu', { items: [{ kind: 'predefined', item: 'copy' }], position: 1 }),
    'plugin:menu|items': rid('menu'),
    'plugin:menu|get': function () { return { rid: made.menu, id: made.itemId }; },
    'plugin:menu|text': rid('item'),
    'plugin:menu|set_text': withRid('item', { text: 'Renamed' }),
    'plugin:menu|is_enabled': rid('item'),
    'plugin:menu|set_enabled': withRid('item', { enabled: true }),
    'plugin:menu|is_checked': rid('item'),
    'plugin:menu|set_checked': withRid('item', { checked: true }),
    'plugin:menu|set_accelerator': withRid('item', { accelerator: 'CmdOrCtrl+Shift+K' }),
    'plugin:menu|set_icon': function () { return { rid: made.iconItem, icon: made.image }; },
    'plugin:menu|set_as_window_menu': rid('menu'),
    'plugin:menu|set_as_app_menu': rid('menu'),
    'plugin:menu|set_as_windows_menu_for_nsapp': rid('menu'),
    'plugin:menu|set_as_help_menu_for_nsapp': rid('menu'),
    'plugin:menu|remove': function () { return { rid: made.menu, item: made.item }; },
    'plugin:menu|remove_at': withRid('menu', { position: 0 }),
    'plugin:menu|popup': withRid('menu', { at: { x: 20, y: 20 } }),
    'plugin:tray|new': { id: 'all-commands', tooltip: 'All commands' },
    'plugin:tray|get_by_id': { id: 'all-commands' },
    'plugin:tray|remove_by_id': { id: 'all-commands' },
    'plugin:tray|set_icon': function () { return { rid: made.tray, icon: made.image }; },
    'plugin:tray|set_menu': function () { return { rid: made.tray, menu: made.menu }; },
    'plugin:tray|set_tooltip': withRid('tray', { tooltip: '3 unread' }),
    'plugin:tray|set_title': withRid('tray', { title: 'Tandrel' }),
    'plugin:tray|set_visible': withRid('tray', { visible: true }),
    'plugin:tray|set_temp_dir_path': withRid('tray', { path: '/tmp' }),
    'plugin:tray|set_icon_as_template': withRid('tray', { asTemplate: true }),
    'plugin:tray|set_show_menu_on_left_click': withRid('tray', { onLeftClick: false }),
    'plugin:resources|close': rid('image'),
    // Refused: only web, mail and telephone links open.
    'plugin:shell|open': { path: 'file:///etc/passwd' }
  };

  // Where each answer's id goes.
  var keeps = {
    'plugin:image|new': 'image',
    'plugin:menu|new': 'menu',
    'plugin:tray|new': 'tray',
    'plugin:event|listen': 'listener',
    'plugin:app|register_listener': 'appListener'
  };
  var removes = ['plugin:app|remove_listener', 'plugin:event|unlisten', 'plugin:menu|remove', 'plugin:menu|remove_at',
    'plugin:tray|remove_by_id', 'plugin:resources|close'];

  function phase(key) {
    if (key === 'plugin:menu|popup') {
      return 3;
    }
    if (keeps[key]) {
      return 0;
    }
    return removes.indexOf(key) >= 0 ? 2 : 1;
  }
  var ordered = keys.map(function (key, index) { return { key: key, index: index }; }).sort(function (a, b) {
    return phase(a.key) - phase(b.key) || a.index - b.index;
  }).map(function (entry) { return entry.key; });

  function argumentsFor(key) {
    var found = args[key];
    return typeof found === 'function' ? found() : (found || {});
  }

  function report(key, outcome, value) {
    var text = typeof value === 'string' ? value : JSON.stringify(value === undefined ? null : value);
    var search = new URLSearchParams({ key: key, outcome: outcome, text: String(text).slice(0, 300) });
    return fetch('/test/answer?' + search.toString()).catch(function () {});
  }

  function callOne(key) {
    return shell.invoke(key, argumentsFor(key)).then(function (value) {
      if (keeps[key]) {
        made[keeps[key]] = Array.isArray(value) ? value[0] : value;
      }
      if (key === 'plugin:menu|items' && Array.isArray(value) && value.length) {
        made.itemId = value[value.length - 1].id;
      }
      return report(key, 'ok', value);
    }, function (error) {
      return report(key, 'error', String(error));
    });
  }

  // Items the item commands work on, made before the calls.
  function prepare() {
    return Promise.all([
      shell.invoke('plugin:menu|new', { kind: 'check', text: 'Item', checked: false }),
      shell.invoke('plugin:menu|new', { kind: 'icon', text: 'With an icon' })
    ]).then(function (items) {
      made.item = items[0];
      made.iconItem = items[1];
    }, function () {});
  }

  ordered.reduce(function (previous, key) {
    return previous.then(function () { return callOne(key); });
  }, prepare()).then(function () {
    return fetch('/test/all-commands/done');
  });
})();
