#include "gtk_backend.h"

namespace shell {

// Placeholder until the status-area item lands: the tray is accepted and not shown.
Result<> GtkBackend::create_tray(std::shared_ptr<TrayState> const& tray)
{
    tray->native = std::make_unique<NativeTray>();
    return {};
}

}
