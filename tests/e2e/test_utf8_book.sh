#!/usr/bin/env bash
# A UTF-8 book opened from the command line reads as UTF-8 at once: its picture is the very
# picture of its Windows-1251 twin under "RUSSIAN charset" (the same letters, the same
# lines of up to 60 letters). Choosing "RUSSIAN charset" for the UTF-8 book then breaks it
# by byte and shows other glyphs; "UTF-8(UNICODE charset)" brings the first picture back.
. "$(dirname "$0")/lib.sh"
e2e_init "$1"
res="$(cd "$(dirname "$0")/../../res" && pwd)"

top_inked() { [ "$(e2e_count_not "$1" 0 0 600 24 0 0 0 48)" -ge 100 ]; }

# The title and the first paragraph of the 1251 sample: short enough that even broken by
# byte it stays above the menu's place.
head -n 3 "$res/sample-1251.txt" >"$E2E_DIR/twin-1251.txt"
iconv -f WINDOWS-1251 -t UTF-8 "$E2E_DIR/twin-1251.txt" >"$E2E_DIR/book-utf8.txt"

# first NAME: a screenshot of the first picture with text, called NAME.
first() { e2e_wait_shot 15 "$1" top_inked || e2e_fail "$1: the top line shows no text"; }
quit() {
    e2e_key F8
    e2e_wait_exit 10 >/dev/null || e2e_fail "F8 did not end the program"
}

e2e_start "$E2E_DIR/twin-1251.txt"
first twin-start >/dev/null
twin=$(e2e_choose_charset 3 twin-russian)
quit

e2e_start "$E2E_DIR/book-utf8.txt"
book=$(first book-start)
e2e_same "$book" "$twin" || e2e_fail "the UTF-8 book does not draw like its 1251 twin: $book $twin"
bytes=$(e2e_choose_charset 3 book-russian)
! e2e_same "$bytes" "$book" || e2e_fail "RUSSIAN charset changed nothing on the UTF-8 book"
back=$(e2e_choose_charset 4 book-utf8)
e2e_same "$back" "$book" || e2e_fail "UTF-8(UNICODE charset) did not bring the picture back"
quit
e2e_log "UTF-8 book: $book"
