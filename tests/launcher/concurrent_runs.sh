# Runs of one script at once, with no display and on a display of the user's: each keeps its own
# output, dialog text and exit code, and a resident script of the same prefix, started before
# them, keeps running through all of them.
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# A fixed place, so that the run cache keeps one entry for these scripts; the copy is newer than
# the cached executable, so the four runs start while one of them packs it afresh.
cp "$here/four_runs.zrb" "$here/resident.zrb" .

wait_for_line() {  # FILE TEXT: until FILE holds TEXT (or 60 s)
    local i
    for i in $(seq 1 600); do grep -qx "$2" "$1" 2>/dev/null && return 0; sleep 0.1; done
    return 1
}

show_run() {  # LABEL N
    echo "$1, run $2: exit code $(cat "code$2")"
    sed 's/^/  out: /' "out$2"
    sed 's/^/  err: /' "err$2"
}

stop="$PWD/stop"
env -u DISPLAY "$ZORBIN" run resident.zrb "Z:${stop//\//\\}" > resident.out 2> resident.err &
resident=$!
wait_for_line resident.out "resident started" || echo "resident: did not start"

four_at_once() {  # COMMAND...: four runs of four_runs.zrb, numbered 1 to 4
    local n
    for n in 1 2 3 4; do
        ("$@" four_runs.zrb "$n" > "out$n" 2> "err$n"; echo $? > "code$n") &
    done
    wait $(jobs -p | grep -vx "$resident")
}

four_at_once env -u DISPLAY "$ZORBIN" run
for n in 1 2 3 4; do show_run "no display" "$n"; done

# On a display somebody may watch, dialogs stay on it unless asked for on standard error:
# runs 1 and 2 ask with the switch, runs 3 and 4 with the environment variable.
run_on_display() {
    if [ "$2" -le 2 ]; then "$ZORBIN" run --dialogs-to-stderr "$@"
    else ZORBIN_DIALOGS_TO_STDERR=1 "$ZORBIN" run "$@"; fi
}
four_at_once run_on_display
for n in 1 2 3 4; do show_run "display" "$n"; done

# A run that finds the prefix not marked ready prepares it again, without waiting for the
# programs running in it to end.
rm -f "$WINEPREFIX/.zorbin-ready-2"
"$ZORBIN" run --dialogs-to-stderr four_runs.zrb 5 > out5 2> err5; echo $? > code5
sed -i "s|$WINEPREFIX|PREFIX|" err5
show_run "unprepared prefix" 5
[ -f "$WINEPREFIX/.zorbin-ready-2" ] && echo "  prefix marked ready: yes" || echo "  prefix marked ready: no"

if kill -0 "$resident" 2>/dev/null; then echo "resident after the runs: running"; else echo "resident after the runs: ended"; fi
touch "$stop"
wait "$resident"
echo "resident: exit code $?"
sed 's/^/  out: /' resident.out
sed 's/^/  err: /' resident.err
