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
expected="$E2E_DIR/expected.sav"
e2e_position "$expected" $((count - 1)) "$name"

before=$(stat -c %Y.%s "$E2E_APP/velmora.sav")
e2e_key End F5
written() { cmp -s "$expected" "$E2E_APP/velmora.sav"; }
if ! e2e_poll 5 written; then
    e2e_log "expected:"; od -A d -c "$expected" | head -8 >&2
    e2e_log "written:"; od -A d -c "$E2E_APP/velmora.sav" | head -8 >&2
    e2e_fail "velmora.sav does not hold the expected record (line $((count - 1)))"
fi
[ "$(stat -c %s "$E2E_APP/velmora.sav")" -eq 260 ] || e2e_fail "velmora.sav is not 260 bytes"
e2e_log "velmora.sav: line $(e2e_le32 "$E2E_APP/velmora.sav" 0), was $before"
e2e_running || e2e_fail "the program ended"
