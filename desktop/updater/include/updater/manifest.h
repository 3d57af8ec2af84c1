// The release manifest that an update endpoint serves, and the choice of the
// package for this platform.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include <updater/semver.h>
#include <updater/update_error.h>
#include <weburl/url.h>

namespace updater {

struct PlatformEntry {
    weburl::Url url;
    std::string signature;
};

struct ReleaseManifest {
    SemanticVersion version;
    std::optional<std::string> notes;
    std::optional<std::string> pub_date;  // as written, known to be an RFC 3339 date-time
    // Per-platform form when present; the top-level pair is then ignored.
    std::optional<std::map<std::string, PlatformEntry>> platforms;
    // Single-package form: the package for every platform.
    std::optional<weburl::Url> url;
    std::optional<std::string> signature;
};

// A parsed response body, and the members that appeared more than once in one
// object (each as its path of member names), which the parsed value no longer shows.
struct ManifestDocument {
    nlohmann::json value;
    std::set<std::vector<std::string>> repeated_members;
};

// Any JSON text; fails with the JSON reader's message.
base::Result<ManifestDocument> parse_manifest_document(std::string_view body);

// Reads "version" (or "name"; leading "v"s dropped), "notes", "pub_date",
// "platforms", "url" and "signature"; other members are skipped.
UpdateResult<ReleaseManifest> read_release_manifest(ManifestDocument const&);

// With a target override only that key is looked up; otherwise the first of
// `candidates` with both a URL and a signature wins.
UpdateResult<PlatformEntry> select_platform_entry(ReleaseManifest const&,
    std::optional<std::string> const& target_override, std::vector<std::string> const& candidates);

}
