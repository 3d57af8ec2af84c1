// Images for GTK and for the status area: pixbufs that share an image's
// pixels instead of copying them, and smaller copies of large images.
#pragma once

#include <cstdint>

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <shell/image.h>
#include <shell/internal/gobject_ptr.h>

namespace shell {

// A pixbuf over the image's own pixels, which it keeps alive; null for an
// image without pixels, or whose pixels are not width * height * 4 bytes.
GObjectPtr<GdkPixbuf> shared_pixbuf(Image const&);

// The image itself when neither side is longer than `max_side`, else a copy
// scaled down to fit, its sides in the same proportion (each at least 1).
Image scaled_to_fit(Image const&, std::uint32_t max_side);

}
