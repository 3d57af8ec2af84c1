// The desktop's colour scheme (color_scheme.cpp).
#pragma once

#include <memory>

#include <shell/backend/app_core.h>
#include <shell/window.h>

namespace shell {

// Follows the desktop's colour-scheme preference: the settings portal's
// org.freedesktop.appearance color-scheme where a portal answers with one,
// else GTK's gtk-application-prefer-dark-theme and a theme name ending in
// "-dark". Reports each change through theme_changed.
class ColorSchemeWatch;
std::unique_ptr<ColorSchemeWatch, void (*)(ColorSchemeWatch*)> watch_color_scheme(AppCore&);
Theme current_theme(ColorSchemeWatch const&);

}
