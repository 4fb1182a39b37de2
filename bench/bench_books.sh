#!/usr/bin/env bash
# bench_books.sh - the book reader's three figures side by side in one run:
#   1. a 50 MB FB2 to text (velmora-text text FILE > /dev/null) against libxml2's own bare
#      pass over the same file (xmllint --stream --noout), median of 5 runs each, in turns,
#      and the peak memory against the file plus three times the text;
#   2. an EPUB of about 1.5 MB of text (made by pandoc) against pandoc -t plain on it;
#   3. the viewer with the 50 MB FB2 on its command line, under an Xvfb of its own, to the
#      first frame that shows text (beside the same for the plain text it gives).
#
#   bench/bench_books.sh       (builds a Release tree in build-bench/ when missing)
#
# VELMORA_BENCH_BUILD overrides the build folder, VELMORA_RUNS the number of runs.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${VELMORA_BENCH_BUILD:-$ROOT/build-bench}
RUNS=${VELMORA_RUNS:-5}
W=1024
H=768

for tool in xmllint pandoc Xvfb import convert python3; do
    command -v "$tool" >/dev/null || { echo "bench_books: $tool is missing" >&2; exit 1; }
done
if [[ ! -f $BUILD/CMakeCache.txt ]]; then
    cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$BUILD" -j4 --target velmora velmora-text >/dev/null
TOOL=$BUILD/velmora-text

. "$ROOT/bench/timing.sh"
. "$ROOT/bench/xvfb.sh"
bench_xvfb books

# The books: the Cyrillic UTF-8 benchmark text made into FB2 paragraphs, 40 to a section;
# its first 1.5 MB made into Markdown chapters for pandoc's EPUB.
TEXT=$BUILD/book50-cyrillic-utf8.txt
if [[ ! -s $TEXT ]]; then
    python3 "$ROOT/bench/genbook.py" "$TEXT" 50 --cyrillic
fi
FB2=$BUILD/book50.fb2
EPUB=$BUILD/book1.5.epub
if [[ ! -s $FB2 || ! -s $EPUB ]]; then
    python3 - "$TEXT" "$FB2" "$work/book.md" <<'PY'
import html, sys
text, fb2, md = sys.argv[1:]
paras = [" ".join(p.split()) for p in open(text, encoding="utf-8").read().replace("\r", "").split("\n\n")]
paras = [p for p in paras if p]
with open(fb2, "w", encoding="utf-8") as f:
    f.write('<?xml version="1.0" encoding="utf-8"?>\n<FictionBook xmlns="http://www.gribuser.ru/xml/'
            'fictionbook/2.0"><description><title-info><author><first-name>Бенч</first-name>'
            '<last-name>Марк</last-name></author><book-title>Пятьдесят</book-title></title-info>'
            '</description><body>\n')
    for i in range(0, len(paras), 40):
        f.write(f"<section><title><p>Глава {i // 40 + 1}</p></title>\n")
        for p in paras[i:i + 40]:
            f.write(f"<p>{html.escape(p, quote=False)}</p>\n")
        f.write("</section>\n")
    f.write("</body></FictionBook>\n")
with open(md, "w", encoding="utf-8") as f:
    f.write("---\ntitle: Полтора\nauthor: Бенч Марк\n---\n\n")
    size = 0
    for i, p in enumerate(paras):
        if i % 40 == 0:
            f.write(f"# Глава {i // 40 + 1}\n\n")
        f.write(p.replace("*", " ").replace("_", " ") + "\n\n")
        size += len(p.encode())
        if size > 1_500_000:
            break
PY
    pandoc "$work/book.md" -o "$EPUB"
fi
FB2SIZE=$(stat -c %s "$FB2")

# 1. The FB2 against xmllint, in turns, after a warm-up of each.
cat "$FB2" >/dev/null
"$TOOL" text "$FB2" >/dev/null
xmllint --stream --noout "$FB2"
ours=()
theirs=()
for ((k = 0; k < RUNS; k++)); do
    ours+=("$(usec "$TOOL" text "$FB2")")
    theirs+=("$(usec xmllint --stream --noout "$FB2")")
