/*
 * Wraps an image's pixels in a GdkPixbuf without copying, and scales large images down through
 * such a wrapper. scaled_to_fit copies the scaled rows into a new image, so its result does not
 * depend on a pixbuf; either function gives an empty result on failure.
 */
#include "pixbuf.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace shell {

namespace {

using SharedPixels = std::shared_ptr<std::vector<std::uint8_t> const>;

}

GObjectPtr<GdkPixbuf> shared_pixbuf(Image const& icon)
{
    auto rgba = icon.rgba();
    // GdkPixbuf takes width, height and row length as int, so the width is capped at a quarter of
    // G_MAXINT to leave room for 4 bytes a pixel.
    if (icon.width() == 0 || icon.height() == 0 || icon.width() > G_MAXINT / 4 || icon.height() > G_MAXINT
        || rgba.size() != std::size_t(icon.width()) * icon.height() * 4)
        return {};
    // The bytes hold a reference to the pixels until the last pixbuf made from them goes.
    auto* keep = new SharedPixels(icon.pixels());
    g_autoptr(GBytes) bytes = g_bytes_new_with_free_func(
        rgba.data(), rgba.size(), [](gpointer pixels) { delete static_cast<SharedPixels*>(pixels); }, keep);
    return GObjectPtr<GdkPixbuf>(gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8,
        static_cast<int>(icon.width()), static_cast<int>(icon.height()), static_cast<int>(icon.width() * 4)));
}

Image scaled_to_fit(Image const& icon, std::uint32_t max_side)
{
    if (icon.width() <= max_side && icon.height() <= max_side)
        return icon;
    auto pixbuf = shared_pixbuf(icon);
    if (!pixbuf)
        return {};
    auto longest = std::max(icon.width(), icon.height());
    auto side = [&](std::uint32_t length) {
        // The product is taken in 64 bits so that it cannot overflow. A 1000 by 10 image with
        // max_side 24 becomes 24 by 1: 10 * 24 / 1000 is 0, raised to 1.
        return std::max<std::uint32_t>(1, static_cast<std::uint32_t>(std::uint64_t(length) * max_side / longest));
    };
    auto width = side(icon.width());
    auto height = side(icon.height());
    GObjectPtr<GdkPixbuf> scaled(
        gdk_pixbuf_scale_simple(pixbuf.get(), static_cast<int>(width), static_cast<int>(height), GDK_INTERP_BILINEAR));
    if (!scaled)
        return {};
    // Rows of a pixbuf may be padded; an image's are not.
    std::vector<std::uint8_t> rgba(std::size_t(width) * height * 4);
    auto const* rows = gdk_pixbuf_read_pixels(scaled.get());
    auto stride = static_cast<std::size_t>(gdk_pixbuf_get_rowstride(scaled.get()));
    for (std::uint32_t row = 0; row < height; ++row)
        std::memcpy(rgba.data() + std::size_t(row) * width * 4, rows + row * stride, std::size_t(width) * 4);
    return Image(std::move(rgba), width, height);
}

}
