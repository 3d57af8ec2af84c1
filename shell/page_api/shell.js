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

  var shell = {
    invoke: invoke,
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
      onThemeChanged: function (handler) { return listen('theme-changed', handler); }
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
