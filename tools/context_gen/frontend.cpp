/*
 * Turns a directory of front-end files into a table of Brotli-compressed assets, adding
 * Content-Security-Policy hashes for the inline scripts of HTML pages. Each regular file is read
 * whole, has its placeholders replaced if it is a text type, and is then compressed; an HTML page
 * is also scanned for scripts to hash. Compression and hashing both work on the replaced text, so
 * a hash matches the script held in the asset. The first failure ends the walk and no partial
 * table is returned.
 */
#include "frontend.h"

#include <algorithm>
#include <fstream>
#include <iterator>

#include <brotli/encode.h>
#include <sodium.h>

#include "inline_scripts.h"

namespace context_gen {

namespace {

base::Result<std::string> read_file(std::filesystem::path const& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return base::fail("cannot open " + path.string());
    std::string bytes { std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>() };
    if (file.bad())
        return base::fail("cannot read " + path.string());
    return bytes;
}

base::Result<std::vector<std::uint8_t>> brotli_compress(std::string_view bytes, std::string const& key)
{
    // The buffer is sized for the worst case up front because the one-shot encoder cannot grow it.
    std::vector<std::uint8_t> out(std::max<std::size_t>(BrotliEncoderMaxCompressedSize(bytes.size()), 64));
    // Goes in as the buffer's capacity and comes back as the number of bytes written, which the
    // resize below trims to.
    auto size = out.size();
    auto ok = BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, bytes.size(),
        reinterpret_cast<std::uint8_t const*>(bytes.data()), &size, out.data());
    if (!ok)
        return base::fail("cannot compress " + key);
    out.resize(size);
    return out;
}

}

std::string csp_sha256_source(std::string_view text)
{
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<unsigned char const*>(text.data()), text.size());
    // The encoded length includes the terminating NUL: 32 digest bytes give 44 characters, so the
    // array has 45. The string built below relies on that NUL.
    char base64[sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES, sodium_base64_VARIANT_ORIGINAL)];
    sodium_bin2base64(base64, sizeof base64, digest, sizeof digest, sodium_base64_VARIANT_ORIGINAL);
    return "'sha256-" + std::string(base64) + "'";
}

void substitute(std::string& text, std::vector<Substitution> const& substitutions)
{
    for (auto const& substitution : substitutions) {
        auto placeholder = "@" + substitution.name + "@";
        // The search resumes after the inserted value, so a value containing its own placeholder
        // is not expanded again and the loop ends. Substitutions run in list order, so a later one
        // does see text inserted by an earlier one.
        for (auto at = text.find(placeholder); at != std::string::npos;
            at = text.find(placeholder, at + substitution.value.size()))
            text.replace(at, placeholder.size(), substitution.value);
    }
}

base::Result<std::vector<FrontendAsset>> read_frontend(
    std::filesystem::path const& directory, std::vector<Substitution> const& substitutions)
{
    std::error_code error;
    std::filesystem::recursive_directory_iterator walk(directory, error);
    if (error)
        return base::fail("cannot read the front-end directory " + directory.string() + ": " + error.message());

    std::vector<FrontendAsset> assets;
    for (auto const& entry : walk) {
        if (!entry.is_regular_file())
            continue;
        // With the directory "web", the file "web/js/app.js" gets the key "/js/app.js"; the
        // generic form keeps forward slashes on every platform.
        auto key = "/" + entry.path().lexically_relative(directory).generic_string();
        auto bytes = read_file(entry.path());
        if (!bytes)
            return std::unexpected(bytes.error());
        // The suffix test is case-sensitive, and other files are embedded byte for byte.
        if (key.ends_with(".html") || key.ends_with(".js") || key.ends_with(".css"))
            substitute(*bytes, substitutions);
        auto compressed = brotli_compress(*bytes, key);
        if (!compressed)
            return std::unexpected(compressed.error());

        FrontendAsset asset { key, std::move(*compressed), {} };
        // Style elements use the style nonce token instead of hashes.
        if (key.ends_with(".html"))
            for (auto script : inline_scripts(*bytes))
                asset.script_hashes.push_back(csp_sha256_source(script));
        assets.push_back(std::move(asset));
    }
    // Directory iteration order is unspecified, so sorting makes the table the same for the same
    // files.
    std::ranges::sort(assets, {}, &FrontendAsset::key);
    return assets;
}

}
