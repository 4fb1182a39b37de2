#!/usr/bin/env bash
# test.sh [CTEST ARGS...] - sets up (packages, Release build in build/) and runs the whole
# suite through CTest: unit tests, window tests on the offscreen platform, and the
# end-to-end scenarios, each of which starts its own Xvfb.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
velmora_setup
cd "$velmora_build_dir"
exec ctest --output-on-failure -j "${VELMORA_TEST_JOBS:-$(nproc)}" "$@"
