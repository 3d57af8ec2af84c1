// Replacing a file so that a reader, or the next start after a crash, finds
// either the old content or the new one whole, never a mix.
#pragma once

#include <filesystem>
#include <string_view>

#include <sys/types.h>

#include <base/result.h>

namespace base {

// Writes `content` to "<path>.tmp" (created anew with `mode` before the
// process's file-creation mask, never through a link), flushes it to disk,
// renames it over `path` and flushes the folder's entry. The caller
// serialises writes to one path: a crash leaves at most the one temporary
// file, which the next write replaces. On failure `path` is as it was and
// no temporary file stays.
Result<> replace_file(std::filesystem::path const& path, std::string_view content, mode_t mode);

}
