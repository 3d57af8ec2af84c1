// tandrel-desktop-install FOLDER SIGNATURE < PACKAGE
//
// The root installer (see root_install.h). Exit status 0 when the folder was
// replaced; otherwise one line on standard error and status 1.
#include <cstdlib>
#include <span>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include <base/file_descriptor.h>
#include <base/result.h>
#include <updater/platform_profile.h>

#include "root_install.h"

namespace {

// base64 of the minisign public-key file, from the build (TANDREL_UPDATER_PUBKEY).
constexpr char const* built_in_pubkey = TANDREL_INSTALL_HELPER_PUBKEY;

updater::UpdateResult<> run(std::span<char const* const> arguments)
{
    auto const own_location = TRY(updater::own_install_location(TRY(updater::running_executable())));
    auto const request = TRY(updater::parse_root_install_arguments(arguments));
    return updater::install_as_root(request, own_location, STDIN_FILENO, built_in_pubkey);
}

// One line whatever the message quotes (an archive's entry names may hold
// line breaks or terminal controls).
std::string one_line(std::string_view text)
{
    std::string line;
    for (char c : text)
        line += static_cast<unsigned char>(c) < 0x20 || c == 0x7f ? '?' : c;
    return line;
}

}

int main(int argc, char** argv)
{
    // Nothing of the caller's environment reaches the code below (locale,
    // temporary folder, library settings); files it makes get no write bits
    // for group and others.
    clearenv();
    umask(022);
    auto const result =
        run(std::span<char const* const>(argv, static_cast<std::size_t>(argc)).subspan(argc > 0 ? 1 : 0));
    if (result)
        return EXIT_SUCCESS;
    base::ignore_failure(
        base::write_all(2, std::string(updater::install_helper_name) + ": " + one_line(result.error().text) + "\n"),
        "standard error is the only place to report to; the exit status still tells the failure");
    return EXIT_FAILURE;
}
