// Decoding the window icon at build time.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <base/result.h>

namespace context_gen {

struct RgbaImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> pixels;  // RGBA, row by row
};

base::Result<RgbaImage> read_png_rgba(std::filesystem::path const& path);

}
