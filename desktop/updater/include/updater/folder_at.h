// File-system work relative to an open folder that never follows a link: what
// the root installer does in folders a user might be able to change.
#pragma once

#include <string>
#include <vector>

#include <base/file_descriptor.h>

namespace updater {

// `name` inside `folder`, opened as a folder; invalid for anything else, links included.
base::FileDescriptor open_folder_at(int folder, std::string const& name);

// Removes `name` inside `folder` with everything below it; links are removed,
// never followed. False when something could not be removed.
bool remove_tree_at(int folder, std::string const& name);

// The names in `folder` that begin with `prefix`.
std::vector<std::string> names_starting_with(int folder, std::string const& prefix);

}
