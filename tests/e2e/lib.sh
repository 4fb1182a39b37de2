# lib.sh - shared helpers of the end-to-end scenarios: a private Xvfb, the real program
# copied into a fresh folder, keys and clicks through xdotool, screenshots and pixel checks.
#
# A scenario sources this file, calls e2e_init "$1" (the path of the built executable) and
# then the helpers below. Everything started here is stopped when the scenario exits.
# E2E_KEEP=1 keeps the scenario's folder (screenshots, logs) for a look afterwards.
# VELMORA_E2E_WM=openbox runs the scenario under that window manager on the same Xvfb
# (unset or empty: a bare X server, no window manager).
# E2E_XVFB_ARGS (set by a scenario before e2e_init): more options of Xvfb, such as
# "-fakescreenfps 60".
# E2E_USER (set by a scenario before e2e_init): as root, the program runs as that user
# (made with useradd when missing), with HOME=$E2E_HOME (unless set, a fresh folder of the
# scenario's), started from that folder.
# VELMORA_E2E_INSTALLED=1: the program is run where it is installed instead of as a copy
# in a fresh folder (E2E_APP is then its folder).

set -euo pipefail

E2E_SCREEN_W=1024
E2E_SCREEN_H=768
E2E_XVFB_PID=""
E2E_WM_PID=""
E2E_WM="${VELMORA_E2E_WM:-}"
E2E_APP_PID=""
E2E_WID=""

e2e_log() { echo "[$(date +%H:%M:%S.%3N)] $*" >&2; }

e2e_fail() {
    e2e_log "FAIL: $*"
    exit 1
}

# e2e_cleanup [STATUS]: ends what the scenario started and exits with STATUS (the status
# the script ended with when none is given: a trap that does more first passes it on).
e2e_cleanup() {
    local rc=${1:-$?}
    set +e
    if [ -n "$E2E_APP_PID" ] && kill -0 "$E2E_APP_PID" 2>/dev/null; then
        kill "$E2E_APP_PID" 2>/dev/null
        e2e_poll 5 e2e_not_running "$E2E_APP_PID" || kill -9 "$E2E_APP_PID" 2>/dev/null
    fi
    if [ -n "$E2E_WM_PID" ] && kill -0 "$E2E_WM_PID" 2>/dev/null; then
        kill "$E2E_WM_PID" 2>/dev/null
        e2e_poll 5 e2e_not_running "$E2E_WM_PID" || kill -9 "$E2E_WM_PID" 2>/dev/null
    fi
    if [ -n "$E2E_XVFB_PID" ] && kill -0 "$E2E_XVFB_PID" 2>/dev/null; then
        kill "$E2E_XVFB_PID" 2>/dev/null
        e2e_poll 5 e2e_not_running "$E2E_XVFB_PID" || kill -9 "$E2E_XVFB_PID" 2>/dev/null
    fi
    if [ "$rc" -ne 0 ] && [ -s "${E2E_DIR:-/nonexistent}/app.log" ]; then
        e2e_log "program output:"
        sed 's/^/    /' "$E2E_DIR/app.log" >&2
    fi
    if [ -n "${E2E_DIR:-}" ]; then
        if [ "${E2E_KEEP:-0}" = 1 ]; then
            e2e_log "kept $E2E_DIR"
        else
            rm -rf "$E2E_DIR"
        fi
    fi
    exit "$rc"
}

e2e_not_running() { ! kill -0 "$1" 2>/dev/null; }

# e2e_poll SECONDS COMMAND...: runs COMMAND every 50 ms until it succeeds; fails after
# SECONDS.
e2e_poll() {
    local seconds=$1
    shift
    local deadline=$((SECONDS + seconds + 1))
    local start
    start=$(date +%s%N)
    while true; do
        if "$@"; then
            return 0
        fi
        if [ $(( ($(date +%s%N) - start) / 1000000 )) -ge $((seconds * 1000)) ] ||
            [ "$SECONDS" -ge "$deadline" ]; then
            return 1
        fi
        sleep 0.05
    done
}

