#include <cstdlib>

#include <shell/backend/backend.h>
#include <shell/diagnostics.h>

#include "base_url.h"
#include "extensions.h"
#include "run.h"
#include "service.h"
#include "setup.h"

namespace desktop {

namespace {

[[noreturn]] void fatal(std::string_view report)
{
    shell::write_diagnostic_line(report);
    std::exit(101);
}

[[noreturn]] void fatal(std::string_view message, std::string_view error)
{
    fatal(std::string(message) + ": " + std::string(error));
}

}

void run_with(
    ContextBuilder build_context, shell::EmbeddedAssets const& assets, shell::WebKitMemorySettings const& memory)
{
    // The builder, on the desktop's window system.
    auto backend = shell::make_gtk_backend(memory);
    if (!backend)
        fatal("error while running the application", backend.error().message);
    shell::Builder builder(std::move(*backend));

    // The base URL, and the source the start page's policy must allow to reach it.
    std::string base = base_url();
    auto connect_source = base_url_connect_source(base);
    // The service's own pages: what their page grant allows them (desktop
    // notifications) holds from their first page on.
    builder.page_origin(base);
    builder.page_origin(std::string(default_base_url));

    // The extensions, the navigation guard first.
    auto extensions = startup_extensions(std::move(base));
    if (!extensions)
        fatal(extensions.error().message);
    for (auto& extension : *extensions)
        builder.extension(std::move(extension));
    if (connect_source)
        builder.csp_source("connect-src", std::move(*connect_source));

    // The setup step.
    builder.setup(setup);

    // The application context, built on a thread of its own.
    auto context = build_context_on_thread(build_context, assets);
    if (!context)
        fatal(context.error().message);

    // Build, run, and end the process with the application's status.
    auto app = std::move(builder).build(std::move(*context));
    if (!app)
        fatal("error while running the application", app.error().message);
    std::exit((*app)->run());
}

}
