// A web view of its own, showing one page, for the tests of what the shell
// hands pages: it runs the main loop until what a test waits for happens.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <shell/internal/gobject_ptr.h>

#include "file_handoff.h"

// Runs the main loop until `condition` holds; false after a bound that only
// stops a hung run. A tick wakes the loop now and then, so that the bound is
// kept though nothing else happens (a blocking iteration with no event due
// would wait for ever) and a condition that no event announces is seen.
inline bool run_until(std::function<bool()> const& condition)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    guint tick = g_timeout_add(50, +[](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
    bool held = condition();
    while (!held && std::chrono::steady_clock::now() <= deadline) {
        g_main_context_iteration(nullptr, TRUE);
        held = condition();
    }
    g_source_remove(tick);
    return held;
}

// GTK on the test's display, once per process.
inline void ensure_gtk()
{
    static bool const ready = gtk_init_check(nullptr, nullptr);
    ASSERT_TRUE(ready) << "no display";
}

class PageUnderTest {
public:
    // A web context with the handoff's scheme; `pages` web views on it.
    explicit PageUnderTest(int pages = 1)
    {
        ensure_gtk();
        context_ = shell::GObjectPtr<WebKitWebContext>(webkit_web_context_new_ephemeral());
        auto handoff = shell::FileHandoff::install(context_.get(), "test-file");
        EXPECT_TRUE(handoff) << handoff.error().message;
        handoff_ = std::move(*handoff);
        for (int i = 0; i < pages; ++i) {
            auto* window = gtk_offscreen_window_new();
            auto* view = WEBKIT_WEB_VIEW(webkit_web_view_new_with_context(context_.get()));
            gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
            gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
            gtk_widget_show_all(window);
            windows_.push_back(window);
            views_.push_back(view);
        }
    }
    ~PageUnderTest()
    {
        for (auto* window : windows_)
            gtk_widget_destroy(window);
    }

    // Serves every URL of `scheme` with this page and, if not empty, this
    // Content-Security-Policy header.
    void serve(char const* scheme, std::string html, std::string policy)
    {
        served_ = { std::move(html), std::move(policy) };
        webkit_web_context_register_uri_scheme(
            context_.get(), scheme,
            +[](WebKitURISchemeRequest* request, gpointer data) {
                auto const& page = *static_cast<std::pair<std::string, std::string>*>(data);
                g_autoptr(GBytes) bytes = g_bytes_new(page.first.data(), page.first.size());
                g_autoptr(GInputStream) stream = g_memory_input_stream_new_from_bytes(bytes);
                g_autoptr(WebKitURISchemeResponse) response =
                    webkit_uri_scheme_response_new(stream, static_cast<gint64>(page.first.size()));
                webkit_uri_scheme_response_set_content_type(response, "text/html");
                SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
                if (!page.second.empty())
                    soup_message_headers_append(headers, "Content-Security-Policy", page.second.c_str());
                webkit_uri_scheme_response_set_http_headers(response, headers);
                webkit_uri_scheme_request_finish_with_response(request, response);
            },
            &served_, nullptr);
    }

    // Loads a URL and waits until it has loaded.
    bool load(std::string const& url, int i = 0)
    {
        bool loaded = false;
        auto id = g_signal_connect(view(i), "load-changed",
            G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                if (event == WEBKIT_LOAD_FINISHED)
                    *static_cast<bool*>(data) = true;
            }),
            &loaded);
        webkit_web_view_load_uri(view(i), url.c_str());
        bool done = run_until([&] { return loaded; });
        g_signal_handler_disconnect(view(i), id);
        return done;
    }

    WebKitWebView* view(int i = 0) const { return views_.at(static_cast<std::size_t>(i)); }
    shell::FileHandoff& handoff() { return *handoff_; }

    // Shows the HTML as a page of `url` and waits until it has loaded.
    bool show(std::string const& html, std::string const& url = "https://service.example/", int i = 0)
    {
        bool loaded = false;
        auto id = g_signal_connect(view(i), "load-changed",
            G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                if (event == WEBKIT_LOAD_FINISHED)
                    *static_cast<bool*>(data) = true;
            }),
            &loaded);
        webkit_web_view_load_html(view(i), html.c_str(), url.c_str());
        bool done = run_until([&] { return loaded; });
        g_signal_handler_disconnect(view(i), id);
        return done;
    }

    // The JSON of what an async function body returns, run in the page's own
    // world (no world name) or in another; nullopt when it throws.
    std::optional<std::string> run(std::string const& body, char const* world = nullptr, int i = 0)
    {
        struct Result {
            bool done = false;
            std::optional<std::string> json;
        } result;
        webkit_web_view_call_async_javascript_function(
            view(i), body.c_str(), -1, nullptr, world, nullptr, nullptr,
            +[](GObject* source, GAsyncResult* async, gpointer data) {
                auto& result = *static_cast<Result*>(data);
                g_autoptr(JSCValue) value =
                    webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), async, nullptr);
                if (value) {
                    g_autofree char* json = jsc_value_to_json(value, 0);
                    result.json = json ? json : "null";
                }
                result.done = true;
            },
            &result);
        EXPECT_TRUE(run_until([&] { return result.done; }));
        return result.json;
    }

private:
    shell::GObjectPtr<WebKitWebContext> context_;
    std::unique_ptr<shell::FileHandoff> handoff_;
    std::pair<std::string, std::string> served_;
    std::vector<GtkWidget*> windows_;
    std::vector<WebKitWebView*> views_;
};
