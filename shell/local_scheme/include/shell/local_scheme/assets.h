// Embedded assets: the Brotli-compressed asset table and the page hash table.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace shell {

struct Asset {
    std::string_view key;                      // "/index.html"
    std::span<std::uint8_t const> compressed;  // Brotli
};

enum class CspHashKind { Script, Style };

struct CspHash {
    CspHashKind kind;
    std::string_view source;  // "'sha256-...'"
};

struct PageHashes {
    std::string_view key;
    std::span<CspHash const> hashes;
};

struct EmbeddedAssets {
    std::span<Asset const> assets;
    std::span<CspHash const> global_hashes;
    std::span<PageHashes const> page_hashes;

    // The decompressed bytes of the asset, or nothing when the key is absent.
    std::optional<std::string> get(std::string_view key) const;
    // The global hash list followed by the page's own hash sources.
    std::vector<CspHash> csp_hashes(std::string_view key) const;
};

// Placeholder texts that HTML assets may carry as the value of a nonce attribute.
inline constexpr std::string_view script_nonce_token = "__SHELL_SCRIPT_NONCE__";
inline constexpr std::string_view style_nonce_token = "__SHELL_STYLE_NONCE__";

}