# e2e_init EXECUTABLE: a fresh folder with a copy of the program in app/, a private X server.
e2e_init() {
    local exe=${1:?path of the velmora executable}
    [ -x "$exe" ] || e2e_fail "no executable at $exe"
    local tool
    local tools=(Xvfb xdotool xdpyinfo xprop import convert)
    case "$E2E_WM" in
        "") ;;
        openbox) tools+=(openbox) ;;
        *) e2e_fail "unknown window manager VELMORA_E2E_WM=$E2E_WM" ;;
    esac
    for tool in "${tools[@]}"; do
        command -v "$tool" >/dev/null || e2e_fail "$tool is missing (scripts/setup.sh installs it)"
    done
    E2E_DIR=$(mktemp -d "${TMPDIR:-/tmp}/velmora-e2e.XXXXXX")
    trap e2e_cleanup EXIT
    trap 'exit 130' INT TERM
    mkdir -p "$E2E_DIR/shots" "$E2E_DIR/runtime"
    chmod 700 "$E2E_DIR/runtime"
    if [ "${VELMORA_E2E_INSTALLED:-0}" = 1 ]; then
        E2E_APP=$(dirname "$exe")
        E2E_EXE=$exe
    else
        E2E_APP="$E2E_DIR/app"
        E2E_EXE="$E2E_APP/velmora"
        mkdir -p "$E2E_APP"
        cp "$exe" "$E2E_EXE"
    fi
    E2E_AS=()
    if [ -n "${E2E_USER:-}" ]; then
        local fresh=0
        [ -n "${E2E_HOME:-}" ] || { E2E_HOME="$E2E_DIR/home"; fresh=1; mkdir -p "$E2E_HOME"; }
        if [ "$(id -u)" -eq 0 ]; then
            e2e_make_user "$E2E_USER"
            chmod 755 "$E2E_DIR"
            chown "$E2E_USER:" "$E2E_DIR/runtime"
            [ "$fresh" = 0 ] || chown "$E2E_USER:" "$E2E_HOME"
            E2E_AS=(runuser -u "$E2E_USER" --)
            e2e_share_suppressions "$E2E_DIR"
        fi
    fi
    e2e_start_xvfb
    [ -z "$E2E_WM" ] || e2e_start_wm
}

# Starts the window manager on the scenario's display and waits until it has taken the
# screen (it names itself on the root window).
e2e_start_wm() {
    openbox --sm-disable >"$E2E_DIR/wm.log" 2>&1 &
    E2E_WM_PID=$!
    e2e_poll 15 e2e_wm_up || e2e_fail "openbox did not start: $(cat "$E2E_DIR/wm.log")"
    e2e_log "openbox on $DISPLAY"
}

e2e_wm_up() {
    kill -0 "$E2E_WM_PID" 2>/dev/null || return 2
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'
}

# e2e_make_user NAME: makes the user NAME unless it exists. Scenarios running side by side
# may both try: a useradd that loses the race (the name taken, /etc/passwd locked) is tried
# again.
e2e_make_user() {
    local try said=""
    for try in 1 2 3 4 5 6 7 8 9 10; do
        id "$1" >/dev/null 2>&1 && return 0
        said=$(useradd -m "$1" 2>&1) && return 0
        sleep 0.3
    done
    id "$1" >/dev/null 2>&1 || e2e_fail "cannot make the user $1: $said"
}

# e2e_share_suppressions DIR: copies the sanitizers' suppression files named in
# LSAN_OPTIONS and TSAN_OPTIONS into DIR and points those at the copies, which another
# user can read.
e2e_share_suppressions() {
    local var opts
    for var in LSAN_OPTIONS TSAN_OPTIONS; do
        opts=${!var:-}
        if [[ "$opts" =~ suppressions=([^:]*) ]] && [ -r "${BASH_REMATCH[1]}" ]; then
            cp "${BASH_REMATCH[1]}" "$1/$var.supp"
            chmod 644 "$1/$var.supp"
            export "$var=${opts/${BASH_REMATCH[1]}/$1/$var.supp}"
        fi
    done
}

# Starts Xvfb on a free display. Xvfb picks the number itself (-displayfd) and writes it
# once it accepts connections, so that scenarios running side by side never share one.
e2e_start_xvfb() {
    : >"$E2E_DIR/display"
    # shellcheck disable=SC2086 # E2E_XVFB_ARGS: more options of the server, split
    Xvfb -displayfd 3 -screen 0 "${E2E_SCREEN_W}x${E2E_SCREEN_H}x24" -nolisten tcp -noreset \
        ${E2E_XVFB_ARGS:-} 3>"$E2E_DIR/display" >"$E2E_DIR/xvfb.log" 2>&1 &
    E2E_XVFB_PID=$!
    e2e_poll 15 e2e_display_written || e2e_fail "Xvfb did not start: $(cat "$E2E_DIR/xvfb.log")"
    export DISPLAY=":$(head -n 1 "$E2E_DIR/display")"
    e2e_poll 10 e2e_xvfb_up "$DISPLAY" || e2e_fail "Xvfb on $DISPLAY does not answer"
    e2e_log "Xvfb on $DISPLAY"
}

