// The application context, generated at build time from the embedded
// configuration, the front-end directory and the window icon.
#pragma once

#include <shell/app.h>
#include <shell/local_scheme/assets.h>

namespace desktop {

// The compressed asset table, the global hash list and the page hash table.
shell::EmbeddedAssets const& embedded_assets();

// Fills the configuration record, the package information and the window icon
// from the configured values. Reports no error: a value that does not parse
// aborts the process.
shell::Context build_context(shell::EmbeddedAssets const& assets);

}
