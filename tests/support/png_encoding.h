// PNG files for tests, written by libpng.
#pragma once

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>
#include <png.h>

// A PNG of the pixels (RGBA or gray, as `format` says).
inline std::vector<std::uint8_t> encode_png(std::vector<std::uint8_t> const& pixels, std::uint32_t width,
    std::uint32_t height, png_uint_32 format = PNG_FORMAT_RGBA)
{
    png_image image {};
    image.version = PNG_IMAGE_VERSION;
    image.width = width;
    image.height = height;
    image.format = format;
    png_alloc_size_t size = 0;
    EXPECT_TRUE(png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr));
    std::vector<std::uint8_t> png(size);
    EXPECT_TRUE(png_image_write_to_memory(&image, png.data(), &size, 0, pixels.data(), 0, nullptr));
    png.resize(size);
    return png;
}

// One shade of gray: large images that compress to little.
inline std::vector<std::uint8_t> plain_gray_png(std::uint32_t width, std::uint32_t height, std::uint8_t shade = 200)
{
    return encode_png(std::vector<std::uint8_t>(std::size_t(width) * height, shade), width, height, PNG_FORMAT_GRAY);
}
