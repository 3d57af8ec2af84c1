// Minisign public-key and signature files, and their verification on libsodium.
// Format: https://jedisct1.github.io/minisign/ ("Signature format").

#include <updater/minisign.h>

#include <algorithm>
#include <cstring>

#include <sodium.h>

#include <ascii/ascii.h>
#include <base/result.h>

namespace updater {

namespace {

constexpr std::string_view invalid_encoding = "Invalid encoding in minisign data";
constexpr std::string_view unsupported_algorithm = "This signature algorithm is not supported by this implementation";
constexpr std::string_view different_key = "The signature was created with a different key than the one provided";
constexpr std::string_view verification_failed = "The signature verification failed";
// The trailing space belongs to the prefix: it is required when matching and cut off with it, so
// it is not part of the signed comment.
constexpr std::string_view trusted_comment_start = "trusted comment: ";

std::unexpected<UpdateError> minisign_error(std::string_view text) { return update_error(std::string(text)); }

// Lines without their line break; a carriage return before it is dropped too.
std::vector<std::string_view> split_lines(std::string_view text)
{
    // The lines are views into the caller's text and must not outlive it. "a\nb\n" gives two
    // lines, since a final line break opens no further one, and empty text gives none.
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        auto const end = text.find('\n');
        auto line = text.substr(0, end);
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

// A base64 line of the file that must hold exactly `length` bytes.
UpdateResult<std::vector<std::uint8_t>> decode_line(std::string_view line, std::size_t length)
{
    // Trailing spaces and tabs are tolerated, but the decoded size must match exactly. The fixed
    // offsets used by copy_bytes rely on that.
    auto bytes = decode_base64(ascii::trim_end(line, " \t"));
    if (!bytes || bytes->size() != length)
        return minisign_error(invalid_encoding);
    return bytes;
}

// Accepts "Ed", a signature over the data itself, and "ED", a signature over its hash.
bool is_supported_algorithm(std::array<std::uint8_t, 2> const& algorithm)
{
    return algorithm[0] == 'E' && (algorithm[1] == 'd' || algorithm[1] == 'D');
}

// Looks at the second letter alone, so it is meaningful only after is_supported_algorithm has
// accepted the pair, as the parsers do.
bool is_prehashed(std::array<std::uint8_t, 2> const& algorithm) { return algorithm[1] == 'D'; }

// The size of the target array decides how many bytes are copied. Nothing is checked here: offset
// + N must not exceed the size of the source, which callers ensure through decode_line's exact
// length.
template<std::size_t N>
void copy_bytes(std::array<std::uint8_t, N>& to, std::vector<std::uint8_t> const& from, std::size_t offset)
{
    std::copy_n(from.begin() + static_cast<std::ptrdiff_t>(offset), N, to.begin());
}

// Base64, then UTF-8: the step both the key and the signature text go through.
UpdateResult<std::string> decode_file_text(std::string_view encoded)
{
    // Text that is not base64 returns the decoder's own error; the longer message below is for
    // base64 that decodes to something other than text.
    auto bytes = TRY(decode_base64(encoded));
    if (!is_valid_utf8(bytes)) {
        return update_error("Could not decode the signature \"" + std::string(encoded)
            + "\": check that it is valid base64 text, and that it holds the content of the signature file (.sig) made "
              "by "
              "the release tool, given as a string");
    }
    return std::string(bytes.begin(), bytes.end());
}

}

UpdateResult<MinisignPublicKey> parse_minisign_public_key(std::string_view file_text)
{
    auto const lines = split_lines(file_text);
    if (lines.size() < 2)
        return minisign_error(invalid_encoding);
    // 42 bytes are 2 of algorithm, 8 of key id and 32 of key, hence the offsets 0, 2 and 10.
    auto const bytes = TRY(decode_line(lines[1], 42));
    MinisignPublicKey key;
    copy_bytes(key.algorithm, bytes, 0);
    copy_bytes(key.key_id, bytes, 2);
    copy_bytes(key.key, bytes, 10);
    if (!is_supported_algorithm(key.algorithm))
        return minisign_error(unsupported_algorithm);
    return key;
}

UpdateResult<MinisignSignature> parse_minisign_signature(std::string_view file_text)
{
    auto const lines = split_lines(file_text);
    // The four lines are a free comment, the data signature, the trusted comment and the global
    // signature. Fewer is an encoding error; more are ignored.
    if (lines.size() < 4)
        return minisign_error(invalid_encoding);
    // 74 bytes are 2 of algorithm, 8 of key id and 64 of signature.
    auto const signature_bytes = TRY(decode_line(lines[1], 74));
    if (!lines[2].starts_with(trusted_comment_start))
        return minisign_error(invalid_encoding);
    auto const global_bytes = TRY(decode_line(lines[3], 64));

    MinisignSignature signature;
    copy_bytes(signature.algorithm, signature_bytes, 0);
    copy_bytes(signature.key_id, signature_bytes, 2);
    copy_bytes(signature.signature, signature_bytes, 10);
    // Taken without trimming, so trailing spaces survive: the global signature is computed over
    // these bytes, and a changed one would make it fail.
    signature.trusted_comment = lines[2].substr(trusted_comment_start.size());
    copy_bytes(signature.global_signature, global_bytes, 0);
    if (!is_supported_algorithm(signature.algorithm))
        return minisign_error(unsupported_algorithm);
    return signature;
}

// Succeeds only if both signatures verify under the same key: first the one over the data, then
// the one over that signature and the trusted comment.
UpdateResult<> verify_minisign(
    MinisignPublicKey const& key, MinisignSignature const& signature, std::span<char const> data)
{
    // A negative result means the library is unusable. Repeated calls are fine, as sodium_init
    // returns 1 when it is already initialised.
    if (sodium_init() < 0)
        return minisign_error(verification_failed);
    // The id is an unsigned label in the file, so a match proves nothing. The comparison gives a
    // clearer message than a failed verification when the wrong key is configured.
    if (key.key_id != signature.key_id)
        return minisign_error(different_key);

    auto const* data_bytes = reinterpret_cast<unsigned char const*>(data.data());
    int status;
    // The signature's algorithm decides, not the key's, so a key marked "Ed" also verifies
    // prehashed signatures.
    if (is_prehashed(signature.algorithm)) {
        std::array<unsigned char, crypto_generichash_BYTES_MAX> digest;
        // The signer signs a 64-byte BLAKE2b digest. Another length would give a different digest,
        // not a shortened one, and no signature would match.
        static_assert(crypto_generichash_BYTES_MAX == 64);
        crypto_generichash(digest.data(), digest.size(), data_bytes, data.size(), nullptr, 0);
        status = crypto_sign_verify_detached(signature.signature.data(), digest.data(), digest.size(), key.key.data());
    } else {
        status = crypto_sign_verify_detached(signature.signature.data(), data_bytes, data.size(), key.key.data());
    }
    if (status != 0)
        return minisign_error(verification_failed);

    // The global signature covers the data signature and the trusted comment,
    // so neither can be swapped for another.
    std::vector<unsigned char> signed_comment(signature.signature.begin(), signature.signature.end());
    // The order matters: the 64 signature bytes come first, then the comment without its prefix. A
    // 10-byte comment makes a message of 74 bytes.
    signed_comment.insert(signed_comment.end(), signature.trusted_comment.begin(), signature.trusted_comment.end());
    if (crypto_sign_verify_detached(
            signature.global_signature.data(), signed_comment.data(), signed_comment.size(), key.key.data())
        != 0)
        return minisign_error(verification_failed);
    return {};
}

namespace {

// The configuration's form of a key: base64 of the whole public-key file. Read
// before the signature, so a build without a usable key fails on the key.
UpdateResult<MinisignPublicKey> configured_key(std::string_view pubkey_text)
{
    auto const key_file = TRY(decode_file_text(pubkey_text));
    return parse_minisign_public_key(key_file);
}

// Hands out the trusted comment only after verification, so a caller that receives one knows the
// key's owner signed it together with this data.
UpdateResult<std::string> verify_against(
    std::span<char const> data, MinisignPublicKey const& key, std::string_view signature_file)
{
    auto signature = TRY(parse_minisign_signature(signature_file));
    TRY(verify_minisign(key, signature, data));
    return std::move(signature.trusted_comment);
}

}

// Takes the signature file's text as it is, whereas verify_package_signature takes it wrapped in
// base64 once more. The public key is wrapped in both cases.
UpdateResult<std::string> verify_package_signature_file(
    std::span<char const> data, std::string_view signature_file, std::string_view pubkey_text)
{
    auto const key = TRY(configured_key(pubkey_text));
    return verify_against(data, key, signature_file);
}

UpdateResult<std::string> verify_package_signature(
    std::span<char const> data, std::string_view signature_text, std::string_view pubkey_text)
{
    auto const key = TRY(configured_key(pubkey_text));
    auto const signature_file = TRY(decode_file_text(signature_text));
    return verify_against(data, key, signature_file);
}

}
