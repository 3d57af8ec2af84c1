#include <updater/folder_at.h>

#include <cerrno>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace updater {

namespace {

// The entries of an open folder but "." and "..", read before any is removed.
std::vector<std::string> entries_of(int folder)
{
    std::vector<std::string> names;
    // closedir closes the descriptor it is given, so it gets a copy.
    int const copy = fcntl(folder, F_DUPFD_CLOEXEC, 0);
    if (copy < 0)
        return names;
    DIR* listing = fdopendir(copy);
    if (!listing) {
        close(copy);
        return names;
    }
    rewinddir(listing);
    while (dirent* entry = readdir(listing)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(std::move(name));
    }
    closedir(listing);
    return names;
}

}

base::FileDescriptor open_folder_at(int folder, std::string const& name)
{
    return base::FileDescriptor(openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

bool remove_tree_at(int folder, std::string const& name)
{
    // Files and links go at once; unlinkat refuses a folder with EISDIR.
    if (unlinkat(folder, name.c_str(), 0) == 0)
        return true;
    if (errno != EISDIR)
        return errno == ENOENT;
    auto const inner = open_folder_at(folder, name);
    if (!inner.valid())
        return false;
    bool removed = true;
    for (auto const& entry : entries_of(inner.get()))
        removed = remove_tree_at(inner.get(), entry) && removed;
    return unlinkat(folder, name.c_str(), AT_REMOVEDIR) == 0 && removed;
}

std::vector<std::string> names_starting_with(int folder, std::string const& prefix)
{
    auto names = entries_of(folder);
    std::erase_if(names, [&](std::string const& name) { return !name.starts_with(prefix); });
    return names;
}

}
