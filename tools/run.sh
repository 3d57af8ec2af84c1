#!/usr/bin/env bash
# Installs what is missing, builds the app and runs it. Arguments go to the app.
# The app has a build folder of its own, so this never changes what the test
# command builds and runs.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/setup.sh"
"$root/tools/build.sh" build/app -DTANDREL_BUILD_TESTS=OFF -DTANDREL_BUILD_BENCH=OFF
exec "$root/build/app/desktop/tandrel-desktop" "$@"
