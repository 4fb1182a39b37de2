#!/usr/bin/env bash
# cpack -G DEB makes velmora_<version>_<arch>.deb: its fields, the dependencies that
# dpkg-shlibdeps found in the binaries, and the files of the install rules under /usr.
set -euo pipefail
build=${1:?build folder}
for tool in cpack dpkg-deb dpkg-shlibdeps lintian; do
    command -v "$tool" >/dev/null || { echo "FAIL $tool is missing (scripts/setup.sh installs it)"; exit 1; }
done
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
(cd "$out" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$out") >"$out/log" 2>&1 || {
    cat "$out/log"; echo "FAIL cpack"; exit 1; }
version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
release=$(sed -n 's/^set(CPACK_DEBIAN_PACKAGE_RELEASE "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
version="$version-$release"
deb="$out/velmora_${version}_$(dpkg --print-architecture).deb"
[ -s "$deb" ] || { ls "$out"; echo "FAIL no $deb"; exit 1; }
failed=0
fail() { echo "FAIL $*"; failed=1; }

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = velmora ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version)"
[ "$(field Section)" = text ] || fail "Section: $(field Section)"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
[ -n "$(field Description)" ] || fail "no Description"
depends=$(field Depends)
for lib in libqt6widgets6 libqt6gui6 libqt6core6 libstdc++6 libc6; do
    grep -q "\b$lib\b" <<<"$depends" || fail "Depends lacks $lib: $depends"
done

files=$(dpkg-deb -c "$deb" | awk '{ print $6 }')
for f in ./usr/bin/velmora ./usr/bin/velmora-text ./usr/share/applications/velmora.desktop \
    ./usr/share/icons/hicolor/scalable/apps/velmora.svg \
    ./usr/share/metainfo/io.github.velmora.velmora.metainfo.xml \
    ./usr/share/icons/hicolor/48x48/apps/velmora.png \
    ./usr/share/man/man1/velmora.1.gz ./usr/share/man/man1/velmora-text.1.gz \
    ./usr/share/doc/velmora/copyright ./usr/share/doc/velmora/changelog.Debian.gz \
    ./usr/share/lintian/overrides/velmora; do
    grep -qx -- "$f" <<<"$files" || fail "$f is not in the package"
done
stray=$(grep -v -e '/$' -e '^./usr/bin/' -e '^./usr/share/' <<<"$files" || true)
[ -z "$stray" ] || fail "files outside /usr/bin and /usr/share: $stray"

# Debian's own checks of a package: no error and no warning.
if ! lint=$(lintian --fail-on error,warning "$deb" 2>&1); then
    fail "lintian: $lint"
fi
[ "$failed" -eq 0 ] && echo "$(basename "$deb"): Depends: $depends"
exit "$failed"
