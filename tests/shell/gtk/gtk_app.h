// Fixture for the GTK backend tests: an application whose main window opens a
// page served by the local scheme from a one-asset table.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <shell/app.h>
#include <shell/gtk/gtk_backend.h>

#include "../product_names.h"

inline std::vector<std::uint8_t> brotli(std::string const& text)
{
    std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(text.size()));
    std::size_t size = out.size();
    EXPECT_TRUE(BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, text.size(),
        reinterpret_cast<std::uint8_t const*>(text.data()), &size, out.data()));
    out.resize(size);
    return out;
}

// Pages report back by navigating to this address; the test's hook refuses it,
// so the page stays, and records the query.
inline constexpr std::string_view report_prefix = "tandrel-app://localhost/report?";

struct GtkTestApp {
    std::vector<std::uint8_t> compressed;
    std::vector<shell::Asset> assets;
    std::vector<std::string> reports;
    std::vector<std::string> navigations;
    std::unique_ptr<shell::App> app;
    std::vector<std::string> page_api_scripts;  // the context's own
    std::string csp;
    // Called on the main thread with each report, before the loop may end.
    std::function<void(std::string const&)> on_report;
    shell::AccessTable access;           // which commands the pages may call
    shell::WebKitMemorySettings memory;  // the backend's

    // Builds an application showing `page` as "/index.html". Reports end the
    // event loop once `reports_wanted` have arrived.
    base::Result<> build(std::string const& page, std::vector<shell::Extension> extensions = {},
        shell::SetupStep setup = {}, std::size_t reports_wanted = 1)
    {
        compressed = brotli(page);
        assets = { shell::Asset { .key = "/index.html", .compressed = compressed } };
        shell::Context context;
        context.config.identifier = "com.tandrel.desktop.test";
        context.config.names = product_names();
        shell::WindowConfig window;
        window.title = "Test";
        window.width = 640;
        window.height = 480;
        context.config.windows.push_back(window);
        context.assets.assets = assets;
        context.page_api_scripts = page_api_scripts;
        context.config.security.csp = csp;
        context.access = access;

        shell::Extension recorder;
        recorder.name = "recorder";
        recorder.on_navigation = [this, reports_wanted](
                                     shell::Window const&, weburl::Url const&, std::string_view href) {
            navigations.emplace_back(href);
            if (!href.starts_with(report_prefix))
                return true;
            reports.emplace_back(href.substr(report_prefix.size()));
            if (on_report)
                on_report(reports.back());
            if (reports.size() == reports_wanted)
                app->handle().exit(0);
            return false;
        };
        extensions.insert(extensions.begin(), recorder);

        auto backend = TRY(shell::make_gtk_backend(memory));
        shell::Builder builder(std::move(backend));
        for (auto& extension : extensions)
            builder.extension(std::move(extension));
        if (setup)
            builder.setup(std::move(setup));
        app = TRY(std::move(builder).build(std::move(context)));
        return {};
    }

    // Runs the event loop, giving up (exit code 99) after a while.
    int run()
    {
        app->handle().spawn_after(std::chrono::seconds(40), [handle = app->handle()] { handle.exit(99); });
        return app->run();
    }
};
