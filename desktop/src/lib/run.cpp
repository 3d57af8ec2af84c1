/*
 * Starts the application with the generated context builder and embedded assets.
 */
#include "run.h"

#include "context.h"

namespace desktop {

void run() { run_with(build_context, embedded_assets()); }

}
