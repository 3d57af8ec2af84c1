// The update check: asks the configured endpoints for a release manifest and
// decides whether it offers a newer release for this platform.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <shell/app.h>
#include <updater/config.h>
#include <updater/manifest.h>
#include <updater/platform_profile.h>
#include <updater/semver.h>
#include <updater/update_error.h>
#include <updater/update_record.h>

namespace updater {

// True when the release should be installed over the running version.
using VersionComparison = std::function<bool(SemanticVersion const& current, ReleaseManifest const& release)>;

struct UpdateChecker {
    std::vector<weburl::Url> endpoints;
    SemanticVersion current_version;
    std::string os_name;
    std::string arch_name;
    std::string package_kind;
    std::optional<std::string> target_override;
    RequestSettings request;               // headers, time-out, proxy, no-proxy flag
    VersionComparison version_comparison;  // unset: newer by version order
    std::string pubkey;
    std::filesystem::path install_location;
};

// From the application's updater section, its package version and the running executable.
UpdateResult<UpdateChecker> make_update_checker(shell::AppHandle const&);

UpdateResult<UpdateChecker> make_update_checker(UpdaterConfig const&, std::string_view current_version,
    std::filesystem::path const& executable, PlatformProfile const&);

// Blocks the calling thread while the endpoints are asked in turn. No value
// means no update: the endpoint said so (204) or the release is not newer.
UpdateResult<std::optional<UpdateRecord>> check_for_update(UpdateChecker const&);

// The endpoint's text with its placeholders replaced, before it is parsed again.
std::string expand_endpoint_template(std::string_view endpoint, std::string_view current_version,
    std::string_view target, std::string_view arch, std::string_view package_kind);

}
