#!/usr/bin/env bash
# Installs what is missing, builds the app and runs it. Arguments go to the app.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/setup.sh"
"$root/tools/build.sh" build/release -DTANDREL_BUILD_TESTS=OFF -DTANDREL_BUILD_BENCH=OFF
exec "$root/build/release/desktop/tandrel-desktop" "$@"
