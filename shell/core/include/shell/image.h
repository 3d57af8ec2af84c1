// Images: 32-bit RGBA pixels, and PNG decoding.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include <base/result.h>

namespace shell {

// An image: 32-bit RGBA pixels, row by row. The pixels never change once the
// image is made, and every copy of an image holds the same pixels: the menus
// a backend is shown, a tray's record and the backends' own copies of them
// take no pixel memory of their own.
class Image {
public:
    Image() = default;  // no pixels
    // Takes the pixels as they are; make_image checks them against the size.
    Image(std::vector<std::uint8_t> rgba, std::uint32_t width, std::uint32_t height);

    std::span<std::uint8_t const> rgba() const;
    std::uint32_t width() const { return width_; }
    std::uint32_t height() const { return height_; }
    // The shared pixels, for whoever has to keep them alive (null: none).
    std::shared_ptr<std::vector<std::uint8_t> const> const& pixels() const { return pixels_; }

    // Equal sizes and equal pixels, shared or not.
    bool operator==(Image const&) const;

private:
    std::shared_ptr<std::vector<std::uint8_t> const> pixels_;
    std::uint32_t width_ = 0;
    std::uint32_t height_ = 0;
};

// The most pixels an image may have, decoded or made: 64 megapixels.
inline constexpr std::uint64_t max_image_pixels = 64ull * 1024 * 1024;

// What a PNG file's header (its IHDR chunk) says: how large the image is.
struct PngHeader {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// Reads the signature and the header chunk only, checksum included, so that
// an image's size can be checked before any of its pixels are decoded.
base::Result<PngHeader> read_png_header(std::span<std::uint8_t const> png);

// Decodes a PNG file of any colour type into 8-bit RGBA, refusing images of
// more than max_image_pixels before any pixel memory is taken, and files whose
// ancillary chunks would take more than a few megabytes.
base::Result<Image> decode_png(std::span<std::uint8_t const> png);

// An image from RGBA pixels: `rgba` must hold exactly width * height * 4 bytes.
base::Result<Image> make_image(std::vector<std::uint8_t> rgba, std::uint32_t width, std::uint32_t height);

}
