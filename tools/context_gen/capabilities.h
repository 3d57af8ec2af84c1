// The permission catalogue and the page grants, resolved into the access table.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include <base/result.h>

namespace context_gen {

struct ResolvedEntry {
    std::optional<std::size_t> remote;  // index into ResolvedAccess::remote_patterns; empty for local pages
    std::vector<std::string> windows;
    std::vector<std::string> webviews;
};

struct ResolvedAccess {
    std::vector<std::string> remote_patterns;  // in order of first use
    std::map<std::string, std::vector<ResolvedEntry>> allowed;
    std::map<std::string, std::vector<ResolvedEntry>> denied;
    // Each grant's own contexts, by its identifier.
    std::map<std::string, std::vector<ResolvedEntry>> grants;
    // Per page permission ("notifications"), the entries of the pages that hold it.
    std::map<std::string, std::vector<ResolvedEntry>> page_permissions;
};

// Resolves the grants against the catalogue: grants in identifier order, each
// permission identifier expanded (sets into their members, recursively), and
// for each allowed (or denied) command one entry per context of the grant,
// local pages first and then each remote pattern in the grant's order; and
// the same entries for each page permission the grant names.
base::Result<ResolvedAccess> resolve_access(nlohmann::json const& catalogue, nlohmann::json const& grants);

// C++ statements that fill `context.catalogue` and `context.access`.
base::Result<std::string> capabilities_code(nlohmann::json const& catalogue, nlohmann::json const& grants);

}
