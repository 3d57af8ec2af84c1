// The C++ source of the generated application context.
#pragma once

#include "frontend.h"
#include "icon.h"

#include <nlohmann/json.hpp>

namespace context_gen {

// What the page grants are built from, and the page API scripts in injection order.
struct PageAccess {
    nlohmann::json catalogue;
    nlohmann::json grants;
    std::vector<std::string> page_api_scripts;
};

// Defines desktop::embedded_assets() and desktop::build_context() from the
// configuration, the front-end assets, the window icon and the page access.
// Fails on a configuration value it does not know or that does not parse.
std::expected<std::string, std::string> context_source(nlohmann::json const& config,
    std::vector<FrontendAsset> const& assets, RgbaImage const& icon, PageAccess const& access = {});

}
