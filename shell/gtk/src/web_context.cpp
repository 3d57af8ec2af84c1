#include "web_context.h"

#include <filesystem>

#include <libsoup/soup.h>

#include <base/user_folders.h>
#include <shell/diagnostics.h>
#include <shell/internal/protocol.h>
#include <shell/local_scheme/local_scheme.h>

#include "backend.h"
#include "bridge_host.h"
#include "downloads.h"
#include "memory_warnings.h"
#include "web_content_policy.h"
#include "web_sandbox.h"

namespace shell {

static void answer_local_request(WebKitURISchemeRequest* request, gpointer data)
{
    auto& core = *static_cast<AppCore*>(data);
    auto response = serve_local_request(
        webkit_uri_scheme_request_get_uri(request), core.context().assets, core.local_scheme_settings());

    // The stream reads the body where it is: the bytes own it from here on.
    auto size = response.body.size();
    auto* body = new std::string(std::move(response.body));
    g_autoptr(GBytes) bytes = g_bytes_new_with_free_func(
        body->data(), size, [](gpointer body) { delete static_cast<std::string*>(body); }, body);
    GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes));
    GObjectPtr<WebKitURISchemeResponse> answer(webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(size)));
    webkit_uri_scheme_response_set_status(answer.get(), static_cast<guint>(response.status), nullptr);
    g_autoptr(SoupMessageHeaders) headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (auto const& [name, value] : response.headers)
        soup_message_headers_append(headers, name.c_str(), value.c_str());
    if (auto content_type = std::string(response.header("Content-Type")); !content_type.empty())
        webkit_uri_scheme_response_set_content_type(answer.get(), content_type.c_str());
    webkit_uri_scheme_response_set_http_headers(answer.get(), g_steal_pointer(&headers));
    webkit_uri_scheme_request_finish_with_response(request, answer.get());
}

base::Result<WebContext> make_web_context(
    AppCore& core, WebKitMemorySettings const& memory, SandboxProbe* sandbox_probe)
{
    // The probe is over before the web context starts its first process.
    std::optional<SandboxProbe> own_probe;
    if (memory.web_process_sandbox && !sandbox_probe)
        sandbox_probe = &own_probe.emplace();
    if (sandbox_probe)
        base::ignore_failure(sandbox_probe->result(), "enable_web_sandbox below reports it, after WebKit's own switch");

    auto const& identifier = core.context().config.identifier;
    auto data_dir = TRY(base::user_data_dir()) / TRY(base::app_dir_name(identifier));
    auto cache_dir = TRY(base::user_cache_dir()) / TRY(base::app_dir_name(identifier));

    // Cookies and local storage live in the application's own folders, so that
    // a session survives a restart and nothing else in the home folder is touched.
    GObjectPtr<WebKitWebsiteDataManager> data_manager(webkit_website_data_manager_new(
        "base-data-directory", data_dir.c_str(), "base-cache-directory", cache_dir.c_str(), nullptr));
    auto* cookies = webkit_website_data_manager_get_cookie_manager(data_manager.get());
    std::error_code ignored;
    std::filesystem::create_directories(data_dir, ignored);
    auto cookie_file = data_dir / "cookies.sqlite";
    webkit_cookie_manager_set_persistent_storage(cookies, cookie_file.c_str(), WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
    // The service sets its session cookie on its own pages (first party); the
    // start page's credentialed request to it still carries that cookie under
    // this policy, while other sites' frames cannot set cookies.
    webkit_cookie_manager_set_accept_policy(cookies, WEBKIT_COOKIE_POLICY_ACCEPT_NO_THIRD_PARTY);
    refuse_tls_errors(data_manager.get());

    GObjectPtr<WebKitWebContext> context(webkit_web_context_new_with_website_data_manager(data_manager.get()));
    // No web view exists yet, so no web process has started: pages are only
    // ever shown inside the sandbox, or the application does not start.
    if (memory.web_process_sandbox)
        TRY(enable_web_sandbox(context.get(), *sandbox_probe));
    // One service in one window: caching for back-and-forth browsing costs more
    // memory than it saves time.
    if (memory.document_viewer_cache)
        webkit_web_context_set_cache_model(context.get(), WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    save_downloads_in_download_folder(context.get(), core);

    // The bridge's web-process module; without it pages have no entry point to
    // host commands. It learns the global to bind from its initialisation data.
    if (auto directory = web_process_module_folder()) {
        webkit_web_context_set_web_extensions_directory(context.get(), directory->c_str());
        auto const& global = core.context().config.names.bridge_global;
        webkit_web_context_set_web_extensions_initialization_user_data(
            context.get(), g_variant_new(bridge_messages::initialization_type, global.c_str()));
    } else {
        write_diagnostic_line("[bridge] the web-process module was not found; pages cannot call host commands");
    }

    // An application without a local scheme serves no pages of its own.
    auto const& scheme = core.context().config.names.local_scheme;
    if (scheme.empty())
        return WebContext { std::move(context), data_dir / "spelling" };
    auto* security = webkit_web_context_get_security_manager(context.get());
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
    webkit_web_context_register_uri_scheme(context.get(), scheme.c_str(), answer_local_request, &core, nullptr);
    return WebContext { std::move(context), data_dir / "spelling" };
}

}
