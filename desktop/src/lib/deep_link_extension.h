// The "deep-link" host extension: hands links of the application's own scheme
// to the running application.
#pragma once

#include <shell/app.h>

namespace desktop {

// For now the extension only registers its name; link delivery comes with the
// deep-link work.
shell::Extension deep_link_extension();

}
