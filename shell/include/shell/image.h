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
};

// Decodes a PNG file of any colour type into 8-bit RGBA.
base::Result<Icon> decode_png(std::span<std::uint8_t const> png);

}
