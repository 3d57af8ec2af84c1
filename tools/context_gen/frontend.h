// The front-end directory as an embedded asset table.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <base/result.h>

namespace context_gen {

struct FrontendAsset {
    std::string key;  // "/" and the path relative to the front-end directory
    std::vector<std::uint8_t> compressed;
    // For HTML pages: "'sha256-<base64>'" of each inline script, in document order.
    std::vector<std::string> script_hashes;
};

// A build setting written into the front-end's text files: every "@NAME@" becomes the value.
struct Substitution {
    std::string name;
    std::string value;
};

// Puts each substitution's value in place of its "@NAME@" in `text`.
void substitute(std::string& text, std::vector<Substitution> const& substitutions);

// Every regular file below `directory`, ordered by key. HTML, JavaScript and
// CSS files get the substitutions before their hashes are taken.
base::Result<std::vector<FrontendAsset>> read_frontend(
    std::filesystem::path const& directory, std::vector<Substitution> const& substitutions = {});

// "'sha256-" and the standard base64 of the SHA-256 digest of `text`, and "'".
std::string csp_sha256_source(std::string_view text);

}
