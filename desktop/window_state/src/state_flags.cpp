/*
 * Turns a number into a flag set: 0 to 63 pass, 64 and above fail.
 */
#include <window_state/state_flags.h>

#include <string>

namespace window_state {

base::Result<StateFlags> state_flags_from_bits(std::uint64_t bits)
{
    if (bits & ~static_cast<std::uint64_t>(StateFlags::ALL))
        return base::fail("Invalid state flags bits: " + std::to_string(bits));
    return static_cast<StateFlags>(bits);
}

}
