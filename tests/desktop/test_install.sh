#!/usr/bin/env bash
# cmake --install puts the programs, the launcher entry, the icon, the AppStream metadata
# and the man pages where a desktop finds them; the entry and the metadata pass their
# validators; the installed programs run.
set -euo pipefail
build=${1:?build folder}
velmora_source="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
for tool in desktop-file-validate appstreamcli; do
    command -v "$tool" >/dev/null || { echo "FAIL $tool is missing (scripts/setup.sh installs it)"; exit 1; }
done
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >"$prefix.log" 2>&1 || {
    cat "$prefix.log"; rm -f "$prefix.log"; echo "FAIL cmake --install"; exit 1; }
rm -f "$prefix.log"
failed=0
fail() { echo "FAIL $*"; failed=1; }

desktop=share/applications/velmora.desktop
metainfo=share/metainfo/io.github.velmora.velmora.metainfo.xml
for f in bin/velmora bin/velmora-text $desktop share/icons/hicolor/scalable/apps/velmora.svg \
    share/icons/hicolor/48x48/apps/velmora.png $metainfo share/man/man1/velmora.1.gz \
    share/man/man1/velmora-text.1.gz; do
    [ -s "$prefix/$f" ] || fail "$f not installed"
done
[ -x "$prefix/bin/velmora" ] && [ -x "$prefix/bin/velmora-text" ] || fail "programs not executable"

out=$(desktop-file-validate "$prefix/$desktop" 2>&1) || fail "desktop-file-validate: $out"
[ -z "$out" ] || fail "desktop-file-validate says: $out"
out=$(appstreamcli validate --no-net --strict "$prefix/$metainfo" 2>&1) ||
    fail "appstreamcli validate: $out"
# The entry opens a file with the viewer and offers it for plain texts and books.
entry() { grep -x "$1" "$prefix/$desktop" >/dev/null || fail "$desktop lacks $1"; }
entry 'Exec=velmora %f'
entry 'MimeType=text/plain;application/epub+zip;application/x-fictionbook+xml;application/x-zip-compressed-fb2;'
for type in text/plain application/epub+zip application/x-fictionbook+xml application/x-zip-compressed-fb2; do
    grep -q "<mediatype>$type</mediatype>" "$prefix/$metainfo" || fail "the metadata does not name $type"
done
entry 'Categories=Office;Viewer;'
entry 'Icon=velmora'
grep -q '<launchable type="desktop-id">velmora.desktop</launchable>' "$prefix/$metainfo" ||
    fail "the metadata does not launch velmora.desktop"
grep -q '<svg' "$prefix/share/icons/hicolor/scalable/apps/velmora.svg" || fail "the icon is no SVG"
case $(file -b "$prefix/share/icons/hicolor/48x48/apps/velmora.png") in
    "PNG image data, 48 x 48,"*) ;;
    *) fail "the 48 x 48 icon is $(file -b "$prefix/share/icons/hicolor/48x48/apps/velmora.png")" ;;
esac
# The man pages as Debian compresses them: gzip -9n, no name and no time stamp inside.
for page in velmora velmora-text; do
    gz="$prefix/share/man/man1/$page.1.gz"
    [ "$(od -An -tu4 -j4 -N4 "$gz" | tr -d ' ')" = 0 ] || fail "$page.1.gz has a time stamp"
    cmp -s <(gzip -9n -c "$velmora_source/res/man/$page.1") "$gz" || fail "$page.1.gz is not gzip -9n"
done

# The man pages open without complaint (when man is there to read them).
if command -v man >/dev/null; then
    for page in velmora velmora-text; do
        warn=$(man --warnings -l "$prefix/share/man/man1/$page.1.gz" 2>&1 >/dev/null) || true
        [ -z "$warn" ] || fail "man $page: $warn"
    done
fi

# The installed programs run: the tool breaks a line, the viewer without a display says so.
printf 'one two three four\r\n' >"$prefix/t.txt"
broken=$("$prefix/bin/velmora-text" break "$prefix/t.txt" 9 | tr '\n' '|')
[ "$broken" = "one two |three |four||" ] || fail "velmora-text broke the line into $broken"
rc=0
line=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$prefix/bin/velmora" 2>&1) || rc=$?
[ "$rc" -eq 1 ] && [ "$line" = "velmora: cannot open a display (DISPLAY and WAYLAND_DISPLAY are not set)" ] ||
    fail "installed velmora without a display: status $rc, $line"
[ "$failed" -eq 0 ] && echo "installed and valid: $(cd "$prefix" && find . -type f | sort | tr '\n' ' ')"
exit "$failed"
