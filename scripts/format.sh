#!/usr/bin/env bash
# format.sh [--check] - formats the product's C++ files with clang-format 14 and the
# .clang-format at the root; with --check it changes nothing and fails when a file is not
# formatted (clang-format --dry-run -Werror).
#
# The product's C++ files: the *.cpp and *.h that git tracks under app/, platform/,
# tools/, tests/ and bench/ (the programs, their tests, fuzz targets and benchmarks).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
clangformat=""
for c in clang-format-14 clang-format; do
    if command -v "$c" >/dev/null && "$c" --version | grep -q 'version 14\.'; then
        clangformat=$c
        break
    fi
done
[ -n "$clangformat" ] || { echo "format.sh: clang-format 14 is missing (scripts/setup.sh installs it)" >&2; exit 1; }

mapfile -t files < <(git ls-files -- 'app/*.cpp' 'app/*.h' 'platform/*.cpp' 'platform/*.h' \
    'tools/*.cpp' 'tools/*.h' 'tests/*.cpp' 'tests/*.h' 'bench/*.cpp' 'bench/*.h')
[ "${#files[@]}" -gt 0 ] || { echo "format.sh: no files found" >&2; exit 1; }

case "${1:-}" in
    --check)
        "$clangformat" --style=file --dry-run -Werror "${files[@]}"
        echo "format.sh: ${#files[@]} files formatted as .clang-format says"
        ;;
    "")
        "$clangformat" --style=file -i "${files[@]}"
        ;;
    *)
        echo "usage: format.sh [--check]" >&2
        exit 2
        ;;
esac