e2e_display_written() {
    kill -0 "$E2E_XVFB_PID" 2>/dev/null || return 2
    grep -q '^[0-9][0-9]*$' "$E2E_DIR/display"
}

e2e_xvfb_up() {
    kill -0 "$E2E_XVFB_PID" 2>/dev/null || return 2
    DISPLAY=$1 xdpyinfo >/dev/null 2>&1
}

# e2e_start [ARGS...]: starts the program from the scenario's folder (not its own; from
# E2E_HOME when there is one), waits for its window "0" and puts the pointer and the
# keyboard focus on it.
e2e_start() {
    (
        cd "${E2E_HOME:-$E2E_DIR}"
        exec "${E2E_AS[@]}" env QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$E2E_DIR/runtime" \
            ${E2E_HOME:+HOME=$E2E_HOME} "$E2E_EXE" "$@" >"$E2E_DIR/app.log" 2>&1
    ) &
    E2E_APP_PID=$!
    E2E_WID=$(timeout 20 xdotool search --sync --limit 1 --onlyvisible --name '^0$' \
        2>/dev/null) || e2e_fail "no window of the program appeared"
    e2e_log "window $E2E_WID"
    xdotool mousemove 512 384
    if [ -n "$E2E_WM" ]; then
        # The window manager gives the new window the keyboard; nothing here helps it.
        e2e_poll 5 e2e_has_focus || e2e_fail "the window did not get the keyboard focus"
    else
        timeout 5 xdotool windowfocus --sync "$E2E_WID" || e2e_log "focus not confirmed"
    fi
}

e2e_has_focus() { [ "$(xdotool getwindowfocus 2>/dev/null)" = "$E2E_WID" ]; }

