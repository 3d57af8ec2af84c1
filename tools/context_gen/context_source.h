// The C++ source of the generated application context.
#pragma once

#include <nlohmann/json.hpp>

#include "frontend.h"
#include "icon.h"

namespace context_gen {

// The names the application gives the shell's parts (shell::ShellNames).
struct ShellNames {
    std::string local_scheme;
    std::string bridge_global;
    std::string page_api_global;
    std::string file_scheme;
};

// What the page grants are built from, the page API scripts in injection
// order, and the names pages see.
struct PageAccess {
    nlohmann::json catalogue;
    nlohmann::json grants;
    std::vector<std::string> page_api_scripts;
    ShellNames names;
};

// Defines desktop::embedded_assets() and desktop::build_context() from the
// configuration, the front-end assets, the window icon and the page access.
// Fails on a configuration value it does not know or that does not parse.
base::Result<std::string> context_source(nlohmann::json const& config, std::vector<FrontendAsset> const& assets,
    RgbaImage const& icon, PageAccess const& access = {});

}
