/*
 * Decodes a PNG held in memory into RGBA pixels through libpng's simplified API.
 */
#include <png.h>

#include <shell/image.h>

namespace shell {

base::Result<Icon> decode_png(std::span<std::uint8_t const> bytes)
{
    png_image image {};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()))
        return base::fail(std::string("cannot decode the PNG image: ") + image.message);
    // Must precede PNG_IMAGE_SIZE, which follows the format: at four bytes a pixel, 2 by 3 pixels
    // take 24 bytes.
    image.format = PNG_FORMAT_RGBA;
    Icon icon;
    icon.width = image.width;
    icon.height = image.height;
    icon.rgba.resize(PNG_IMAGE_SIZE(image));
    // Stride 0 means tightly packed rows.
    if (!png_image_finish_read(&image, nullptr, icon.rgba.data(), 0, nullptr)) {
        std::string message = image.message;
        png_image_free(&image);
        return base::fail("cannot decode the PNG image: " + message);
    }
    return icon;
}

}
