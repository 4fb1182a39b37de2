#!/usr/bin/env bash
# A Windows-1251 FB2 given on the command line while the settings say "RUSSIAN charset" is
# read as a book: it draws exactly as the UTF-8 text that `velmora-text text` gives for it
# draws under "UTF-8(UNICODE charset)" with KEEP LINE ENDS (keeplines=on in velmora.ini),
# the lines velmora-text break gives for the book: its title on a line of its own, then an
# empty line, then the first paragraph. Without KEEP LINE ENDS the text joins them and
# draws otherwise.
. "$(dirname "$0")/lib.sh"
e2e_init "$1"
res="$(cd "$(dirname "$0")/../../res" && pwd)"
tool="$(dirname "$1")/velmora-text"
[ -x "$tool" ] || e2e_fail "no velmora-text beside the program: $tool"

top_inked() { [ "$(e2e_count_not "$1" 0 0 600 24 0 0 0 48)" -ge 100 ]; }

# settings CHARSET: the 456-byte settings block of a 1024 x 768 start-up with that charset.
settings() {
    perl -e 'print pack("l<23", 0, 0, 1024, 768, 0, 0, 60, $ARGV[0], 32, 24, 0, 0, 768, 1,
                        0, 0x800080, 14, 145, 0, 0, 0, 0, 0),
                   pack("C4", 0, 1, 0, 1),
                   pack("C", 13), "ms sans serif", "\0" x 242, "\0" x 104' "$1"
}

# The book: the title and the first paragraphs of the 1251 sample as an FB2 in 1251.
{
    printf '<?xml version="1.0" encoding="windows-1251"?>\n<FictionBook><description><title-info>'
    printf '<book-title>%s</book-title></title-info></description><body><section>' "$(head -n 1 "$res/sample-1251.txt" | tr -d '\r<>&')"
    sed -n '2,3p' "$res/sample-1251.txt" | tr -d '\r<>&' | sed 's/.*/<p>&<\/p>/'
    printf '</section></body></FictionBook>\n'
} >"$E2E_DIR/book.fb2"
"$tool" text "$E2E_DIR/book.fb2" >"$E2E_DIR/book.txt" || e2e_fail "velmora-text text failed"
[ -s "$E2E_DIR/book.txt" ] || e2e_fail "velmora-text text gave nothing"
"$tool" break "$E2E_DIR/book.fb2" 60 | tr -d '\r' >"$E2E_DIR/book.lines"
title=$(sed -n 1p "$E2E_DIR/book.txt" | tr -d '\r')
paragraph=$(sed -n 3p "$E2E_DIR/book.txt" | tr -d '\r')
cut=$(sed -n 3p "$E2E_DIR/book.lines" | sed 's/ *$//')
[ "$(sed -n 1p "$E2E_DIR/book.lines")" = "$title" ] && [ -z "$(sed -n 2p "$E2E_DIR/book.lines")" ] &&
    [ -n "$cut" ] && [[ $paragraph == "$cut"* ]] ||
    e2e_fail "velmora-text break does not keep the title, the empty line and the paragraph apart"

first() { e2e_wait_shot 15 "$1" top_inked || e2e_fail "$1: the top line shows no text"; }
quit() {
    e2e_key F8
    e2e_wait_exit 10 >/dev/null || e2e_fail "F8 did not end the program"
}

settings 204 >"$E2E_APP/velmora.cfg"
e2e_start "$E2E_DIR/book.fb2"
book=$(first book-fb2)
quit

rm -f "$E2E_APP/velmora.sav"
settings 253 >"$E2E_APP/velmora.cfg"
printf 'keeplines=on\n' >"$E2E_APP/velmora.ini"
e2e_start "$E2E_DIR/book.txt"
text=$(first text-utf8)
quit

rm -f "$E2E_APP/velmora.sav" "$E2E_APP/velmora.places"
printf 'keeplines=off\n' >"$E2E_APP/velmora.ini"
e2e_start "$E2E_DIR/book.txt"
joined=$(first text-joined)
quit

e2e_same "$book" "$text" || e2e_fail "the FB2 does not draw like its text: $book $text"
e2e_same "$book" "$joined" && e2e_fail "the FB2 draws like its text with its lines joined: $joined"
e2e_log "FB2 book: $book"
