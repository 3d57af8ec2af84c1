// The fake service's /test/notifications page: uses the web's Notification API
// as the test tells it. Once loaded it reports what the page sees of its
// permission at
//   /test/notification-state?permission=<Notification.permission>&query=<navigator.permissions' state>
// and then asks /test/next-command for the test's next command, again and
// again (the service holds each request until the test posts one):
//   {"do": "show", "list": [{"title": T, "body": B, "tag": G}, ...], "pace": MS}
//       makes each notification, MS milliseconds apart (default 0)
//   {"do": "flood", "count": N}   makes N notifications in one go
//   {"do": "close", "n": I}       closes notification I (numbered from 0 in the order made)
//   {"do": "request"}             asks for the permission, and reports the answer at
//                                 /test/notification-state?requested=<answer>&permission=...&query=...
// A click anywhere on the page (an invisible button that fills it) asks for the permission
// the same way, as a page does when the user asks it to.
//   {"do": "time", "title": T}    makes one notification and reports when, at
//                                 /test/notification-time?at=<ms since the epoch, fractional>
// Each notification's events go to /test/notification-event?n=<I>&event=show|click|close|error.
(function () {
  'use strict';
  var made = [];

  function report(path, fields) {
    var query = Object.keys(fields).map(function (key) {
      return encodeURIComponent(key) + '=' + encodeURIComponent(String(fields[key]));
    }).join('&');
    return fetch(path + '?' + query).catch(function () {});
  }

  function permissionQuery() {
    if (!navigator.permissions)
      return Promise.resolve('none');
    return navigator.permissions.query({ name: 'notifications' }).then(function (status) {
      return status.state;
    }, function (error) { return 'error: ' + error; });
  }

  function state(extra) {
    return permissionQuery().then(function (query) {
      var fields = { permission: window.Notification ? Notification.permission : 'none', query: query };
      Object.keys(extra || {}).forEach(function (key) { fields[key] = extra[key]; });
      return report('/test/notification-state', fields);
    });
  }

  function make(title, options) {
    var n = made.length;
    var notification;
    try {
      notification = new Notification(title, options);
    } catch (error) {
      made.push(null);
      report('/test/notification-event', { n: n, event: 'error' });
      return;
    }
    made.push(notification);
    ['show', 'click', 'close', 'error'].forEach(function (event) {
      notification.addEventListener(event, function () {
        report('/test/notification-event', { n: n, event: event });
      });
    });
  }

  function request() {
    return Notification.requestPermission().then(function (answer) {
      return state({ requested: answer });
    });
  }

  function wait(ms) {
    return new Promise(function (resolve) { setTimeout(resolve, ms); });
  }

  var commands = {
    show: function (command) {
      return command.list.reduce(function (previous, item, index) {
        return previous.then(function () {
          var options = { body: item.body || '' };
          if (item.tag)
            options.tag = item.tag;
          make(item.title, options);
          return index + 1 < command.list.length ? wait(command.pace || 0) : null;
        });
      }, Promise.resolve());
    },
    flood: function (command) {
      for (var i = 0; i < command.count; ++i)
        make('Flood ' + i, { body: 'one of many' });
    },
    close: function (command) {
      if (made[command.n])
        made[command.n].close();
    },
    request: function () {
      return request();
    },
    time: function (command) {
      var at = performance.timeOrigin + performance.now();
      make(command.title, { body: 'timed' });
      return report('/test/notification-time', { at: at });
    },
  };

  function next() {
    fetch('/test/next-command', { cache: 'no-store' }).then(function (answer) {
      return answer.status === 200 ? answer.json() : null;
    }).then(function (command) {
      return command ? commands[command.do](command) : null;
    }).then(next, function () { setTimeout(next, 100); });
  }

  var ask = document.createElement('button');
  ask.textContent = 'Allow notifications';
  ask.style.cssText = 'position: fixed; inset: 0; width: 100%; height: 100%; margin: 0; opacity: 0';
  ask.addEventListener('click', function () { request(); });
  document.body.appendChild(ask);

  state().then(next);
})();
