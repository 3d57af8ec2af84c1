// The "deep-link" host extension: hands links of the application's own scheme
// to the running application.
#pragma once

#include <shell/app.h>

namespace desktop {

// Each hand-over of links by the system is emitted as the deep-link event (a
// JSON array of the URLs, in the order given) and then becomes the current
// links, which pages may read with the "get_current" command.
shell::Extension deep_link_extension();

}
