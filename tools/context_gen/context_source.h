// The C++ source of the generated application context.
#pragma once

#include "frontend.h"
#include "icon.h"

#include <nlohmann/json.hpp>

namespace context_gen {

// Defines desktop::embedded_assets() and desktop::build_context() from the
// configuration, the front-end assets and the window icon. Fails on a
// configuration value it does not know or that does not parse.
std::expected<std::string, std::string> context_source(
    nlohmann::json const& config, std::vector<FrontendAsset> const& assets, RgbaImage const& icon);

}
