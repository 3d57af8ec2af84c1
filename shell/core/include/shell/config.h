// The application's configuration record, as the generated context builder fills it.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace shell {

enum class TitleBarStyle { Visible, Transparent, Overlay };

// One window entry. Sizes and positions are logical pixels.
struct WindowConfig {
    std::string label = "main";
    bool create = true;
    std::string url = "index.html";  // a path under the local scheme, or an absolute URL
    std::string title;
    double width = 800;
    double height = 600;
    std::optional<double> min_width, min_height, max_width, max_height;
    std::optional<double> x, y;
    bool center = false;
    bool resizable = true, maximizable = true, minimizable = true, closable = true;
    bool fullscreen = false, maximized = false;
    bool focus = true, focusable = true;
    bool visible = true;
    bool decorations = true;
    bool shadow = true;
    bool transparent = false;
    TitleBarStyle title_bar_style = TitleBarStyle::Visible;
    bool hidden_title = false;
    bool always_on_top = false, always_on_bottom = false, visible_on_all_workspaces = false;
    bool content_protected = false, skip_taskbar = false, accept_first_mouse = false;
    // Web view settings.
    // The shell's own handling of files dropped onto the window (and of pasted
    // files and images): they go to the pages of the grant `files_grant` names,
    // in the main frame. Off, WebKit's own handling.
    bool drag_drop_enabled = true;
    std::string files_grant;
    bool link_previews = true;
    bool javascript_enabled = true;
    bool zoom_hotkeys_enabled = false;
    bool browser_extensions_enabled = false;
    bool incognito = false;
    bool use_https_scheme = false;
};

struct SecurityConfig {
    std::string csp;  // the configured content security policy, without hashes or nonces
    std::optional<std::string> dev_csp;
    bool freeze_prototype = false;
    bool disable_csp_additions = false;  // when true, the local scheme sends the policy as configured
    bool asset_protocol_enabled = false;
    std::string pattern = "brownfield";
};

// The names under which pages and the system see the shell's parts. The
// application chooses them; the shell has none of its own.
struct ShellNames {
    // The scheme the embedded pages are served under, from the host "localhost".
    std::string local_scheme;
    // The page global of the bridge's entry point (bound by the web-process
    // module), and that of the shell's own page API.
    std::string bridge_global;
    std::string page_api_global;
    // The scheme under which pages fetch the files dropped onto or pasted
    // into them, each under a one-time URL. Without one, no page gets files.
    std::string file_scheme;
};

struct Config {
    std::string product_name;
    std::string version;
    std::string identifier;
    std::optional<std::string> main_binary_name;
    std::vector<WindowConfig> windows;
    SecurityConfig security;
    ShellNames names;
    bool with_global_page_api = false;
    bool macos_private_api = false;
    bool gtk_application_id = false;
    std::string dev_url;
    std::string frontend_dist;
    // Extension sections, keyed by the extension's registered name.
    std::map<std::string, nlohmann::json, std::less<>> extensions;
};

struct PackageInfo {
    std::string name;
    std::string version;  // semantic version text, validated by the context builder
    std::string authors;
    std::string description;
    std::string package_name;
    // How this copy was installed, as the build says; pages ask with
    // `plugin:app|bundle_type`.
    std::string bundle_type;
};

}
