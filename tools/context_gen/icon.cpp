/*
 * Decodes a PNG file into 8-bit RGBA pixels through libpng's simplified API, which reads the
 * header first and the pixels in a second call.
 */
#include "icon.h"

#include <png.h>

namespace context_gen {

base::Result<RgbaImage> read_png_rgba(std::filesystem::path const& path)
{
    png_image image {};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return base::fail("cannot read the icon " + path.string() + ": " + image.message);

    // The format must be set before the size is computed, since PNG_IMAGE_SIZE depends on it: a 32
    // by 32 icon needs 32 * 32 * 4 = 4096 bytes.
    image.format = PNG_FORMAT_RGBA;
    RgbaImage rgba { image.width, image.height, std::vector<std::uint8_t>(PNG_IMAGE_SIZE(image)) };
    if (!png_image_finish_read(&image, nullptr, rgba.pixels.data(), 0, nullptr)) {
        std::string message = image.message;
        png_image_free(&image);
        return base::fail("cannot decode the icon " + path.string() + ": " + message);
    }
    return rgba;
}

}
