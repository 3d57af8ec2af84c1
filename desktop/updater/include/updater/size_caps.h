// The largest manifest and package the updater accepts.
#pragma once

#include <cstdint>

namespace updater {

// The largest package a download (and the root installer) accepts, set when
// the application is built.
inline constexpr std::uint64_t package_size_cap = (TANDREL_UPDATER_MAX_PACKAGE_BYTES);
inline constexpr std::uint64_t manifest_size_cap = std::uint64_t(1) << 20;  // 1 MiB

}
