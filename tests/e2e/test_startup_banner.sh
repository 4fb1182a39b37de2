#!/usr/bin/env bash
# Start-up with no file: the window covers the whole screen in the full-screen state, the
# banner stands in purple in the top line on black, and nothing else is drawn.
. "$(dirname "$0")/lib.sh"
e2e_init "$1"
e2e_start

geometry=$(xdotool getwindowgeometry "$E2E_WID")
e2e_log "$geometry"
grep -q 'Position: 0,0' <<<"$geometry" || e2e_fail "window not at 0,0: $geometry"
grep -q 'Geometry: 1024x768' <<<"$geometry" || e2e_fail "window not 1024x768: $geometry"
e2e_fullscreen

# The banner's bold purple glyphs (0x800080 is R 128, G 0, B 128) in the top line.
shot=$(e2e_wait_shot 15 banner e2e_banner_shown) ||
    e2e_fail "no purple banner in the top line ($(e2e_count "$shot" 0 0 1024 24 128 0 128 40) pixels)"

box=$(e2e_bbox "$shot" 0 0 1024 768 128 0 128 40)
e2e_log "purple pixels span $box"
read -r left top width height <<<"$box"
[ "$top" -lt 24 ] && [ $((top + height)) -le 24 ] || e2e_fail "banner not within the top line: $box"
[ "$left" -lt 10 ] || e2e_fail "banner does not start at the left edge: $box"
[ "$width" -gt 300 ] || e2e_fail "banner too narrow for its 66 characters: $box"

# Below the banner the screen is black: no indicator, no other line.
others=$(e2e_count_not "$shot" 0 24 1024 744 0 0 0 8)
[ "$others" -eq 0 ] || e2e_fail "$others pixels drawn below the banner"
e2e_running || e2e_fail "the program ended"
