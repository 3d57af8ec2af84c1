// The fake service's /test/files page: an upload area, a text field and a file
// input, each reporting what reaches it. Every report is a POST of JSON to
// /test/files/report with a sequence number, so a test can tell that all the
// reports made before one it sees have arrived too:
//   {seq, what: "ready", listens, zone, field, input}   each element's centre
//                                               (x, y) and corner (left, top) in CSS
//                                               pixels of the view; listens: whether the
//                                               shell's events reach the page
//   {seq, what: "shell-event", event, payload}  the shell's file-drop events
//   {seq, what: "dragenter"|"drop", files, types, isTrusted}
//   {seq, what: "paste", files, text}
//   {seq, what: "change"|"cancel", files}       the file input
//   {seq, what: "input", value}                 the text field's value changed
//   {seq, what: "click"}                        a click anywhere (a marker)
// Files are reported as {name, size, type}.
(function () {
  'use strict';
  var seq = 0;
  function report(what, fields) {
    var body = Object.assign({ seq: seq++, what: what }, fields || {});
    return fetch('/test/files/report', { method: 'POST', headers: { 'Content-Type': 'application/json' },
                                         body: JSON.stringify(body) });
  }
  function described(files) {
    return Array.prototype.map.call(files, function (f) { return { name: f.name, size: f.size, type: f.type }; });
  }
  function place(element) {
    var box = element.getBoundingClientRect();
    return { x: Math.round(box.left + box.width / 2), y: Math.round(box.top + box.height / 2),
             left: Math.round(box.left), top: Math.round(box.top) };
  }

  var zone = document.getElementById('zone');
  var field = document.getElementById('field');
  var input = document.getElementById('input');

  zone.addEventListener('dragenter', function (e) {
    report('dragenter', { files: described(e.dataTransfer.files), types: Array.from(e.dataTransfer.types),
                          isTrusted: e.isTrusted });
  });
  zone.addEventListener('dragover', function (e) { e.preventDefault(); });
  // Nothing dropped elsewhere opens in the window.
  document.addEventListener('dragover', function (e) { e.preventDefault(); });
  document.addEventListener('drop', function (e) {
    e.preventDefault();
    report('drop', { target: e.target.id || e.target.tagName, files: described(e.dataTransfer.files),
                     types: Array.from(e.dataTransfer.types), isTrusted: e.isTrusted });
  });
  field.addEventListener('paste', function (e) {
    var files = described(e.clipboardData.files);
    if (files.length)
      e.preventDefault();
    report('paste', { files: files, text: e.clipboardData.getData('text/plain') });
  });
  field.addEventListener('input', function () { report('input', { value: field.value }); });
  input.addEventListener('change', function () { report('change', { files: described(input.files) }); });
  input.addEventListener('cancel', function () { report('cancel', { files: described(input.files) }); });
  document.addEventListener('click', function (e) {
    if (e.target !== input)
      report('click');
  });

  var shell = window.__TANDREL_SHELL__;
  var listening = shell ? shell.window.onDragDrop(function (event) {
    report('shell-event', { event: event.event, payload: event.payload });
  }).then(function () { return true; }, function () { return false; }) : Promise.resolve(false);
  listening.then(function (listens) {
    report('ready', { listens: listens, zone: place(zone), field: place(field), input: place(input) });
  });
})();
