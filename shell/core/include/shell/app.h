// The desktop shell: the application, its builder and the context it is built
// from. The handle, windows and extensions have headers of their own, included here.
//
// Threading: the event loop runs on the process's main thread. AppHandle and
// Window are cheap to copy and may be used from any thread; a call made off the
// main thread is handed to the event loop (queries wait for its answer).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <base/result.h>
#include <shell/access/access.h>
#include <shell/app_handle.h>
#include <shell/config.h>
#include <shell/extension.h>
#include <shell/image.h>
#include <shell/local_scheme/assets.h>
#include <shell/window.h>

namespace shell {

class Backend;
struct AppState;

// Everything the application needs to run: built once at start-up by the
// generated context builder.
struct Context {
    Config config;
    PackageInfo package_info;
    std::optional<Image> window_icon;
    std::vector<std::string> page_api_scripts;  // the shell's own page API
    EmbeddedAssets assets;
    PermissionCatalogue catalogue;
    AccessTable access;  // which pages may call which commands
};

using SetupStep = std::function<base::Result<>(AppHandle const&)>;

class App {
public:
    ~App();
    AppHandle handle() const;
    // Dispatches events until an exit is requested; returns the exit code.
    int run();

    App(std::shared_ptr<AppState>, std::unique_ptr<Backend>);

private:
    std::shared_ptr<AppState> state_;
    std::unique_ptr<Backend> backend_;
};

class Builder {
public:
    explicit Builder(std::unique_ptr<Backend> backend);
    ~Builder();
    Builder(Builder&&);

    // Each also has a form for a temporary, so that a chain can end in build().
    Builder& extension(Extension) &;
    Builder&& extension(Extension extension) && { return std::move(this->extension(std::move(extension))); }
    Builder& setup(SetupStep) &;
    Builder&& setup(SetupStep step) && { return std::move(this->setup(std::move(step))); }
    // Adds a source to a directive of the policy the local scheme sends, unless it is already there.
    Builder& csp_source(std::string directive, std::string source) &;
    Builder&& csp_source(std::string directive, std::string source) &&
    {
        return std::move(this->csp_source(std::move(directive), std::move(source)));
    }

    // A page the application will show: what its origin may do that the
    // page grants decide (its page permissions, such as notifications) is
    // decided before the first page loads, rather than when it asks.
    Builder& page_origin(std::string url) &;
    Builder&& page_origin(std::string url) && { return std::move(this->page_origin(std::move(url))); }

    // Creates the event loop, initialises the extensions in registration order,
    // creates the configured windows and runs the setup step.
    base::Result<std::unique_ptr<App>> build(Context) &&;

private:
    std::unique_ptr<Backend> backend_;
    std::vector<Extension> extensions_;
    SetupStep setup_;
    std::vector<std::pair<std::string, std::string>> csp_sources_;
    std::vector<std::string> page_origins_;
};

}
