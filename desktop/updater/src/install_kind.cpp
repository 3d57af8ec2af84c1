/*
 * Tells whether an installed copy replaces itself, and otherwise words the message that sends the
 * user to the package manager.
 */
#include <updater/install_kind.h>

namespace updater {

bool updates_itself(std::string_view install_kind)
{
    return install_kind == self_updating_kind;
}

std::string package_manager_notice(std::string_view product_name, std::string_view version)
{
    return std::string(product_name) + " " + std::string(version) + " is available; update it with the system's package manager";
}

}
