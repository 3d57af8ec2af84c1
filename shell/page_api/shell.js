// The shell's own page API: window.@PAGE_API_GLOBAL@. Wraps the host commands
// of the shell's modules; the host decides which of them a page may call. The
// application's build puts the names of its globals in place of the
// placeholders: this API's, and that of the bridge's entry point.
(function () {
  'use strict';
  var bridge = window.@BRIDGE_GLOBAL@;
  if (!bridge || window.@PAGE_API_GLOBAL@) {
    return;
  }

  function invoke(cmd, args) {
    return bridge.invoke(cmd, args === undefined ? {} : args);
  }

  // Page listeners: the host calls __deliver(handler, event, payload) for each event.
  var handlers = new Map();
  var nextHandler = 1;

  function listen(event, handler) {
    var id = nextHandler++;
    handlers.set(id, handler);
    return invoke('plugin:event|listen', { event: event, handler: id }).then(function (eventId) {
      return function unlisten() {
        handlers.delete(id);
        return invoke('plugin:event|unlisten', { event: event, eventId: eventId });
      };
    }, function (error) {
      handlers.delete(id);
      throw error;
    });
  }

  function once(event, handler) {
    var stop = null;
    var done = false;
    var listening = listen(event, function (message) {
      if (done) {
        return;
      }
      done = true;
      if (stop) {
        stop();
      }
      handler(message);
    });
    return listening.then(function (unlisten) {
      stop = unlisten;
      if (done) {
        unlisten();
      }
      return unlisten;
    });
  }

  // The application's own events ("reopen", "theme-changed"): the same
  // handler numbers as event listeners, another pair of commands.
  function listenToApp(event, handler) {
    var id = nextHandler++;
    handlers.set(id, handler);
    return invoke('plugin:app|register_listener', { event: event, handler: id }).then(function (listenerId) {
      return function unlisten() {
        handlers.delete(id);
        return invoke('plugin:app|remove_listener', { event: event, id: listenerId });
      };
    }, function (error) {
      handlers.delete(id);
      throw error;
    });
  }

  // The base folders of path.resolveDirectory, by the numbers the host knows them by.
  var baseDirectories = ['Audio', 'Cache', 'Config', 'Data', 'LocalData', 'Document', 'Download', 'Picture', 'Public',
    'Video', 'Resource', 'Temp', 'AppConfig', 'AppData', 'AppLocalData', 'AppCache', 'AppLog', 'Desktop', 'Executable',
    'Font', 'Home', 'Runtime', 'Template'];
  var BaseDirectory = {};
  baseDirectories.forEach(function (name, index) { BaseDirectory[name] = index + 1; });

  function resolveDirectory(directory, path) {
    return invoke('plugin:path|resolve_directory', { directory: directory, path: path === undefined ? null : path });
  }

  function deliver(handler, event, payload) {
    var found = handlers.get(handler);
    if (found) {
      found({ event: event, id: handler, payload: payload });
    }
  }

  function command(module, name) {
    return function (label) {
      return invoke('plugin:' + module + '|' + name, label === undefined ? {} : { label: label });
    };
  }

  // Resources (images, menus, trays) are numbers the host gives; bytes cross
  // the bridge as lists of numbers from 0 to 255.
  function bytesOf(value) {
    if (value instanceof ArrayBuffer) {
      value = new Uint8Array(value);
    }
    return Array.prototype.slice.call(value);
  }

  function call(module, name, args) {
    return invoke('plugin:' + module + '|' + name, args);
  }

  function onPayload(event, handler) {
    return listen(event, function (message) { handler(message.payload); });
  }

  function ridCommand(module, name, argument) {
    return function (rid, value) {
      var args = { rid: rid };
      if (argument) {
        args[argument] = value === undefined ? null : value;
      }
      return call(module, name, args);
    };
  }

  var image = {
    'new': function (rgba, width, height) { return call('image', 'new', { rgba: bytesOf(rgba), width: width, height: height }); },
    fromBytes: function (bytes) { return call('image', 'from_bytes', { bytes: bytesOf(bytes) }); },
    fromPath: function (path) { return call('image', 'from_path', { path: path }); },
    rgba: function (rid) { return call('image', 'rgba', { rid: rid }).then(function (list) { return new Uint8Array(list); }); },
    size: ridCommand('image', 'size')
  };

  function items(list) {
    return Array.isArray(list) ? list : [list];
  }

  var menu = {
    'new': function (options) { return call('menu', 'new', options === undefined ? { kind: 'menu' } : options); },
    append: function (rid, list) { return call('menu', 'append', { rid: rid, items: items(list) }); },
    prepend: function (rid, list) { return call('menu', 'prepend', { rid: rid, items: items(list) }); },
    insert: function (rid, list, position) { return call('menu', 'insert', { rid: rid, items: items(list), position: position }); },
    remove: function (rid, item) { return call('menu', 'remove', { rid: rid, item: item }); },
    removeAt: ridCommand('menu', 'remove_at', 'position'),
    items: ridCommand('menu', 'items'),
    get: ridCommand('menu', 'get', 'id'),
    popup: function (rid, at) { return call('menu', 'popup', { rid: rid, at: at === undefined ? null : at }); },
    createDefault: function () { return call('menu', 'create_default', {}); },
    setAsAppMenu: function (rid) { return call('menu', 'set_as_app_menu', { rid: rid === undefined ? null : rid }); },
    setAsWindowMenu: function (rid) { return call('menu', 'set_as_window_menu', { rid: rid === undefined ? null : rid }); },
    setAsWindowsMenuForNSApp: ridCommand('menu', 'set_as_windows_menu_for_nsapp'),
    setAsHelpMenuForNSApp: ridCommand('menu', 'set_as_help_menu_for_nsapp'),
    text: ridCommand('menu', 'text'),
    setText: ridCommand('menu', 'set_text', 'text'),
    isEnabled: ridCommand('menu', 'is_enabled'),
    setEnabled: ridCommand('menu', 'set_enabled', 'enabled'),
    isChecked: ridCommand('menu', 'is_checked'),
    setChecked: ridCommand('menu', 'set_checked', 'checked'),
    setAccelerator: ridCommand('menu', 'set_accelerator', 'accelerator'),
    setIcon: ridCommand('menu', 'set_icon', 'icon'),
    // handler({ id, checked? }) for each choice of an item of this page's menus.
    onClicked: function (handler) { return onPayload('menu://clicked', handler); }
  };

  var tray = {
    'new': function (options) { return call('tray', 'new', options === undefined ? {} : options); },
    getById: function (id) { return call('tray', 'get_by_id', { id: id }); },
    removeById: function (id) { return call('tray', 'remove_by_id', { id: id }); },
    setIcon: ridCommand('tray', 'set_icon', 'icon'),
    setMenu: ridCommand('tray', 'set_menu', 'menu'),
    setTooltip: ridCommand('tray', 'set_tooltip', 'tooltip'),
    setTitle: ridCommand('tray', 'set_title', 'title'),
    setVisible: ridCommand('tray', 'set_visible', 'visible'),
    setShowMenuOnLeftClick: ridCommand('tray', 'set_show_menu_on_left_click', 'onLeftClick'),
    setTempDirPath: ridCommand('tray', 'set_temp_dir_path', 'path'),
    setIconAsTemplate: ridCommand('tray', 'set_icon_as_template', 'asTemplate'),
    // handler({ rid, id, kind, button, buttonState }) for each click on this page's trays.
    onEvent: function (handler) { return onPayload('tray://event', handler); }
  };

  var shell = {
    invoke: invoke,
    image: Object.freeze(image),
    menu: Object.freeze(menu),
    tray: Object.freeze(tray),
    resources: Object.freeze({ close: ridCommand('resources', 'close') }),
    event: {
      listen: listen,
      once: once,
      emit: function (event, payload) {
        return invoke('plugin:event|emit', { event: event, payload: payload === undefined ? null : payload });
      },
      emitTo: function (target, event, payload) {
        return invoke('plugin:event|emit_to', { target: target, event: event, payload: payload === undefined ? null : payload });
      }
    },
    app: {
      getVersion: command('app', 'version'),
      getName: command('app', 'name'),
      getIdentifier: command('app', 'identifier'),
      getShellVersion: command('app', 'shell_version'),
      // listen('reopen' | 'theme-changed', handler) -> promise of unlisten()
      listen: listenToApp
    },
    window: {
      getAll: command('window', 'get_all_windows'),
      scaleFactor: command('window', 'scale_factor'),
      innerPosition: command('window', 'inner_position'),
      outerPosition: command('window', 'outer_position'),
      innerSize: command('window', 'inner_size'),
      outerSize: command('window', 'outer_size'),
      isFullscreen: command('window', 'is_fullscreen'),
      isMinimized: command('window', 'is_minimized'),
      isMaximized: command('window', 'is_maximized'),
      isFocused: command('window', 'is_focused'),
      isDecorated: command('window', 'is_decorated'),
      isResizable: command('window', 'is_resizable'),
      isMaximizable: command('window', 'is_maximizable'),
      isMinimizable: command('window', 'is_minimizable'),
      isClosable: command('window', 'is_closable'),
      isVisible: command('window', 'is_visible'),
      isEnabled: command('window', 'is_enabled'),
      isAlwaysOnTop: command('window', 'is_always_on_top'),
      title: command('window', 'title'),
      currentMonitor: command('window', 'current_monitor'),
      primaryMonitor: command('window', 'primary_monitor'),
      availableMonitors: command('window', 'available_monitors'),
      show: command('window', 'show'),
      hide: command('window', 'hide'),
      close: command('window', 'close'),
      setFocus: command('window', 'set_focus'),
      minimize: command('window', 'minimize'),
      maximize: command('window', 'maximize'),
      unmaximize: command('window', 'unmaximize'),
      toggleMaximize: command('window', 'toggle_maximize'),
      monitorFromPoint: function (x, y, label) {
        return invoke('plugin:window|monitor_from_point', { x: x, y: y, label: label === undefined ? null : label });
      },
      cursorPosition: command('window', 'cursor_position'),
      theme: command('window', 'theme'),
      // The window's "theme-changed": the handler gets { payload: 'light' | 'dark' }.
      onThemeChanged: function (handler) { return listen('theme-changed', handler); },
      // Files dragged over the window and dropped on it: the handler gets
      // { event, id, payload } for each of "file-drop://enter", "over", "drop"
      // and "leave", the payload { type, paths, position: { x, y } }.
      onDragDrop: function (handler) {
        return Promise.all(['enter', 'over', 'drop', 'leave'].map(function (type) {
          return listen('file-drop://' + type, handler);
        })).then(function (unlistens) {
          return function unlisten() {
            return Promise.all(unlistens.map(function (stop) { return stop(); }));
          };
        });
      }
    },
    webview: {
      getAll: command('webview', 'get_all_webviews'),
      position: command('webview', 'webview_position'),
      size: command('webview', 'webview_size'),
      toggleDevtools: command('webview', 'internal_toggle_devtools')
    },
    path: {
      normalize: function (path) { return invoke('plugin:path|normalize', { path: path }); },
      join: function () { return invoke('plugin:path|join', { paths: Array.prototype.slice.call(arguments) }); },
      dirname: function (path) { return invoke('plugin:path|dirname', { path: path }); },
      extname: function (path) { return invoke('plugin:path|extname', { path: path }); },
      basename: function (path, ext) { return invoke('plugin:path|basename', { path: path, ext: ext === undefined ? null : ext }); },
      isAbsolute: function (path) { return invoke('plugin:path|is_absolute', { path: path }); },
      resolve: function () { return invoke('plugin:path|resolve', { paths: Array.prototype.slice.call(arguments) }); },
      BaseDirectory: Object.freeze(BaseDirectory),
      resolveDirectory: resolveDirectory
    }
  };
  // path.homeDir(), path.appDataDir(), ...: one for each base folder.
  baseDirectories.forEach(function (name) {
    shell.path[name.charAt(0).toLowerCase() + name.slice(1) + 'Dir'] = function () { return resolveDirectory(BaseDirectory[name]); };
  });
  Object.defineProperty(shell, '__deliver', { value: deliver });
  Object.defineProperty(window, '@PAGE_API_GLOBAL@', { value: Object.freeze(shell), writable: false, configurable: false });
})();
