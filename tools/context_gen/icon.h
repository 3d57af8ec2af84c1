// Decoding the window icon at build time.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

namespace context_gen {

struct RgbaImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> pixels;  // RGBA, row by row
};

std::expected<RgbaImage, std::string> read_png_rgba(std::filesystem::path const& path);

}
