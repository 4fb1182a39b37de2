#!/usr/bin/env bash
# The window shows the theme's icon "velmora": here the 48 x 48 hicolor PNG, found through
# XDG_DATA_DIRS as an installed copy has it.
. "$(dirname "$0")/lib.sh"
e2e_init "$1"
source_root="$(cd "$(dirname "$0")/../.." && pwd)"
mkdir -p "$E2E_DIR/share/icons/hicolor/48x48/apps"
cp "$source_root/res/desktop/velmora.png" "$E2E_DIR/share/icons/hicolor/48x48/apps/"
chmod -R a+rX "$E2E_DIR/share"
export XDG_DATA_DIRS="$E2E_DIR/share:/usr/share"
e2e_start

# _NET_WM_ICON holds width, height, then the pixels, for each size offered: one of 48 x 48.
icon=$(xprop -id "$E2E_WID" -notype 32c _NET_WM_ICON)
e2e_log "${icon:0:80}"
grep -q '= 48, 48,' <<<"$icon" || e2e_fail "the window has no 48 x 48 icon: ${icon:0:80}"
e2e_running || e2e_fail "the program ended"
