// Letting a failure go on purpose, for calls that report it as a flag or as a
// C status rather than as a Result (see ignore_failure in result.h for those).
// The caller states `why` nothing is lost when the call fails; it is there for
// the reader, so it is not used.
#pragma once

#include <string_view>

namespace base {

// A call that answers false when it fails.
inline void ignore_false(bool, [[maybe_unused]] std::string_view why) noexcept { }

// A C call's status: -1, with errno set, when it fails.
inline void ignore_status(long, [[maybe_unused]] std::string_view why) noexcept { }

}
