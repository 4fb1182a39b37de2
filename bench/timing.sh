# timing.sh - sourced by the benchmark scripts that time whole commands.

# usec COMMAND...: wall time of one run in microseconds, output to /dev/null.
usec() {
    local s=$EPOCHREALTIME
    "$@" >/dev/null
    local e=$EPOCHREALTIME
    echo $(((${e/./} - ${s/./})))
}

# median N...: the middle value of the numbers given.
median() { printf '%s\n' "$@" | sort -n | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}'; }

# rss COMMAND...: the largest resident size of one run, in KiB.
rss() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -n 1; }
