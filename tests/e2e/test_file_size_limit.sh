#!/usr/bin/env bash
# Under a limit on the size of files (ulimit -f 0, as a quota or a disk filled to the
# limit): F5 and SAVE POSITION show their error box and the program goes on; the position
# file keeps its bytes, no temporary file stays, and standard error names the reason.
. "$(dirname "$0")/keyslib.sh"
e2e_init "$1"
# The program under the limit, its output through a pipe (which the limit spares) to the
# log; the same process, so that its windows carry its id.
cat >"$E2E_DIR/limited" <<EOS
#!/usr/bin/env bash
exec > >(exec cat) 2>&1
ulimit -f 0
exec "$E2E_EXE" "\$@"
EOS
chmod 755 "$E2E_DIR/limited"
E2E_EXE="$E2E_DIR/limited"
keys_start_text 200
zeros="$E2E_DIR/zeros.sav"
head -c 260 /dev/zero >"$zeros"
one_window() { [ "$(keys_windows)" -le 1 ]; }
# reasons N: the log holds N lines of the write error with the system's reason.
reasons() { [ "$(grep -c -x 'velmora: Stream write error: File too large' "$E2E_DIR/app.log")" -eq "$1" ]; }
temporaries() { find "$E2E_APP" -name '.velmora-*' | wc -l; }

e2e_key End F5
e2e_poll 5 keys_box_shown || e2e_fail "no error box after F5 under the limit"
e2e_running || e2e_fail "F5 under the limit ended the program"
cmp -s "$zeros" "$E2E_APP/velmora.sav" || e2e_fail "velmora.sav changed"
e2e_poll 5 reasons 1 || e2e_fail "no reason on standard error after F5: $(cat "$E2E_DIR/app.log")"
e2e_key Return
e2e_poll 5 one_window || e2e_fail "the error box of F5 did not close"

# SAVE -> SAVE POSITION with a new name.
keys_menu 2 1
e2e_type_name pos.sav
e2e_poll 5 keys_box_shown || e2e_fail "no error box after SAVE POSITION under the limit"
e2e_running || e2e_fail "SAVE POSITION under the limit ended the program"
[ ! -e "$E2E_APP/pos.sav" ] || e2e_fail "pos.sav was written"
[ "$(temporaries)" -eq 0 ] || e2e_fail "temporary files left: $(ls -A "$E2E_APP")"
e2e_poll 5 reasons 2 || e2e_fail "no reason after SAVE POSITION: $(cat "$E2E_DIR/app.log")"
e2e_key Return
e2e_poll 5 one_window || e2e_fail "the error box of SAVE POSITION did not close"
e2e_running || e2e_fail "the program ended"
