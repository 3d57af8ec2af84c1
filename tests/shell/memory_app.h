// A small fixture: an application on the in-memory backend.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <shell/app.h>
#include <shell/testing/memory_backend.h>

#include "product_names.h"

// The default gives one window labelled "main", the label that MemoryApp::window also defaults to.
// An empty list gives a context without windows.
inline shell::Context context_with_windows(std::vector<std::string> const& labels = { "main" })
{
    shell::Context context;
    context.config.identifier = "com.example.test";
    context.config.names = product_names();
    for (auto const& label : labels) {
        shell::WindowConfig window;
        window.label = label;
        context.config.windows.push_back(window);
    }
    return context;
}

inline shell::Extension named_extension(std::string name)
{
    shell::Extension extension;
    extension.name = std::move(name);
    return extension;
}

struct MemoryApp {
    std::unique_ptr<shell::App> app;
    shell::MemoryControls controls;

    shell::AppHandle handle() const { return app->handle(); }
    // The lookup result is dereferenced unchecked, so the label must name a window the application
    // has.
    shell::Window window(std::string const& label = "main") const { return *handle().get_window(label); }
};

// Builds with the given extensions and setup step; fails the test when building fails.
inline MemoryApp build_memory_app(std::vector<shell::Extension> extensions = {}, shell::SetupStep setup = {},
    shell::Context context = context_with_windows())
{
    // The backend moves into the builder, while the controls stay with the caller and go out in
    // the MemoryApp, so a test can still drive the backend afterwards.
    auto [backend, controls] = shell::make_memory_backend();
    shell::Builder builder(std::move(backend));
    for (auto& extension : extensions)
        builder.extension(std::move(extension));
    if (setup)
        builder.setup(std::move(setup));
    auto app = std::move(builder).build(std::move(context));
    EXPECT_TRUE(app.has_value()) << (app ? "" : app.error().message);
    // EXPECT_TRUE records a failed build but does not leave the function, so a value must be
    // returned either way. The app is then null, and handle() and window() must not be called on
    // it.
    return MemoryApp { app ? std::move(*app) : nullptr, controls };
}
