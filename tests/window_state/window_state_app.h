// Fixtures for the window-state tests: a private configuration folder, an
// application on the in-memory backend with the extension, and page calls.
#pragma once

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <optional>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <stdlib.h>

#include <window_state/extension.h>
#include <window_state/state_file.h>

#include "../shell/memory_app.h"

// Points XDG_CONFIG_HOME at a fresh temporary folder for the test's life.
struct ConfigHome {
    std::filesystem::path root;
    std::optional<std::string> previous;

    ConfigHome()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "window-state-XXXXXX").string();
        root = ::mkdtemp(pattern.data());
        if (char const* value = std::getenv("XDG_CONFIG_HOME"))
            previous = value;
        ::setenv("XDG_CONFIG_HOME", root.c_str(), 1);
    }
    ~ConfigHome()
    {
        if (previous)
            ::setenv("XDG_CONFIG_HOME", previous->c_str(), 1);
        else
            ::unsetenv("XDG_CONFIG_HOME");
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }
    ConfigHome(ConfigHome const&) = delete;
    ConfigHome& operator=(ConfigHome const&) = delete;

    // The identifier of the memory fixture's context.
    std::filesystem::path folder() const { return root / "com.example.test"; }
    std::filesystem::path file() const { return folder() / ".window-state.json"; }

    void write(std::string const& content) const
    {
        std::filesystem::create_directories(folder());
        std::ofstream(file(), std::ios::binary) << content;
    }
    std::string read() const
    {
        std::ifstream in(file(), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    window_state::StateCache cache() const
    {
        auto cache = window_state::read_state_file(file());
        EXPECT_TRUE(cache) << (cache ? "" : cache.error().message);
        return cache ? *cache : window_state::StateCache {};
    }
};

struct WindowStateApp : MemoryApp {
    std::map<std::string, std::function<void(shell::AppHandle const&, shell::Invocation)>, std::less<>> commands;

    // Hands a page command its call, as the page bridge would, from the start page in "main".
    template<typename Respond>
    void invoke(std::string const& command, nlohmann::json args, Respond respond)
    {
        commands.at(command)(handle(),
            shell::Invocation {
                .command = command,
                .args = std::move(args),
                .window = window(),
                .webview_label = "main",
                .page_url = "tandrel-app://localhost/index.html",
                .local = true,
                .respond = std::move(respond),
            });
    }

    // Calls a page command, running the event loop's queue until it answers.
    // The bound only stops a hung run.
    base::Result<nlohmann::json> call(std::string const& command, nlohmann::json args = nlohmann::json::object())
    {
        auto answer = std::make_shared<std::promise<base::Result<nlohmann::json>>>();
        auto answered = answer->get_future();
        invoke(command, std::move(args),
            [answer](base::Result<nlohmann::json> result) { answer->set_value(std::move(result)); });
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (answered.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) {
            controls.run_pending();
            if (std::chrono::steady_clock::now() > deadline)
                return base::fail("no answer");
        }
        return answered.get();
    }

    // Ends the application the orderly way, which saves.
    void exit() { handle().exit(0); }
};

// The configured window: 1400 by 900 logical pixels at (100, 50), like the app's main window.
inline shell::Context window_state_context(std::vector<std::string> const& labels = { "main" })
{
    auto context = context_with_windows(labels);
    for (auto& window : context.config.windows) {
        window.width = 1400;
        window.height = 900;
        window.x = 100;
        window.y = 50;
    }
    return context;
}

// Builds an application with the window-state extension; `prepare` may set up
// the backend's displays first.
template<typename Prepare>
WindowStateApp build_window_state_app(shell::Context context, Prepare prepare, std::vector<shell::Extension> more = {})
{
    auto [backend, controls] = shell::make_memory_backend();
    prepare(controls);
    auto extension = window_state::extension();
    WindowStateApp app;
    app.commands = extension.commands;
    shell::Builder builder(std::move(backend));
    builder.extension(std::move(extension));
    for (auto& other : more)
        builder.extension(std::move(other));
    auto built = std::move(builder).build(std::move(context));
    EXPECT_TRUE(built) << (built ? "" : built.error().message);
    app.app = built ? std::move(*built) : nullptr;
    app.controls = controls;
    return app;
}

inline WindowStateApp build_window_state_app(shell::Context context = window_state_context())
{
    return build_window_state_app(std::move(context), [](shell::MemoryControls&) { });
}

// The file's text for one record of "main".
inline std::string state_file_with(window_state::WindowStateRecord const& record, std::string const& label = "main")
{
    return window_state::serialize_state_file({ { label, record } });
}
