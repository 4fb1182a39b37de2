#!/usr/bin/env bash
# bench_search.sh - the approximate search (m = 10, t = 2, no hit) over the lines of a
# 50 MB book, against tre-agrep with two substitutions and grep -F on the same file; then
# the search by UTF-8 character over a 50 MB Cyrillic UTF-8 book and over the same all-ASCII
# book, against tre-agrep in a UTF-8 locale.
#
#   bench/bench_search.sh            (builds a Release tree in build-bench/ when missing)
#
# VELMORA_BENCH_BUILD overrides the build folder, VELMORA_PATTERN the ten-byte pattern,
# VELMORA_UTF8_PATTERN the ten-character one.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${VELMORA_BENCH_BUILD:-$ROOT/build-bench}
PATTERN=${VELMORA_PATTERN:-ZQXJZQXJZQ}
UPATTERN=${VELMORA_UTF8_PATTERN:-Привет мир}

mkdir -p "$BUILD"
if [[ ! -f $BUILD/CMakeCache.txt ]]; then
    cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMORA_TESTS=OFF \
        >"$BUILD/search_build.log" 2>&1 || { cat "$BUILD/search_build.log" >&2; exit 1; }
fi
cmake --build "$BUILD" -j4 --target velmora-text velmora_bench >"$BUILD/search_build.log" 2>&1 ||
    { cat "$BUILD/search_build.log" >&2; exit 1; }

# The book: the one the other benchmarks use when it is there, else one made here.
BOOK=$BUILD/book50.txt
if [[ ! -s $BOOK ]]; then
    if [[ -f $ROOT/bench/genbook.py ]]; then
        python3 "$ROOT/bench/genbook.py" "$BOOK" 50
    else
        BOOK=$BUILD/book50-search.txt
        if [[ ! -s $BOOK ]]; then
            python3 - "$BOOK" <<'PY'
import random, sys
words = ("the of and to a in that it was he his with as for had you not be her on at by "
         "which have or from this him but all she they were my are me one their so an said "
         "them we who would been will no when there if more out up into do any your what "
         "Elizabeth Darcy Bennet nevertheless understanding conversation").split()
rng = random.Random(20261220)
size = 50 * 1024 * 1024
out = bytearray()
while len(out) < size:
    para = []
    for _ in range(rng.randint(2, 9)):
        s = [rng.choice(words) for _ in range(rng.randint(4, 22))]
        s[0] = s[0].capitalize()
        para.append(" ".join(s) + rng.choice(".?!,;"))
    out += (" ".join(para) + "\r\n\r\n").encode("ascii")
open(sys.argv[1], "wb").write(out[:size])
PY
        fi
    fi
fi

# The Cyrillic UTF-8 book (about two bytes a letter).
UBOOK=$BUILD/book50-cyrillic.txt
if [[ ! -s $UBOOK ]]; then
    python3 "$ROOT/bench/genbook.py" "$UBOOK" 50 --cyrillic
fi

now() { date +%s.%N; }
# Best wall time of n runs of a command, output discarded.
besttime() {
    local n=$1
    shift
    local best=""
    for ((k = 0; k < n; k++)); do
        local s e
        s=$(now)
        "$@" >/dev/null 2>&1 || true
        e=$(now)
        best=$(python3 -c "import sys; a=float(sys.argv[1])-float(sys.argv[2]); \
b=sys.argv[3]; print(a if not b or a < float(b) else b)" "$e" "$s" "$best")
    done
    echo "$best"
}

SIZE=$(stat -c %s "$BOOK")
ANSWER=$("$BUILD/velmora-text" find "$BOOK" 60 "$PATTERN")
if [[ $ANSWER != -1 ]]; then
    echo "bench_search: the pattern $PATTERN hits line $ANSWER of $BOOK; choose another" >&2
    exit 1
fi
TREHITS=$(tre-agrep -c -k -E 2 -D 3 -I 3 -S 1 "$PATTERN" "$BOOK" || true)

JSON=$BUILD/search_bench.json
VELMORA_BOOK=$BOOK VELMORA_PATTERN=$PATTERN "$BUILD/bench/velmora_bench" \
    --benchmark_filter='BM_SearchNoHit' --benchmark_repetitions=5 \
    --benchmark_report_aggregates_only=true \
    --benchmark_out="$JSON" --benchmark_out_format=json >/dev/null 2>"$BUILD/search_bench.log"

TOOL=$(besttime 3 "$BUILD/velmora-text" find "$BOOK" 60 "$PATTERN")
for book in "$UBOOK" "$BOOK"; do
    answer=$("$BUILD/velmora-text" find --utf8 "$book" 60 "$UPATTERN")
    if [[ $answer != -1 ]]; then
        echo "bench_search: the pattern $UPATTERN hits line $answer of $book; choose another" >&2
        exit 1
    fi
