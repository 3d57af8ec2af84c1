// The application's only window, as the configuration declares it
// (desktop/tandrel.conf.json.in, "app.windows"): the setup step, deep links
// and the tray find it by this label.
#pragma once

#include <string_view>

namespace desktop {

inline constexpr std::string_view main_window_label = "main";

}
