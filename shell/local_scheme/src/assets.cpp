// Lookups in the embedded asset table and the page hash table.
#include <shell/local_scheme/assets.h>

#include <algorithm>
#include <memory>

#include <brotli/decode.h>

namespace shell {

namespace {

struct DecoderDeleter {
    void operator()(BrotliDecoderState* state) const { BrotliDecoderDestroyInstance(state); }
};

// Decodes a whole Brotli stream (RFC 7932). Nothing when the stream is damaged or cut short.
std::optional<std::string> brotli_decompress(std::span<std::uint8_t const> compressed)
{
    std::unique_ptr<BrotliDecoderState, DecoderDeleter> decoder(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
    if (!decoder)
        return std::nullopt;

    std::string output;
    std::size_t available_in = compressed.size();
    auto const* next_in = compressed.data();
    while (true) {
        std::uint8_t buffer[16384];
        std::size_t available_out = sizeof buffer;
        auto* next_out = buffer;
        auto result =
            BrotliDecoderDecompressStream(decoder.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
        output.append(reinterpret_cast<char const*>(buffer), sizeof buffer - available_out);
        switch (result) {
        case BROTLI_DECODER_RESULT_SUCCESS:
            return output;
        case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
            continue;
        case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
        case BROTLI_DECODER_RESULT_ERROR:
            return std::nullopt;
        }
    }
}

}

std::optional<std::string> EmbeddedAssets::get(std::string_view key) const
{
    auto asset = std::ranges::find(assets, key, &Asset::key);
    if (asset == assets.end())
        return std::nullopt;
    // The table is produced by our own build step, so a stream that does not
    // decode is a broken build; it reads as a missing asset rather than a crash.
    return brotli_decompress(asset->compressed);
}

std::vector<CspHash> EmbeddedAssets::csp_hashes(std::string_view key) const
{
    std::vector<CspHash> hashes(global_hashes.begin(), global_hashes.end());
    if (auto page = std::ranges::find(page_hashes, key, &PageHashes::key); page != page_hashes.end())
        hashes.insert(hashes.end(), page->hashes.begin(), page->hashes.end());
    return hashes;
}

}