done
UJSON=$BUILD/search_utf8_bench.json
VELMORA_BOOK=$BOOK VELMORA_UTF8_BOOK=$UBOOK VELMORA_UTF8_PATTERN=$UPATTERN \
    "$BUILD/bench/velmora_bench" --benchmark_filter='BM_SearchUtf8NoHit' \
    --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
    --benchmark_out="$UJSON" --benchmark_out_format=json >/dev/null 2>>"$BUILD/search_bench.log"
UTOOL=$(besttime 3 "$BUILD/velmora-text" find --utf8 "$UBOOK" 60 "$UPATTERN")
UTRE=$(LC_ALL=C.UTF-8 besttime 1 tre-agrep -k -E 2 -D 3 -I 3 -S 1 "$UPATTERN" "$UBOOK")
ATRE=$(LC_ALL=C.UTF-8 besttime 1 tre-agrep -k -E 2 -D 3 -I 3 -S 1 "$UPATTERN" "$BOOK")
TRE=$(besttime 1 tre-agrep -k -E 2 -D 3 -I 3 -S 1 "$PATTERN" "$BOOK")
GREP=$(besttime 3 grep -F "$PATTERN" "$BOOK")

python3 - "$JSON" "$SIZE" "$TOOL" "$TRE" "$GREP" "$PATTERN" "$BOOK" "$TREHITS" <<'PY'
import json, sys
path, size, tool, tre, grep, pattern, book, trehits = sys.argv[1:]
size, tool, tre, grep = int(size), float(tool), float(tre), float(grep)
runs = {}
for b in json.load(open(path))["benchmarks"]:
    if b.get("aggregate_name") == "median":
        m = int(b["run_name"].split("/")[1])
        runs[m] = b
main = runs[10]
ms = main["real_time"]
scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[main["time_unit"]]
search = ms * scale
linebytes = main["bytes_per_second"] * search
print("search benchmark: %s (%.1f MB), pattern %r (m = 10, t = 2, no hit)"
      % (book, size / 1e6, pattern))
print("  velmora findtext over the broken lines (median of 5):")
for m in sorted(runs):
    b = runs[m]
    print("    m = %2d: %8.2f %s  %6.2f GB/s of line bytes" % (
        m, b["real_time"], b["time_unit"], b["bytes_per_second"] / 1e9))
print("  velmora-text find (read + break + search): %.3f s" % tool)
print("  tre-agrep -k -E 2 -D 3 -I 3 -S 1:           %.3f s  (%s matching lines)"
      % (tre, trehits.strip() or "?"))
print("  grep -F:                                    %.3f s" % grep)
print("  our search throughput: %.2f GB/s (target >= 1)" % (main["bytes_per_second"] / 1e9))
print("  ratio tre-agrep / findtext:        %7.1fx (target >= 100)" % (tre / search))
print("  ratio tre-agrep / velmora-text:    %7.1fx" % (tre / tool))
print("  ratio grep -F / findtext:          %7.2fx" % (grep / search))
PY

python3 - "$UJSON" "$UTOOL" "$UTRE" "$ATRE" "$UPATTERN" "$UBOOK" <<'PY'
import json, sys
path, tool, tre, atre, pattern, book = sys.argv[1:]
tool, tre, atre = float(tool), float(tre), float(atre)
runs = {}
for b in json.load(open(path))["benchmarks"]:
    if b.get("aggregate_name") == "median":
        runs[b["run_name"].split(":")[-1]] = b
scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}
print("search by UTF-8 character: pattern %r (m = 10, t = 2, no hit)" % pattern)
for key, name, peer, target in (("0", "Cyrillic " + book, tre, 0.5), ("1", "all-ASCII book", atre, 1.0)):
    b = runs[key]
    t = b["real_time"] * scale[b["time_unit"]]
    print("  %s:" % name)
    print("    findtextutf8 (median of 5): %8.2f %s  %6.2f GB/s of line bytes (target >= %.1f)"
          % (b["real_time"], b["time_unit"], b["bytes_per_second"] / 1e9, target))
    print("    LC_ALL=C.UTF-8 tre-agrep -k -E 2 -D 3 -I 3 -S 1: %.3f s" % peer)
    print("    ratio tre-agrep / findtextutf8: %7.1fx%s" % (peer / t, " (target >= 50)" if key == "0" else ""))
print("  velmora-text find --utf8 on the Cyrillic book (read + break + search): %.3f s" % tool)
PY
