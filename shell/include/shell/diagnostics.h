// Diagnostic lines on standard error.
#pragma once

#include <concepts>
#include <span>
#include <string_view>

namespace shell {

// Writes the parts one after another, and one newline, to standard error with
// a single write, so that lines of different threads never interleave. A line
// of up to 512 bytes with its newline is put together on the stack, which makes
// it safe in a signal handler; a longer one that finds no memory is not written.
void write_diagnostic_line(std::span<std::string_view const> parts) noexcept;

template<class... Parts>
    requires(sizeof...(Parts) > 0 && (std::convertible_to<Parts const&, std::string_view> && ...))
void write_diagnostic_line(Parts const&... parts) noexcept
{
    std::string_view const views[] { std::string_view(parts)... };
    write_diagnostic_line(std::span<std::string_view const>(views));
}

}