# e2e_fullscreen: the window has asked for the full-screen state; under a window manager
# it is also the manager's active window.
e2e_fullscreen() {
    local state
    state=$(xprop -id "$E2E_WID" _NET_WM_STATE)
    grep -q '_NET_WM_STATE_FULLSCREEN' <<<"$state" || e2e_fail "not full screen: $state"
    if [ -n "$E2E_WM" ]; then
        local active
        active=$(xprop -root _NET_ACTIVE_WINDOW)
        [ "$(printf '%d' "${active##* }")" = "$E2E_WID" ] ||
            e2e_fail "the window is not the active one: $active"
    fi
}

e2e_running() { kill -0 "$E2E_APP_PID" 2>/dev/null; }

# e2e_wait_exit SECONDS: waits for the program to end and sets E2E_RC to its exit status
# (call it directly, not in $(...): only this shell can wait for the program).
e2e_wait_exit() {
    e2e_poll "$1" e2e_not_running "$E2E_APP_PID" || return 1
    E2E_RC=0
    wait "$E2E_APP_PID" || E2E_RC=$?
    E2E_APP_PID=""
}

# e2e_key KEY...: real key presses (xdotool names: space End F5 Menu KP_Add ...).
e2e_key() {
    e2e_running || e2e_fail "the program is not running (before key $*)"
    xdotool key --clearmodifiers --delay 60 "$@"
}

# e2e_click BUTTON X Y: moves the pointer to (X, Y) and clicks BUTTON (1 left, 3 right).
e2e_click() {
    xdotool mousemove "$2" "$3"
    xdotool click "$1"
}

# e2e_shot [NAME]: a screenshot of the whole screen; prints its path.
e2e_shot() {
    # Numbered by the shots taken so far (this often runs in a subshell of its own).
    local n f
    n=$(find "$E2E_DIR/shots" -name '*.png' | wc -l)
    f="$E2E_DIR/shots/$(printf '%03d' $((n + 1)))-${1:-shot}.png"
    import -window root "png:$f"
    echo "$f"
}

# e2e_pixels SHOT X Y W H: "x y r g b" for each pixel of the rectangle, 8 bits a channel.
e2e_pixels() {
    convert "$1" -crop "${4}x${5}+${2}+${3}" +repage -depth 8 txt:- |
        awk -v ox="$2" -v oy="$3" -F'[ ,:()]+' '
            /^#/ { next }
            { print $1 + ox, $2 + oy, $3, $4, $5 }'
}

# e2e_count SHOT X Y W H R G B [TOL]: pixels of the rectangle within TOL (per channel)
# of the colour (R, G, B).
e2e_count() {
    e2e_pixels "$1" "$2" "$3" "$4" "$5" |
        awk -v r="$6" -v g="$7" -v b="$8" -v t="${9:-0}" '
            function d(a, c) { return a > c ? a - c : c - a }
            d($3, r) <= t && d($4, g) <= t && d($5, b) <= t { n++ }
            END { print n + 0 }'
}

# e2e_count_not SHOT X Y W H R G B [TOL]: pixels of the rectangle farther than TOL from
# the colour.
e2e_count_not() {
    local all near
    all=$(($4 * $5))
    near=$(e2e_count "$@")
    echo $((all - near))
}

# e2e_bbox SHOT X Y W H R G B [TOL]: "left top width height" of the pixels of that colour
# in the rectangle, or nothing when there are none.
e2e_bbox() {
    e2e_pixels "$1" "$2" "$3" "$4" "$5" |
        awk -v r="$6" -v g="$7" -v b="$8" -v t="${9:-0}" '
            function d(a, c) { return a > c ? a - c : c - a }
            d($3, r) <= t && d($4, g) <= t && d($5, b) <= t {
                if (!n++) { x0 = x1 = $1; y0 = y1 = $2 }
                if ($1 < x0) x0 = $1; if ($1 > x1) x1 = $1
                if ($2 < y0) y0 = $2; if ($2 > y1) y1 = $2
            }
            END { if (n) print x0, y0, x1 - x0 + 1, y1 - y0 + 1 }'
}

# e2e_rows SHOT X Y W H: for each row of the rectangle, the number of pixels that are not
# near black (the ink of the text on the default background).
e2e_rows() {
    e2e_pixels "$1" "$2" "$3" "$4" "$5" |
        awk -v oy="$3" -v h="$5" '
            ($3 > 48 || $4 > 48 || $5 > 48) { n[$2 - oy]++ }
            END { for (y = 0; y < h; y++) print n[y] + 0 }'
}

# e2e_rise BEFORE AFTER X Y W H MAXDY: the upward shift dy (0..MAXDY) that best maps the
# rows of BEFORE onto AFTER (AFTER row y = BEFORE row y + dy), and its mismatch, as
# "dy mismatch mismatch-at-0".
e2e_rise() {
    paste <(e2e_rows "$1" "$3" "$4" "$5" "$6") <(e2e_rows "$2" "$3" "$4" "$5" "$6") |
        awk -v maxdy="$7" '
            { a[NR - 1] = $1; b[NR - 1] = $2; h = NR }
            END {
                best = -1
                for (dy = 0; dy <= maxdy; dy++) {
                    s = 0
                    for (y = 0; y + dy < h; y++) s += (b[y] > a[y + dy] ? b[y] - a[y + dy] : a[y + dy] - b[y])
                    if (dy == 0) s0 = s
                    if (best < 0 || s < bests) { best = dy; bests = s }
                }
                print best, bests, s0
            }'
}

# e2e_same SHOT1 SHOT2: whether the two screenshots have the same pixels.
e2e_same() {
    local diff
    diff=$(compare -metric AE "$1" "$2" null: 2>&1) || true
    [ "$diff" = 0 ]
}

# e2e_wait_shot SECONDS NAME COMMAND...: takes screenshots until COMMAND SHOT succeeds;
# prints the path of the last one.
e2e_wait_shot() {
    local seconds=$1 name=$2
    shift 2
    local start shot
    start=$SECONDS
    while true; do
        shot=$(e2e_shot "$name")
        if "$@" "$shot"; then
            echo "$shot"
            return 0
        fi
        if [ $((SECONDS - start)) -ge "$seconds" ]; then
            echo "$shot"
            return 1
        fi
        sleep 0.1
    done
}

# e2e_le32 FILE OFFSET: the little-endian signed 32-bit integer at OFFSET.
e2e_le32() {
    od -A n -t d4 -j "$2" -N 4 --endian=little "$1" | tr -d ' '
}

# e2e_text_lines FILE N: N lines of 40 characters (words and blanks), CR LF each. Each of
# them becomes exactly one broken line at the default width of 60.
e2e_text_lines() {
    local i
    for i in $(seq 1 "$2"); do
        printf 'Line %04d of the e2e text: words go here.\r\n' "$i"
    done >"$1"
}

# e2e_position FILE LINE NAME: a 260-byte position record (bytes after the name zero).
e2e_position() {
    {
        printf "$(printf '\\x%02x\\x%02x\\x%02x\\x%02x' $(($2 & 255)) $(($2 >> 8 & 255)) \
            $(($2 >> 16 & 255)) $(($2 >> 24 & 255)))"
        printf "$(printf '\\x%02x' ${#3})%s" "$3"
        head -c $((255 - ${#3})) /dev/zero
    } >"$1"
}

# e2e_text_shown SHOT: whether a text fills the window, from the top line down to the
# lowest visible one (the banner alone fills only the top line).
e2e_text_shown() {
    [ "$(e2e_count_not "$1" 0 0 600 24 0 0 0 48)" -ge 100 ] &&
        [ "$(e2e_count_not "$1" 0 720 600 48 0 0 0 48)" -ge 100 ]
}

# e2e_banner_shown SHOT: start-up's purple banner stands in the top line.
e2e_banner_shown() { [ "$(e2e_count "$1" 0 0 1024 24 128 0 128 40)" -ge 200 ]; }
# e2e_wait_banner: waits until start-up has drawn the banner.
e2e_wait_banner() {
    e2e_wait_shot 15 banner e2e_banner_shown >/dev/null || e2e_fail "start-up did not finish"
}

# e2e_menu_open SHOT: the menu draws on the black window right and below (200, 150).
e2e_menu_open() { [ "$(e2e_count_not "$1" 200 150 60 60 0 0 0 8)" -ge 1000 ]; }
# e2e_open_menu: the right button at (200, 150); waits for the menu there. A text shown
# under the pointer inks that place too: the menu counts only once the place has changed.
e2e_open_menu() {
    E2E_BEFORE_MENU=$(e2e_shot before-menu)
    e2e_click 3 200 150
    e2e_wait_shot 5 menu e2e_menu_opened >/dev/null || e2e_fail "no menu at the pointer"
}
e2e_menu_opened() {
    e2e_menu_open "$1" &&
        ! cmp -s <(e2e_pixels "$E2E_BEFORE_MENU" 200 150 60 60) <(e2e_pixels "$1" 200 150 60 60)
}

# The menu opened low, at (200, 520), is moved up to (200, 212)-(362, 519), clear of a text
# in the top 340 rows.
e2e_low_menu_open() { [ "$(e2e_count_not "$1" 220 420 60 60 0 0 0 8)" -ge 1000 ]; }
e2e_low_menu_closed() { [ "$(e2e_count_not "$1" 220 420 60 60 0 0 0 8)" -eq 0 ]; }

# e2e_choose_charset N NAME: the menu's "CHARSET" (its sixth item, after RECENT, which a
# text once open makes an item of its own), then the Nth entry of
# its submenu (1 OEM, 2 ANSI, 3 RUSSIAN, 4 UTF-8); prints a screenshot, called NAME, of the
# picture that follows.
e2e_choose_charset() {
    e2e_click 3 200 520
    e2e_wait_shot 5 menu e2e_low_menu_open >/dev/null || e2e_fail "no menu at the pointer"
    e2e_key Down Down Down Down Down Down Right
    local i
    for i in $(seq 2 "$1"); do e2e_key Down; done
    e2e_key Return
    e2e_wait_shot 5 "$2" e2e_low_menu_closed || e2e_fail "the menu did not close"
}

# e2e_expect_saved LINE PATH WHAT [NAMEONLY]: waits until velmora.sav holds exactly the
# position record of LINE and PATH; fails with WHAT, showing both records, otherwise. With
# NAMEONLY (any word) only the line, the length byte and the name are compared: the quick
# save leaves the bytes after a shorter name as an earlier, longer one left them.
e2e_expect_saved() {
    local expected="$E2E_DIR/expected.sav"
    e2e_position "$expected" "$1" "$2"
    local count=()
    [ -z "${4:-}" ] || count=(-n $((5 + ${#2})))
    e2e_saved_matches() { cmp -s "${count[@]}" "$expected" "$E2E_APP/velmora.sav"; }
    if ! e2e_poll 5 e2e_saved_matches; then
        e2e_log "expected:"; od -A d -c "$expected" | head -8 >&2
        e2e_log "written:"; od -A d -c "$E2E_APP/velmora.sav" | head -8 >&2
        e2e_fail "$3"
    fi
}

# The file chooser (157 x 185) stands centred at (434, 292) on 1024 x 768; its name edit at
# (12, 120) in it.
E2E_CHOOSER_EDIT_X=512
E2E_CHOOSER_EDIT_Y=424

# e2e_type_name NAME: a click into the chooser's name edit, its text replaced by NAME
# (typed by xdotool), then Enter (OK).
e2e_type_name() {
    e2e_click 1 "$E2E_CHOOSER_EDIT_X" "$E2E_CHOOSER_EDIT_Y"
    e2e_key ctrl+a
    [ -z "$1" ] || xdotool type --delay 40 "$1"
    e2e_key Return
}
