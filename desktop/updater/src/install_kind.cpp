#include <updater/install_kind.h>

namespace updater {

bool updates_itself(std::string_view install_kind) { return install_kind == self_updating_kind; }

std::string package_manager_notice(std::string_view product_name, std::string_view version)
{
    auto const product = std::string(product_name);
    return product + " " + std::string(version) + " is available from " + product
        + "'s package repository; the system's software updates (or sudo apt upgrade) install it";
}

}
