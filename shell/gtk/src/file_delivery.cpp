#include "file_delivery.h"

#include <memory>

#include <nlohmann/json.hpp>

#include <shell/internal/gobject_ptr.h>

namespace shell {

namespace {

// The body of an async function of `request` (JSON text), run in the world
// file_delivery_world of the main frame. Its state between the events of one
// drag lives in that world's globals.
constexpr char delivery_script[] = R"JS(
const r = JSON.parse(request);
const state = globalThis.shellFileDrag ??= { target: null, accepted: false };

function transfer(files) {
  const data = new DataTransfer();
  for (const file of files)
    data.items.add(file);
  return data;
}
// While the drag goes on the page learns the files' names and types, as in
// any browser, and gets their contents only with the drop.
function placeholders() {
  return r.files.map(f => new File([], f.name, { type: f.type, lastModified: f.lastModified }));
}
function fire(type, target, files) {
  const event = new DragEvent(type, {
    bubbles: true, cancelable: type !== 'dragleave', composed: true,
    clientX: r.x, clientY: r.y, dataTransfer: transfer(files)
  });
  target.dispatchEvent(event);
  return event.defaultPrevented;
}
// Frames get nothing, also when the point is over one: their documents are
// not the page's.
function isFrame(element) {
  return element instanceof HTMLIFrameElement || element instanceof HTMLFrameElement
    || element instanceof HTMLObjectElement || element instanceof HTMLEmbedElement;
}
function targetAt() {
  const element = document.elementFromPoint(r.x, r.y) ?? document.documentElement;
  return element && !isFrame(element) ? element : null;
}
function leave() {
  if (state.target)
    fire('dragleave', state.target, placeholders());
  state.target = null;
  state.accepted = false;
}
function over() {
  const target = targetAt();
  if (target !== state.target) {
    leave();
    state.target = target;
    if (target)
      fire('dragenter', target, placeholders());
  }
  state.accepted = target ? fire('dragover', target, placeholders()) : false;
}
async function load(file) {
  const response = await fetch(file.url);
  if (!response.ok)
    throw new Error('the host did not serve it');
  const blob = await response.blob();
  return new File([blob], file.name, { type: file.type, lastModified: file.lastModified });
}
async function loadAll() {
  const files = [], failures = [];
  const settled = await Promise.allSettled(r.files.map(load));
  settled.forEach((result, i) => {
    if (result.status === 'fulfilled')
      files.push(result.value);
    else
      failures.push(r.files[i].name + ': ' + result.reason);
  });
  return { files, failures };
}

// A document with an opaque origin (one served with a "sandbox" policy) is
// no page of the service's, whatever its URL.
if (self.origin === 'null')
  return { delivered: false, handled: false, failures: [] };

switch (r.kind) {
case 'enter':
case 'over':
  over();
  return { delivered: state.accepted, handled: false, failures: [] };
case 'leave':
  leave();
  return { delivered: false, handled: false, failures: [] };
case 'drop': {
  over();
  const target = state.target, accepted = state.accepted;
  if (!target || !accepted) {
    leave();
    return { delivered: false, handled: false, failures: [] };
  }
  state.target = null;
  state.accepted = false;
  const { files, failures } = await loadAll();
  return { delivered: true, handled: fire('drop', target, files), failures };
}
case 'paste': {
  const target = document.activeElement ?? document.body;
  if (!target || isFrame(target))
    return { delivered: false, handled: false, failures: [] };
  const { files, failures } = await loadAll();
  const event = new ClipboardEvent('paste', {
    bubbles: true, cancelable: true, composed: true, clipboardData: transfer(files)
  });
  target.dispatchEvent(event);
  return { delivered: true, handled: event.defaultPrevented, failures };
}
}
return { delivered: false, handled: false, failures: [] };
)JS";

char const* kind_name(PageFileEvent::Kind kind)
{
    switch (kind) {
    case PageFileEvent::Kind::Enter:
        return "enter";
    case PageFileEvent::Kind::Over:
        return "over";
    case PageFileEvent::Kind::Leave:
        return "leave";
    case PageFileEvent::Kind::Drop:
        return "drop";
    case PageFileEvent::Kind::Paste:
        return "paste";
    }
    return "over";
}

struct Delivery {
    GObjectPtr<WebKitWebView> web_view;
    FileHandoff* handoff;
    std::vector<std::string> urls;  // withdrawn once the page is done with them
    std::function<void(PageFileOutcome)> done;
};

PageFileOutcome read_outcome(JSCValue* value)
{
    PageFileOutcome outcome;
    if (!value || !jsc_value_is_object(value))
        return outcome;
    g_autofree char* text = jsc_value_to_json(value, 0);
    auto json = nlohmann::json::parse(text ? text : "", nullptr, false);
    if (!json.is_object())
        return outcome;
    outcome.delivered = json.value("delivered", false);
    outcome.handled = json.value("handled", false);
    if (auto failures = json.find("failures"); failures != json.end() && failures->is_array()) {
        for (auto const& failure : *failures)
            if (failure.is_string())
                outcome.failures.push_back(failure.get<std::string>());
    }
    return outcome;
}

void on_delivered(GObject* source, GAsyncResult* result, gpointer data)
{
    std::unique_ptr<Delivery> delivery(static_cast<Delivery*>(data));
    g_autoptr(GError) error = nullptr;
    g_autoptr(JSCValue) value =
        webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
    for (auto const& url : delivery->urls)
        delivery->handoff->withdraw_url(url);
    delivery->done(read_outcome(value));
}

}

void deliver_page_file_event(WebKitWebView* web_view, FileHandoff& handoff, PageFileEvent const& event,
    std::function<void(PageFileOutcome)> done)
{
    bool with_contents = event.kind == PageFileEvent::Kind::Drop || event.kind == PageFileEvent::Kind::Paste;
    auto delivery = std::make_unique<Delivery>(GObjectPtr<WebKitWebView>(WEBKIT_WEB_VIEW(g_object_ref(web_view))),
        &handoff, std::vector<std::string>(), std::move(done));
    auto files = nlohmann::json::array();
    for (auto const& file : event.files) {
        nlohmann::json entry { { "name", file.name }, { "type", file.media_type },
            { "lastModified", file.modified_ms } };
        if (with_contents) {
            auto url = handoff.offer(FileOffer { .web_view = web_view,
                .path = file.path,
                .bytes = UniqueRef<GBytes, g_bytes_unref>(file.bytes ? g_bytes_ref(file.bytes.get()) : nullptr),
                .media_type = file.media_type,
                .size = file.size });
            if (!url)
                continue;
            entry["url"] = *url;
            delivery->urls.push_back(*url);
        }
        files.push_back(std::move(entry));
    }
    nlohmann::json request { { "kind", kind_name(event.kind) }, { "x", event.x }, { "y", event.y },
        { "files", std::move(files) } };
    auto text = request.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    GVariantBuilder arguments;
    g_variant_builder_init(&arguments, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&arguments, "{sv}", "request", g_variant_new_string(text.c_str()));
    webkit_web_view_call_async_javascript_function(web_view, delivery_script, -1, g_variant_builder_end(&arguments),
        file_delivery_world, nullptr, nullptr, on_delivered, delivery.release());
}

}
