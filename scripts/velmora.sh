#!/usr/bin/env bash
# velmora.sh [FILE] - sets up (packages, Release build in build/) and starts the viewer on
# FILE, or on the bundled sample text when no file is named.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
velmora_setup
if [ "$#" -eq 0 ]; then
    set -- "$velmora_root/res/sample.txt"
fi
exec "$velmora_build_dir/velmora" "$@"
