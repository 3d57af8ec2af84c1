// What the tests of the page API in the real web view share: the shell's page
// API script as the application's build makes it, and access tables for local
// pages.
#pragma once

#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <string_view>

#include <gtk/gtk_app.h>

#include <shell/access/access.h>
#include <shell/bridge/bridge.h>

inline std::string read_file(char const* path)
{
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The shell's page API script with the product's globals in place.
inline std::string shell_page_api_script()
{
    auto script = read_file(SHELL_PAGE_API_SCRIPT);
    auto names = product_names();
    for (auto [placeholder, name] : { std::pair { "@BRIDGE_GLOBAL@", names.bridge_global },
             std::pair { "@PAGE_API_GLOBAL@", names.page_api_global } })
        for (auto at = script.find(placeholder); at != std::string::npos; at = script.find(placeholder))
            script.replace(at, std::string_view(placeholder).size(), name);
    return script;
}

// Local pages in the window "main" may call these.
inline shell::AccessTable local_access(std::initializer_list<char const*> keys)
{
    shell::AccessTable table;
    for (auto key : keys)
        table.allowed.emplace(key, std::vector<shell::AccessEntry> { { std::nullopt, { "main" }, {} } });
    return table;
}

// Local pages may call every command of the modules named.
inline shell::AccessTable access_to(std::initializer_list<std::string_view> modules)
{
    shell::AccessTable table;
    for (auto const& key : shell::core_command_keys())
        for (auto module : modules)
            if (key.starts_with("plugin:" + std::string(module) + "|"))
                table.allowed.emplace(key, std::vector<shell::AccessEntry> { { std::nullopt, { "main" }, {} } });
    return table;
}
