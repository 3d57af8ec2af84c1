// Images: PNG decoding through libpng with limits set before any data is read,
// and images made from RGBA pixels.
#include <shell/image.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <string>

#include <png.h>

namespace shell {

namespace {

// Each side of a PNG may be at most this long; the pixel count is checked on its own.
constexpr png_uint_32 max_side = 1'000'000;
// Ancillary chunks kept (text, sPLT, unknown ones) and the memory one chunk may take.
constexpr png_uint_32 max_cached_chunks = 128;
constexpr png_alloc_size_t max_chunk_bytes = 8 * 1024 * 1024;

struct Reader {
    std::span<std::uint8_t const> bytes;
    std::size_t offset = 0;
    std::string error;
    std::jmp_buf jump;
};

// libpng reports errors through this and must not return to it.
[[noreturn]] void on_error(png_structp png, png_const_charp message)
{
    auto& reader = *static_cast<Reader*>(png_get_error_ptr(png));
    reader.error = message ? message : "unknown error";
    std::longjmp(reader.jump, 1);
}

void on_warning(png_structp, png_const_charp) { }

void read_bytes(png_structp png, png_bytep out, png_size_t count)
{
    auto& reader = *static_cast<Reader*>(png_get_io_ptr(png));
    if (count > reader.bytes.size() - reader.offset)
        png_error(png, "the data ends inside the image");
    std::memcpy(out, reader.bytes.data() + reader.offset, count);
    reader.offset += count;
}

// Every colour type and depth as 8-bit RGBA, without gamma changes.
void ask_for_rgba(png_structp png, png_infop info)
{
    auto colour = png_get_color_type(png, info);
    if (colour == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(png);
    if (colour == PNG_COLOR_TYPE_GRAY && png_get_bit_depth(png, info) < 8)
        png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS))
        png_set_tRNS_to_alpha(png);
    if (png_get_bit_depth(png, info) == 16)
        png_set_scale_16(png);
    if (colour == PNG_COLOR_TYPE_GRAY || colour == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(png);
    if (!(colour & PNG_COLOR_MASK_ALPHA) && !png_get_valid(png, info, PNG_INFO_tRNS))
        png_set_filler(png, 0xff, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
}

// Runs between setjmp and the end of decoding: only trivially destructible
// locals may live here, as a longjmp skips destructors.
bool decode_into(
    png_structp png, png_infop info, Reader& reader, std::vector<std::uint8_t>& rgba, std::vector<png_bytep>& rows)
{
    if (setjmp(reader.jump))
        return false;
    png_set_user_limits(png, max_side, max_side);
    png_set_chunk_cache_max(png, max_cached_chunks);
    png_set_chunk_malloc_max(png, max_chunk_bytes);
    png_set_read_fn(png, &reader, read_bytes);
    png_read_info(png, info);
    // The size was checked from the header before libpng was started.
    auto width = png_get_image_width(png, info);
    auto height = png_get_image_height(png, info);
    ask_for_rgba(png, info);
    if (png_get_rowbytes(png, info) != std::size_t(width) * 4) {
        reader.error = "the image cannot be read as 8-bit RGBA";
        return false;
    }
    rgba.resize(std::size_t(width) * height * 4);
    rows.resize(height);
    for (png_uint_32 row = 0; row < height; ++row)
        rows[row] = rgba.data() + std::size_t(row) * width * 4;
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    return true;
}

}

base::Result<PngHeader> read_png_header(std::span<std::uint8_t const> bytes)
{
    // The signature, then the first chunk, which must be the header: its
    // length (13), its type, the width and the height, each 4 bytes, big-endian.
    if (bytes.size() < 8 || png_sig_cmp(bytes.data(), 0, 8) != 0)
        return base::fail("cannot decode the PNG image: it does not start with the PNG signature");
    auto number = [&](std::size_t offset) {
        return std::uint32_t(bytes[offset]) << 24 | std::uint32_t(bytes[offset + 1]) << 16
            | std::uint32_t(bytes[offset + 2]) << 8 | std::uint32_t(bytes[offset + 3]);
    };
    constexpr std::uint8_t header_type[] = { 'I', 'H', 'D', 'R' };
    if (bytes.size() < 24 || number(8) != 13
        || !std::equal(std::begin(header_type), std::end(header_type), bytes.begin() + 12))
        return base::fail("cannot decode the PNG image: it does not start with an image header");
    PngHeader header { .width = number(16), .height = number(20) };
    if (header.width == 0 || header.height == 0 || header.width > max_side || header.height > max_side)
        return base::fail("cannot decode the PNG image: its header gives a size of " + std::to_string(header.width)
            + " by " + std::to_string(header.height) + " pixels");
    if (std::uint64_t(header.width) * header.height > max_image_pixels)
        return base::fail("cannot decode the PNG image: the image has more than 64 megapixels");
    return header;
}

base::Result<Image> decode_png(std::span<std::uint8_t const> bytes)
{
    auto header = TRY(read_png_header(bytes));
    Reader reader { .bytes = bytes, .offset = 0, .error = {}, .jump = {} };
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &reader, on_error, on_warning);
    if (!png)
        return base::fail("cannot decode the PNG image: out of memory");
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return base::fail("cannot decode the PNG image: out of memory");
    }
    std::vector<std::uint8_t> rgba;
    std::vector<png_bytep> rows;
    bool decoded = decode_into(png, info, reader, rgba, rows);
    png_destroy_read_struct(&png, &info, nullptr);
    if (!decoded)
        return base::fail("cannot decode the PNG image: " + reader.error);
    return Image(std::move(rgba), header.width, header.height);
}

base::Result<Image> make_image(std::vector<std::uint8_t> rgba, std::uint32_t width, std::uint32_t height)
{
    if (width == 0 || height == 0)
        return base::fail("an image needs a width and a height above 0");
    if (std::uint64_t(width) * height > max_image_pixels)
        return base::fail("the image has more than 64 megapixels");
    auto expected = std::uint64_t(width) * height * 4;
    if (rgba.size() != expected)
        return base::fail("the image needs " + std::to_string(expected) + " bytes (width * height * 4), not "
            + std::to_string(rgba.size()));
    return Image(std::move(rgba), width, height);
}

Image::Image(std::vector<std::uint8_t> rgba, std::uint32_t width, std::uint32_t height)
    : pixels_(std::make_shared<std::vector<std::uint8_t> const>(std::move(rgba)))
    , width_(width)
    , height_(height)
{
}

std::span<std::uint8_t const> Image::rgba() const
{
    if (!pixels_)
        return {};
    return *pixels_;
}

bool Image::operator==(Image const& other) const
{
    if (width_ != other.width_ || height_ != other.height_)
        return false;
    if (pixels_ == other.pixels_)
        return true;
    return std::ranges::equal(rgba(), other.rgba());
}

}
