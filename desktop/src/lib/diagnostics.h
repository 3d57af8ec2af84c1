// Diagnostic lines on standard error.
#pragma once

#include <string_view>

namespace desktop {

// Writes `line` and one newline to standard error with a single write, so that
// lines from different threads never interleave. Safe in a signal handler.
void write_diagnostic_line(std::string_view line);

// Same, for a line made of two parts (a fixed prefix and a text).
void write_diagnostic_line(std::string_view prefix, std::string_view text);

}
