#!/usr/bin/env bash
# End then F5 with an existing velmora.sav: the file holds the position record of the last
# line (line = count - 1, the text's path with its trailing blank), 260 bytes.
. "$(dirname "$0")/lib.sh"
e2e_init "$1"
e2e_text_lines "$E2E_DIR/book.txt" 200
head -c 260 /dev/zero >"$E2E_APP/velmora.sav"
e2e_start "$E2E_DIR/book.txt"

e2e_wait_shot 15 start e2e_text_shown >/dev/null || e2e_fail "the text is not shown"

# 200 lines of text, the empty line of the last line end, numstrings + 1 = 33 empty lines.
count=$((200 + 1 + 32 + 1))
name="$E2E_DIR/book.txt "

before=$(stat -c %Y.%s "$E2E_APP/velmora.sav")
e2e_key End F5
e2e_expect_saved $((count - 1)) "$name" \
    "velmora.sav does not hold the expected record (line $((count - 1)))"
[ "$(stat -c %s "$E2E_APP/velmora.sav")" -eq 260 ] || e2e_fail "velmora.sav is not 260 bytes"
e2e_log "velmora.sav: line $(e2e_le32 "$E2E_APP/velmora.sav" 0), was $before"
e2e_running || e2e_fail "the program ended"
