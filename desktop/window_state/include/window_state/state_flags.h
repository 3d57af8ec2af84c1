// Which aspects of a window are saved and restored.
#pragma once

#include <cstdint>

#include <base/result.h>

namespace window_state {

enum class StateFlags : std::uint32_t {
    SIZE = 1,      // inner size
    POSITION = 2,  // outer position
    MAXIMIZED = 4,
    VISIBLE = 8,
    DECORATIONS = 16,
    FULLSCREEN = 32,
    ALL = 63,
};

constexpr StateFlags operator|(StateFlags a, StateFlags b)
{
    return static_cast<StateFlags>(static_cast<std::uint32_t>(a) | static_cast<std::uint32_t>(b));
}

// Whether the set holds any of `flags`.
constexpr bool has(StateFlags set, StateFlags flags)
{
    return (static_cast<std::uint32_t>(set) & static_cast<std::uint32_t>(flags)) != 0;
}

// A set from its bits. Any bit above the sixth makes the pattern invalid:
// "Invalid state flags bits: <bits>".
base::Result<StateFlags> state_flags_from_bits(std::uint64_t bits);

}
