// Counts every allocation through operator new in the benchmark process, so a
// benchmark can report allocations per call. Linking this library replaces the
// global operator new and delete.
#pragma once

#include <cstddef>

// Allocations made so far, by any thread.
std::size_t allocation_count();
