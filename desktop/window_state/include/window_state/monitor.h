// Whether a saved window rectangle still lies on a monitor.
#pragma once

#include <shell/app.h>

namespace window_state {

// True when a corner of the rectangle at `corner` with `size` lies inside the
// monitor's half-open rectangle. Signed 32-bit arithmetic that wraps on
// overflow, and signed comparisons, as the saved values are 32-bit.
bool intersects(shell::Monitor const& monitor, shell::PhysicalPosition corner, shell::PhysicalSize size);

}
