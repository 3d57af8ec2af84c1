// Images: 32-bit RGBA pixels, and PNG decoding.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include <base/result.h>

namespace shell {

// 32-bit RGBA pixels, row by row.
struct Icon {
    std::vector<std::uint8_t> rgba;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool operator==(Icon const&) const = default;
};

// The most pixels an image may have, decoded or made: 64 megapixels.
inline constexpr std::uint64_t max_image_pixels = 64ull * 1024 * 1024;

// Decodes a PNG file of any colour type into 8-bit RGBA, refusing images of
// more than max_image_pixels before any pixel memory is taken, and files whose
// ancillary chunks would take more than a few megabytes.
base::Result<Icon> decode_png(std::span<std::uint8_t const> png);

// An image from RGBA pixels: `rgba` must hold exactly width * height * 4 bytes.
base::Result<Icon> make_image(std::vector<std::uint8_t> rgba, std::uint32_t width, std::uint32_t height);

}