done
OURS=$(median "${ours[@]}")
XMLLINT=$(median "${theirs[@]}")
FB2TEXT=$("$TOOL" text "$FB2" | wc -c)
EMPTY=$work/empty.txt
: >"$EMPTY"
RSSFB2=$(rss "$TOOL" text "$FB2")
RSSEMPTY=$(rss "$TOOL" text "$EMPTY")

# 2. The EPUB against pandoc -t plain.
"$TOOL" text "$EPUB" >/dev/null
EPUBTEXT=$("$TOOL" text "$EPUB" | wc -c)
epubours=()
for ((k = 0; k < RUNS; k++)); do
    epubours+=("$(usec "$TOOL" text "$EPUB")")
done
EPUBOURS=$(median "${epubours[@]}")
PANDOC=$(usec pandoc -t plain "$EPUB")

# 3. The first frame: from the start of the viewer to the first screenshot whose top
# rows show text, for the FB2 and for the plain text it gives.
"$TOOL" text "$FB2" >"$work/book50-fb2.txt"
firstframe() {
    mkdir -p "$work/app"
    cp "$BUILD/velmora" "$work/app/velmora"
    rm -f "$work/app/velmora.sav" "$work/app/velmora.cfg"
    local s=$EPOCHREALTIME
    (cd "$work/app" && exec ./velmora "$1" >"$work/app.log" 2>&1) &
    app=$!
    local e="" k
    for ((k = 0; k < 400; k++)); do
        if [[ $(import -silent -window root -crop 600x24+0+0 miff:- 2>/dev/null |
            convert miff:- -format '%[fx:maxima.intensity>0.1]' info: 2>/dev/null) == 1 ]]; then
            e=$EPOCHREALTIME
            break
        fi
    done
    kill "$app" 2>/dev/null || true
    wait "$app" 2>/dev/null || true
    app=""
    if [[ -z $e ]]; then echo -1; else echo $(((${e/./} - ${s/./}) / 1000)); fi
}
fb2frames=()
textframes=()
for ((k = 0; k < 3; k++)); do
    fb2frames+=("$(firstframe "$FB2")")
    textframes+=("$(firstframe "$work/book50-fb2.txt")")
done
FRAMEFB2=$(median "${fb2frames[@]}")
FRAMETEXT=$(median "${textframes[@]}")

python3 - "$FB2SIZE" "$OURS" "$XMLLINT" "$FB2TEXT" "$RSSFB2" "$RSSEMPTY" "$EPUBTEXT" "$EPUBOURS" \
    "$PANDOC" "$FRAMEFB2" "$FRAMETEXT" "$RUNS" <<'PY'
import sys
(size, ours, xmllint, text, rssfb2, rssempty, epubtext, epubours, pandoc, framefb2, frametext,
 runs) = map(int, sys.argv[1:])

def row(what, value, target, ok):
    print(f"  {what:<58} {value:>12} target {target:<22} {'ok' if ok else 'MISSED'}")

peak = (rssfb2 - rssempty) * 1024
print(f"Books: a {size / 1e6:.1f} MB FB2 giving {text / 1e6:.1f} MB of text, median of {runs} runs;"
      f" an EPUB of {epubtext / 1e6:.2f} MB of text")
row("velmora-text text FB2 > /dev/null", f"{ours / 1e3:.1f} ms", "-", True)
row("xmllint --stream --noout FB2", f"{xmllint / 1e3:.1f} ms", "-", True)
row("time ratio ours / xmllint", f"{ours / xmllint:.3f}", "<= 1", ours <= xmllint)
row("peak memory beyond the program", f"{peak / 1e6:.1f} MB",
    f"<= {(size + 3 * text) / 1e6:.0f} MB (file+3x text)", peak <= size + 3 * text)
row("velmora-text text EPUB > /dev/null", f"{epubours / 1e3:.1f} ms", "-", True)
row("pandoc -t plain EPUB", f"{pandoc / 1e3:.1f} ms", "-", True)
row("time ratio pandoc / ours", f"{pandoc / epubours:.0f} x", ">= 200 x", pandoc >= 200 * epubours)
row("viewer, 50 MB FB2 on the command line to the first frame", f"{framefb2} ms", "< 1000 ms",
    0 <= framefb2 < 1000)
row("viewer, its text as a plain file, to the first frame", f"{frametext} ms", "-", frametext >= 0)
PY
