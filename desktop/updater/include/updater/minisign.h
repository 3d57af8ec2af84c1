// Minisign signatures (Ed25519; "ED" prehashes the data with BLAKE2b-512, the
// legacy "Ed" signs the data itself), as the update packages carry them.
// File format: https://jedisct1.github.io/minisign/
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <updater/update_error.h>

namespace updater {

// Standard base64 (RFC 4648, section 4) with padding.
UpdateResult<std::vector<std::uint8_t>> decode_base64(std::string_view);
bool is_valid_utf8(std::span<std::uint8_t const>);

using KeyId = std::array<std::uint8_t, 8>;

struct MinisignPublicKey {
    std::array<std::uint8_t, 2> algorithm;
    KeyId key_id;
    std::array<std::uint8_t, 32> key;
};

struct MinisignSignature {
    std::array<std::uint8_t, 2> algorithm;
    KeyId key_id;
    std::array<std::uint8_t, 64> signature;
    std::string trusted_comment;  // without its "trusted comment: " start
    std::array<std::uint8_t, 64> global_signature;
};

// The text of a public-key file: an untrusted comment line, then the key line.
UpdateResult<MinisignPublicKey> parse_minisign_public_key(std::string_view file_text);
// The text of a signature file: untrusted comment, signature, trusted comment, global signature.
UpdateResult<MinisignSignature> parse_minisign_signature(std::string_view file_text);

UpdateResult<> verify_minisign(MinisignPublicKey const&, MinisignSignature const&, std::span<char const> data);

// Checks a package against the manifest's signature text and the configured
// public key, both base64 of the whole minisign file. Returns the signature's
// trusted comment, which the signature vouches for as much as for the data.
UpdateResult<std::string> verify_package_signature(
    std::span<char const> data, std::string_view signature_text, std::string_view pubkey_text);

// The same with the signature file's own text, as minisign writes it.
UpdateResult<std::string> verify_package_signature_file(
    std::span<char const> data, std::string_view signature_file, std::string_view pubkey_text);

}
