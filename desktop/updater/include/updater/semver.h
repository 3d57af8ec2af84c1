// Semantic versions (https://semver.org/spec/v2.0.0.html) with a total order
// that also ranks build metadata.
#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <base/result.h>

namespace updater {

struct SemanticVersion {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    std::vector<std::string> pre_release;  // identifiers, without the separating dots
    std::vector<std::string> build;

    // The canonical text, "1.2.3-beta.1+7".
    std::string text() const;
};

// Parses exactly one version: no leading "v", no surrounding spaces.
base::Result<SemanticVersion> parse_semantic_version(std::string_view);

// Major, minor and patch, then pre-release as semantic versioning orders it,
// then build metadata: none below some; identifiers left to right, all-digit
// ones by value (then fewer leading zeros first) and below all others, others by
// ASCII order; a prefix list below the longer one.
std::strong_ordering compare_versions(SemanticVersion const&, SemanticVersion const&);

inline std::strong_ordering operator<=>(SemanticVersion const& a, SemanticVersion const& b)
{
    return compare_versions(a, b);
}
inline bool operator==(SemanticVersion const& a, SemanticVersion const& b) { return compare_versions(a, b) == 0; }

}
