#include "context_source.h"

#include <algorithm>
#include <charconv>
#include <functional>
#include <set>

#include <updater/semver.h>
#include <weburl/url.h>

#include "capabilities.h"
#include "cpp_literal.h"

namespace context_gen {

namespace {

using json = nlohmann::json;

// How a configuration value becomes a C++ expression for one field.
enum class Kind { Text, OptionalText, Bool, Number, OptionalNumber, TitleBarStyle, BundleType };

base::Result<std::string> expression(json const& value, Kind kind, std::string const& where)
{
    auto wrong = [&](char const* expected) { return base::fail(where + ": expected " + expected); };
    switch (kind) {
    case Kind::OptionalText:
        if (value.is_null())
            return "std::nullopt";
        [[fallthrough]];
    case Kind::Text:
        if (!value.is_string())
            return wrong("a text");
        return string_literal(value.get<std::string>());
    case Kind::Bool:
        if (!value.is_boolean())
            return wrong("true or false");
        return value.get<bool>() ? "true" : "false";
    case Kind::OptionalNumber:
        if (value.is_null())
            return "std::nullopt";
        [[fallthrough]];
    case Kind::Number: {
        if (!value.is_number())
            return wrong("a number");
        char text[32];
        auto end = std::to_chars(text, text + sizeof text, value.get<double>()).ptr;
        return std::string(text, end);
    }
    case Kind::TitleBarStyle: {
        auto style = value.is_string() ? value.get<std::string>() : "";
        if (style == "visible")
            return "shell::TitleBarStyle::Visible";
        if (style == "transparent")
            return "shell::TitleBarStyle::Transparent";
        if (style == "overlay")
            return "shell::TitleBarStyle::Overlay";
        return wrong("\"visible\", \"transparent\" or \"overlay\"");
    }
    case Kind::BundleType: {
        // The two ways this application is installed: the release folder that
        // replaces itself, and the Debian package that the system updates.
        auto type = value.is_string() ? value.get<std::string>() : "";
        if (type != "folder" && type != "deb")
            return wrong("\"folder\" or \"deb\"");
        return string_literal(type);
    }
    }
    return wrong("a known kind");
}

struct Field {
    char const* key;    // in the configuration
    char const* field;  // in the record
    Kind kind;
};

// Writes one assignment per field. Keys the record has no field for must be
// unset or off (null, false or empty), so that no configured value is silently dropped.
base::Result<> assign_fields(std::string& code, std::string_view indent, std::string_view target, json const& object,
    std::span<Field const> fields, std::string const& where, std::set<std::string> const& ignored = {})
{
    if (!object.is_object())
        return base::fail(where + ": expected an object");
    std::set<std::string> known = ignored;
    for (auto const& field : fields) {
        known.insert(field.key);
        auto key_where = where + "." + field.key;
        if (!object.contains(field.key))
            return base::fail(key_where + ": missing");
        auto value = expression(object.at(field.key), field.kind, key_where);
        if (!value)
            return std::unexpected(value.error());
        code += std::string(indent) + std::string(target) + "." + field.field + " = " + *value + ";\n";
    }
    auto unset_or_off = [](json const& value) {
        return value.is_null() || value == false || (value.is_structured() && value.empty());
    };
    for (auto const& [key, value] : object.items())
        if (!known.contains(key) && !unset_or_off(value))
            return base::fail(where + "." + key + ": not supported by this application");
    return {};
}

constexpr Field window_fields[] = {
    { "label", "label", Kind::Text },
    { "create", "create", Kind::Bool },
    { "url", "url", Kind::Text },
    { "title", "title", Kind::Text },
    { "width", "width", Kind::Number },
    { "height", "height", Kind::Number },
    { "min_width", "min_width", Kind::OptionalNumber },
    { "min_height", "min_height", Kind::OptionalNumber },
    { "max_width", "max_width", Kind::OptionalNumber },
    { "max_height", "max_height", Kind::OptionalNumber },
    { "x", "x", Kind::OptionalNumber },
    { "y", "y", Kind::OptionalNumber },
    { "center", "center", Kind::Bool },
    { "resizable", "resizable", Kind::Bool },
    { "maximizable", "maximizable", Kind::Bool },
    { "minimizable", "minimizable", Kind::Bool },
    { "closable", "closable", Kind::Bool },
    { "fullscreen", "fullscreen", Kind::Bool },
    { "maximized", "maximized", Kind::Bool },
    { "focus", "focus", Kind::Bool },
    { "focusable", "focusable", Kind::Bool },
    { "visible", "visible", Kind::Bool },
    { "decorations", "decorations", Kind::Bool },
    { "shadow", "shadow", Kind::Bool },
    { "transparent", "transparent", Kind::Bool },
    { "title_bar_style", "title_bar_style", Kind::TitleBarStyle },
    { "hidden_title", "hidden_title", Kind::Bool },
    { "always_on_top", "always_on_top", Kind::Bool },
    { "always_on_bottom", "always_on_bottom", Kind::Bool },
    { "visible_on_all_workspaces", "visible_on_all_workspaces", Kind::Bool },
    { "content_protected", "content_protected", Kind::Bool },
    { "skip_taskbar", "skip_taskbar", Kind::Bool },
    { "accept_first_mouse", "accept_first_mouse", Kind::Bool },
    { "drag_drop_enabled", "drag_drop_enabled", Kind::Bool },
    { "files_grant", "files_grant", Kind::Text },
    { "link_previews", "link_previews", Kind::Bool },
    { "javascript_enabled", "javascript_enabled", Kind::Bool },
    { "zoom_hotkeys_enabled", "zoom_hotkeys_enabled", Kind::Bool },
    { "browser_extensions_enabled", "browser_extensions_enabled", Kind::Bool },
    { "incognito", "incognito", Kind::Bool },
    { "use_https_scheme", "use_https_scheme", Kind::Bool },
};

constexpr Field identity_fields[] = {
    { "product_name", "product_name", Kind::Text },
    { "version", "version", Kind::Text },
    { "identifier", "identifier", Kind::Text },
    { "main_binary_name", "main_binary_name", Kind::OptionalText },
};

constexpr Field app_fields[] = {
    { "with_global_page_api", "with_global_page_api", Kind::Bool },
    { "macos_private_api", "macos_private_api", Kind::Bool },
    { "gtk_application_id", "gtk_application_id", Kind::Bool },
};

constexpr Field security_fields[] = {
    { "freeze_prototype", "freeze_prototype", Kind::Bool },
    { "disable_csp_additions", "disable_csp_additions", Kind::Bool },
    { "pattern", "pattern", Kind::Text },
};

constexpr Field build_fields[] = {
    { "dev_url", "dev_url", Kind::Text },
    { "frontend_dist", "frontend_dist", Kind::Text },
};

constexpr Field package_fields[] = {
    { "name", "name", Kind::Text },
    { "authors", "authors", Kind::Text },
    { "description", "description", Kind::Text },
    { "package_name", "package_name", Kind::Text },
    { "bundle_type", "bundle_type", Kind::BundleType },
};

// A policy is either one text or a list of directives, each "name source...";
// the list is written out as the directives joined by "; " with a final ";".
base::Result<std::string> policy_text(json const& value, std::string const& where)
{
    if (value.is_string())
        return value.get<std::string>();
    if (!value.is_array() || value.empty())
        return base::fail(where + ": expected a text or a list of directives");
    std::string text;
    for (auto const& directive : value) {
        if (!directive.is_string() || directive.get<std::string>().empty())
            return base::fail(where + ": expected each directive as a text");
        if (!text.empty())
            text += "; ";
        text += directive.get<std::string>();
    }
    return text + ";";
}

json const& member(json const& object, char const* key)
{
    static json const null_value;
    return object.is_object() && object.contains(key) ? object.at(key) : null_value;
}

base::Result<> write_security(std::string& code, json const& security)
{
    auto csp = policy_text(member(security, "csp"), "app.security.csp");
    if (!csp)
        return std::unexpected(csp.error());
    code += "    config.security.csp = " + string_literal(*csp) + ";\n";
    if (auto const& dev = member(security, "dev_csp"); dev.is_null()) {
        code += "    config.security.dev_csp = std::nullopt;\n";
    } else {
        auto dev_csp = policy_text(dev, "app.security.dev_csp");
        if (!dev_csp)
            return std::unexpected(dev_csp.error());
        code += "    config.security.dev_csp = " + string_literal(*dev_csp) + ";\n";
    }

    auto const& asset_protocol = member(security, "asset_protocol");
    auto enabled = expression(member(asset_protocol, "enabled"), Kind::Bool, "app.security.asset_protocol.enabled");
    if (!enabled)
        return std::unexpected(enabled.error());
    if (auto const& scope = member(asset_protocol, "scope"); !scope.is_null() && !scope.empty())
        return base::fail("app.security.asset_protocol.scope: allowed paths are not supported");
    code += "    config.security.asset_protocol_enabled = " + *enabled + ";\n";

    // Page grants come from the capability table, not from the record; extra
    // response headers have no place in the local scheme's answers.
    for (auto key : { "capabilities", "headers" })
        if (auto const& value = member(security, key); !value.is_null() && !value.empty())
            return base::fail(std::string("app.security.") + key + ": not supported by this application");

    return assign_fields(code, "    ", "config.security", security, security_fields, "app.security",
        { "csp", "dev_csp", "asset_protocol", "capabilities", "headers" });
}

base::Result<> write_config(std::string& code, json const& config)
{
    auto const& app = member(config, "app");
    auto const& build = member(config, "build");
    auto const& version = member(config, "version");
    if (!version.is_string() || !updater::parse_semantic_version(version.get<std::string>()))
        return base::fail("version: not a semantic version");
    if (auto const& dev_url = member(build, "dev_url");
        !dev_url.is_string() || !weburl::parse(dev_url.get<std::string>()))
        return base::fail("build.dev_url: not a URL");

    code += "    shell::Config& config = context.config;\n";
    if (auto done = assign_fields(code, "    ", "config", config, identity_fields, "(top)",
            { "app", "build", "package", "bundle", "extensions" });
        !done)
        return done;

    auto const& windows = member(app, "windows");
    if (!windows.is_array())
        return base::fail("app.windows: expected a list");
    for (std::size_t i = 0; i < windows.size(); ++i) {
        code += "    {\n        shell::WindowConfig window;\n";
        if (auto done = assign_fields(
                code, "        ", "window", windows[i], window_fields, "app.windows[" + std::to_string(i) + "]");
            !done)
            return done;
        code += "        config.windows.push_back(std::move(window));\n    }\n";
    }

    if (auto done = write_security(code, member(app, "security")); !done)
        return done;
    if (!member(app, "tray_icon").is_null())
        return base::fail("app.tray_icon: the tray is made by code");
    if (auto done =
            assign_fields(code, "    ", "config", app, app_fields, "app", { "windows", "security", "tray_icon" });
        !done)
        return done;
    if (auto done = assign_fields(code, "    ", "config", build, build_fields, "build"); !done)
        return done;

    auto const& extensions = member(config, "extensions");
    if (!extensions.is_object())
        return base::fail("extensions: expected an object");
    for (auto const& [name, section] : extensions.items()) {
        if (!section.is_object())
            return base::fail("extensions." + name + ": expected an object");
        code += "    config.extensions.emplace(" + string_literal(name) + ", extension_section("
            + string_literal(section.dump()) + "));\n";
    }
    return {};
}

base::Result<> write_package_info(std::string& code, json const& config)
{
    code += "\n    shell::PackageInfo& package = context.package_info;\n";
    if (auto done = assign_fields(code, "    ", "package", member(config, "package"), package_fields, "package"); !done)
        return done;
    code += "    package.version = " + string_literal(member(config, "version").get<std::string>()) + ";\n";
    return {};
}

std::string asset_tables(std::vector<FrontendAsset> const& assets)
{
    std::string code;
    for (std::size_t i = 0; i < assets.size(); ++i)
        code += "// " + assets[i].key + "\nconstexpr std::uint8_t asset_" + std::to_string(i)
            + "[] = " + byte_list(assets[i].compressed) + ";\n\n";
    if (!assets.empty()) {
        code += "constexpr shell::Asset asset_table[] = {\n";
        for (std::size_t i = 0; i < assets.size(); ++i)
            code += "    { " + string_literal(assets[i].key) + ", asset_" + std::to_string(i) + " },\n";
        code += "};\n\n";
    }

    std::string page_table;
    for (std::size_t i = 0; i < assets.size(); ++i) {
        if (assets[i].script_hashes.empty())
            continue;
        code += "constexpr shell::CspHash page_hashes_" + std::to_string(i) + "[] = {\n";
        for (auto const& hash : assets[i].script_hashes)
            code += "    { shell::CspHashKind::Script, " + string_literal(hash) + " },\n";
        code += "};\n\n";
        page_table += "    { " + string_literal(assets[i].key) + ", page_hashes_" + std::to_string(i) + " },\n";
    }
    if (!page_table.empty())
        code += "constexpr shell::PageHashes page_hash_table[] = {\n" + page_table + "};\n\n";
    return code;
}

}

base::Result<std::string> context_source(nlohmann::json const& config, std::vector<FrontendAsset> const& assets,
    RgbaImage const& icon, PageAccess const& access)
{
    std::string code = R"(// Generated by context_gen from the embedded configuration, the front-end
// directory and the window icon. Do not edit: change the inputs and rebuild.
#include "context.h"

#include <updater/semver.h>
#include <weburl/url.h>

#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <optional>

namespace desktop {

namespace {

)";
    code += asset_tables(assets);
    code += "constexpr std::uint8_t window_icon_rgba[] = " + byte_list(icon.pixels) + ";\n\n";
    code += R"(// Sections are checked when generated; a text that no longer parses is a broken build.
nlohmann::json extension_section(char const* text)
{
    auto section = nlohmann::json::parse(text, nullptr, false);
    if (section.is_discarded())
        std::abort();
    return section;
}

// A catalogue section: "allow-" and "deny-" permissions for each command (the
// command name with hyphens), and its "default" set.
shell::CatalogueSection catalogue_section(char const* key, std::vector<std::string> commands, std::vector<std::string> default_set)
{
    shell::CatalogueSection section { key, std::move(commands), {}, {} };
    for (auto const& command : section.commands) {
        std::string name = command;
        for (char& c : name)
            c = c == '_' ? '-' : c;
        section.permissions.push_back({ "allow-" + name, { command }, {} });
        section.permissions.push_back({ "deny-" + name, {}, { command } });
    }
    section.sets.push_back({ "default", std::move(default_set) });
    return section;
}

// Patterns are checked when generated; one that no longer compiles is a broken build.
shell::RemotePattern remote_pattern(char const* text)
{
    auto pattern = shell::remote_url_pattern(text);
    if (!pattern)
        std::abort();
    return { text, std::move(*pattern) };
}

}

shell::EmbeddedAssets const& embedded_assets()
{
)";
    code += "    static constexpr shell::EmbeddedAssets assets { ";
    code += assets.empty() ? "{}" : "asset_table";
    code += ", {}, ";
    bool any_hashes = std::ranges::any_of(assets, [](auto const& asset) { return !asset.script_hashes.empty(); });
    code += any_hashes ? "page_hash_table" : "{}";
    code += " };\n    return assets;\n}\n\n";

    code += "shell::Context build_context(shell::EmbeddedAssets const& assets)\n{\n    shell::Context context;\n\n";
    if (auto done = write_config(code, config); !done)
        return std::unexpected(done.error());
    if (auto done = write_package_info(code, config); !done)
        return std::unexpected(done.error());
    code += R"(
    if (!updater::parse_semantic_version(config.version) || !updater::parse_semantic_version(package.version))
        std::abort();
    if (!weburl::parse(config.dev_url))
        std::abort();

)";
    code += "    context.window_icon = shell::Image { { std::begin(window_icon_rgba), std::end(window_icon_rgba) }, "
        + std::to_string(icon.width) + ", " + std::to_string(icon.height) + " };\n";
    for (auto const& script : access.page_api_scripts)
        code += "    context.page_api_scripts.push_back(" + string_literal(script) + ");\n";
    code += "    context.config.names = shell::ShellNames { " + string_literal(access.names.local_scheme) + ", "
        + string_literal(access.names.bridge_global) + ", " + string_literal(access.names.page_api_global) + ", "
        + string_literal(access.names.file_scheme) + " };\n";
    code += "    context.access.local_scheme = context.config.names.local_scheme;\n";
    if (!access.catalogue.is_null() || !access.grants.is_null()) {
        auto capabilities = capabilities_code(access.catalogue, access.grants);
        if (!capabilities)
            return std::unexpected(capabilities.error());
        code += *capabilities;
    }
    code += "    context.assets = assets;\n    return context;\n}\n\n}\n";
    return code;
}

}
