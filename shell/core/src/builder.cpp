// The application builder: extensions in registration order, the setup step,
// and the build that starts the event loop and creates the configured windows.
#include <shell/app.h>
#include <shell/backend/backend.h>

#include "app_state.h"

namespace shell {

Builder::Builder(std::unique_ptr<Backend> backend)
    : backend_(std::move(backend))
{
}

Builder::~Builder() = default;
Builder::Builder(Builder&&) = default;

Builder& Builder::extension(Extension extension) &
{
    extensions_.push_back(std::move(extension));
    return *this;
}

Builder& Builder::setup(SetupStep step) &
{
    setup_ = std::move(step);
    return *this;
}

Builder& Builder::csp_source(std::string directive, std::string source) &
{
    std::pair entry { std::move(directive), std::move(source) };
    if (std::find(csp_sources_.begin(), csp_sources_.end(), entry) == csp_sources_.end())
        csp_sources_.push_back(std::move(entry));
    return *this;
}

Builder& Builder::page_origin(std::string url) &
{
    if (std::find(page_origins_.begin(), page_origins_.end(), url) == page_origins_.end())
        page_origins_.push_back(std::move(url));
    return *this;
}

static base::Result<> create_window(AppState& app, WindowConfig const& config)
{
    if (find_window(app, config.label))
        return base::fail("a window with the label \"" + config.label + "\" already exists");
    auto window = std::make_shared<CoreWindow>();
    window->label = config.label;
    window->config = config;
    window->app = app.weak_from_this();
    // Listed before the backend creates it: its first navigation may already ask for it.
    {
        std::scoped_lock lock(app.windows_mutex);
        app.windows.push_back(window);
    }
    if (auto created = app.backend->create_window(window); !created) {
        std::scoped_lock lock(app.windows_mutex);
        std::erase(app.windows, window);
        return created;
    }
    // Backends create windows hidden: the window-ready hooks may still place
    // and size the window, so that it is first mapped where they put it and the
    // window manager takes that position as a placement rather than a move.
    Window handle(window);
    for (auto const& extension : app.extensions) {
        if (extension.on_window_ready)
            extension.on_window_ready(handle);
    }
    if (config.visible && app.backend && !window->destroyed)
        base::ignore_failure(app.backend->set_visible(*window, true),
            "a window the backend cannot show stays hidden; the application runs, and can show it later");
    return {};
}

static base::Result<> initialize_extensions(AppState& app)
{
    AppHandle handle(app.shared_from_this());
    for (auto const& extension : app.extensions) {
        if (!extension.initialize)
            continue;
        auto section = app.context.config.extensions.find(extension.name);
        nlohmann::json const* section_value =
            section == app.context.config.extensions.end() ? nullptr : &section->second;
        if (auto initialized = extension.initialize(handle, section_value); !initialized)
            return base::fail(
                "failed to initialise the extension \"" + extension.name + "\": " + initialized.error().message);
    }
    return {};
}

base::Result<std::unique_ptr<App>> Builder::build(Context context) &&
{
    if (!backend_)
        return base::fail("the builder has no backend");
    auto state = std::make_shared<AppState>();
    state->context = std::move(context);
    state->context.access.local_scheme = state->context.config.names.local_scheme;
    state->extensions = std::move(extensions_);
    state->extra_csp_sources = std::move(csp_sources_);
    state->page_origins = std::move(page_origins_);
    state->main_thread = std::this_thread::get_id();
    state->backend = backend_.get();

    bool primary = TRY(backend_->start(state->core));
    state->main_queue.set_waker([backend = backend_.get()] { backend->wake(); });
    auto app = std::make_unique<App>(state, std::move(backend_));
    if (!primary) {
        // Another instance took this launch's links; nothing is shown here.
        state->exit_requested = true;
        return app;
    }

    TRY(initialize_extensions(*state));
    for (auto const& window : state->context.config.windows) {
        if (window.create)
            TRY(create_window(*state, window));
    }
    if (setup_) {
        if (auto set_up = setup_(AppHandle(state)); !set_up)
            return base::fail("Failed to setup app: error encountered during setup hook: " + set_up.error().message);
    }
    return app;
}

base::Result<Extension> build_extension(Extension draft)
{
    if (draft.name.empty())
        return base::fail("an extension needs a name");
    for (char c : draft.name) {
        bool allowed = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
        if (!allowed)
            return base::fail("invalid extension name \"" + draft.name
                + "\": only lower-case letters, digits and hyphens are allowed");
    }
    return draft;
}

}
