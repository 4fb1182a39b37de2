#!/usr/bin/env bash
# test_pandoc.sh VELMORA-TEXT - books that pandoc writes (EPUB 2, EPUB 3, FB2, the FB2
# packed in zip and gzip) read by velmora-text: the title, the authors, headings with
# their empty lines, lists, a table, code, and the same text from each.
set -euo pipefail
tool=$1
command -v pandoc >/dev/null || { echo "pandoc is missing (scripts/setup.sh installs it)" >&2; exit 1; }
command -v python3 >/dev/null || { echo "python3 is missing" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat >"$work/book.md" <<'MD'
---
title: The Test Book
author: [Anna Smith, Bob Jones]
---

# Chapter One

Some *emphasis* text --- with a dash & more.

1. first
2. second

- bullet a
- bullet b

| h1 | h2 |
|----|----|
| c1 | c2 |

# Chapter Two

Final paragraph, "quoted".
MD
cd "$work"
pandoc book.md -t epub3 -o book3.epub
pandoc book.md -t epub2 -o book2.epub
pandoc book.md -t fb2 -o book.fb2
python3 -c 'import zipfile; z = zipfile.ZipFile("book.fb2.zip", "w", zipfile.ZIP_DEFLATED); z.write("book.fb2"); z.close()'
gzip -c book.fb2 >book.fb2.gz

fail=0
expect_lines() { # FILE LINE... : the lines follow each other in FILE's text
    local file=$1
    shift
    printf '%s\n' "$@" >want.txt
    if ! "$tool" text "$file" | tr -d '\r' >got.txt; then
        echo "FAIL $file: velmora-text text failed" >&2
        fail=1
        return
    fi
    if ! python3 - got.txt want.txt <<'PY'
import sys
got = open(sys.argv[1], encoding='utf-8').read().split('\n')
want = open(sys.argv[2], encoding='utf-8').read().rstrip('\n').split('\n')
n = len(want)
sys.exit(0 if any(got[i:i + n] == want for i in range(len(got))) else 1)
PY
    then
        echo "FAIL $file: lines not found in order:" >&2
        cat want.txt >&2
        echo "--- its text:" >&2
        cat got.txt >&2
        fail=1
    fi
    # Every line ends in CR LF, and there are never two empty lines in a row.
    if "$tool" text "$file" | python3 -c 'import sys; t = sys.stdin.buffer.read(); sys.exit(0 if t.endswith(b"\r\n") and b"\n" not in t.replace(b"\r\n", b"") and b"\r\n\r\n\r\n" not in t else 1)'; then :; else
        echo "FAIL $file: lines are not CR LF or two empty lines follow each other" >&2
        fail=1
    fi
}
for f in book3.epub book2.epub book.fb2 book.fb2.zip book.fb2.gz; do
    expect_lines "$f" "The Test Book" "Anna Smith, Bob Jones" ""
    expect_lines "$f" "" "Chapter One" "" "Some emphasis text — with a dash & more."
    expect_lines "$f" "h1 | h2" "c1 | c2"
    expect_lines "$f" "" "Chapter Two" "" 'Final paragraph, “quoted”.'
done
for f in book3.epub book2.epub; do
    expect_lines "$f" "1. first" "2. second" "• bullet a" "• bullet b"
done
# pandoc's FB2 writes the list marks itself, with a no-break space.
nbsp=$'\xc2\xa0'
expect_lines book.fb2 "1.${nbsp}first" "2.${nbsp}second" "•${nbsp}bullet a" "•${nbsp}bullet b"
# The same FB2 packed gives the same text.
cmp <("$tool" text book.fb2) <("$tool" text book.fb2.zip) || { echo "FAIL zip differs" >&2; fail=1; }
cmp <("$tool" text book.fb2) <("$tool" text book.fb2.gz) || { echo "FAIL gzip differs" >&2; fail=1; }
# break and find read the book's text, as UTF-8 whatever was asked, its line ends kept:
# the same lines as the text itself broken with --utf8 --keep-line-ends, not those of its
# bytes, nor those of its lines joined.
"$tool" text book3.epub >book3.txt
cmp <("$tool" break book3.epub 7) <("$tool" break --utf8 --keep-line-ends book3.txt 7) ||
    { echo "FAIL break of a book" >&2; fail=1; }
cmp <("$tool" break book3.epub 7) <("$tool" break --keep-line-ends --utf8 book3.txt 7) ||
    { echo "FAIL the options in another order" >&2; fail=1; }
if cmp -s <("$tool" break book3.epub 7) <("$tool" break --keep-line-ends book3.txt 7); then
    echo "FAIL break of a book counts bytes" >&2
    fail=1
fi
if cmp -s <("$tool" break book3.epub 60) <("$tool" break --utf8 book3.txt 60); then
    echo "FAIL break of a book joins its blocks" >&2
    fail=1
fi
[ "$("$tool" find book3.epub 60 'Chapter Two')" -ge 0 ] || { echo "FAIL find in a book" >&2; fail=1; }
exit $fail
