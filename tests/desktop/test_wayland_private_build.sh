#!/usr/bin/env bash
# The Wayland scenario with the viewer in a folder only its owner may enter, as a build
# folder in a clone made under mktemp -d is: the scenario's user, who runs the viewer,
# cannot read it there.
set -euo pipefail
exe=${1:?path of the velmora executable}
private=$(mktemp -d "${TMPDIR:-/tmp}/velmora-build.XXXXXX")
trap 'rm -rf "$private"' EXIT
chmod 700 "$private"
cp "$exe" "$private/velmora"
bash "$(dirname "$0")/test_wayland_sway.sh" "$private/velmora"
