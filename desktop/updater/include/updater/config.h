// The "updater" section of the configuration record.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include <updater/update_error.h>
#include <weburl/url.h>

namespace updater {

struct UpdaterConfig {
    std::vector<weburl::Url> endpoints;                 // tried in this order
    std::string pubkey;                                 // base64 of a whole minisign public-key file
    nlohmann::json windows = nlohmann::json::object();  // read but without effect on this platform
};

// Reads the section: "endpoints" (absolute "https" URLs), "pubkey", "windows".
// A missing section (nullptr) gives an empty configuration.
UpdateResult<UpdaterConfig> read_updater_config(nlohmann::json const* section);

}
