#!/usr/bin/env bash
# bench_spine.sh - the EPUB reader on spines of tens of thousands of items, and the breaking
# of a book's text beside the same bytes broken as a plain text:
#   1. EPUBs of N members (one chapter, the rest tiny pictures) whose spines name N missing
#      documents and the chapter, N = 32,000 and 70,000: velmora-text text, median of runs;
#   2. the text of the 50 MB FB2 of bench_books.sh (a like one made here when missing)
#      broken at width 60 as a book keeps it (every line end ends a line) and as a plain
#      text (lines joined).
#
#   bench/bench_spine.sh            (builds a Release tree in build-bench/ when missing)
#
# VELMORA_BENCH_BUILD overrides the build folder, VELMORA_RUNS the number of runs;
# VELMORA_BENCH_PEER names another velmora-text (an older build) timed beside ours on the
# spines.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${VELMORA_BENCH_BUILD:-$ROOT/build-bench}
RUNS=${VELMORA_RUNS:-5}
PEER=${VELMORA_BENCH_PEER:-}

if [[ ! -f $BUILD/CMakeCache.txt ]]; then
    cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$BUILD" -j4 --target velmora-text >/dev/null
TOOL=$BUILD/velmora-text
. "$ROOT/bench/timing.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# 1. The spines.
for n in 32000 70000; do
    python3 - "$work/spine$n.epub" "$n" <<'PY'
import sys, zipfile
out, n = sys.argv[1], int(sys.argv[2])
manifest = ['<item id="c" href="chapter.xhtml" media-type="application/xhtml+xml"/>']
spine = []
for i in range(n):
    manifest.append(f'<item id="m{i}" href="missing{i}.xhtml" media-type="application/xhtml+xml"/>')
    spine.append(f'<itemref idref="m{i}"/>')
spine.append('<itemref idref="c"/>')
opf = ('<?xml version="1.0"?><package xmlns="http://www.idpf.org/2007/opf" version="3.0">'
       '<metadata/><manifest>' + "".join(manifest) + '</manifest><spine>' + "".join(spine) +
       '</spine></package>')
container = ('<?xml version="1.0"?><container><rootfiles><rootfile full-path="OEBPS/content.opf"/>'
             '</rootfiles></container>')
with zipfile.ZipFile(out, "w") as z:
    z.writestr("mimetype", "application/epub+zip")
    z.writestr("META-INF/container.xml", container)
    z.writestr("OEBPS/content.opf", opf, zipfile.ZIP_DEFLATED)
    z.writestr("OEBPS/chapter.xhtml", "<html><body><p>The only chapter.</p></body></html>")
    for i in range(n - 4):
        z.writestr(f"OEBPS/images/pic{i}.jpg", "x")
PY
    [[ $("$TOOL" text "$work/spine$n.epub") == "The only chapter."* ]] ||
        { echo "bench_spine: the spine of $n gives another text" >&2; exit 1; }
    ours=()
    for ((k = 0; k < RUNS; k++)); do ours+=("$(usec "$TOOL" text "$work/spine$n.epub")"); done
    printf '  spine of %6d missing items, %6d members: velmora-text text %10.1f ms' \
        "$n" "$n" "$(echo "$(median "${ours[@]}") / 1000" | bc -l)"
    if [[ -n $PEER ]]; then
        theirs=$(usec "$PEER" text "$work/spine$n.epub")
        printf '   peer (one run) %10.1f ms' "$(echo "$theirs / 1000" | bc -l)"
    fi
    echo
done

# 2. Breaking a book's text, kept lines against joined lines.
FB2=$BUILD/book50.fb2
if [[ ! -s $FB2 ]]; then
    FB2=$work/book50.fb2
    python3 - "$FB2" <<'PY'
import sys
words = ("и в не на я что он с как а то это все она так его но да ты к у же вы за бы по "
         "только ее мне было вот от меня еще нет о из ему теперь когда даже ну").split()
with open(sys.argv[1], "w", encoding="utf-8") as f:
    f.write('<?xml version="1.0" encoding="utf-8"?>\n<FictionBook><body>\n')
    size, i = 0, 0
    while size < 50_000_000:
        p = " ".join(words[(i * 7 + k * 13) % len(words)] for k in range(40 + i % 120)) + "."
        f.write(f"<p>{p}</p>\n")
        size += len(p.encode()) + 8
        i += 1
    f.write("</body></FictionBook>\n")
PY
fi
"$TOOL" text "$FB2" >"$work/book.txt"
kept=()
joined=()
"$TOOL" break --utf8 --keep-line-ends "$work/book.txt" 60 >/dev/null
for ((k = 0; k < RUNS; k++)); do
    kept+=("$(usec "$TOOL" break --utf8 --keep-line-ends "$work/book.txt" 60)")
    joined+=("$(usec "$TOOL" break --utf8 "$work/book.txt" 60)")
done
KEPT=$(median "${kept[@]}")
JOINED=$(median "${joined[@]}")
printf '  %.1f MB book text at width 60: lines kept %.1f ms, joined %.1f ms, ratio %.3f (target <= 1)\n' \
    "$(echo "$(stat -c %s "$work/book.txt") / 1000000" | bc -l)" \
    "$(echo "$KEPT / 1000" | bc -l)" "$(echo "$JOINED / 1000" | bc -l)" \
    "$(echo "$KEPT / $JOINED" | bc -l)"
