# Preparing a Wine prefix named by ZORBIN_WINEPREFIX: first runs at once prepare it once, the
# others wait for it; a failed preparation is not taken for a ready prefix; a prefix that Wine
# already made is used as it is, with the architecture it has. wineboot and wine are stand-ins
# on PATH that log what they were asked to do.
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
cp "$here/hello.zrb" .
mkdir -p stubs
cat > stubs/wineboot <<'STUB'
#!/bin/sh
echo "wineboot $* (WINEARCH=${WINEARCH:-unset})" >> "$WINEPREFIX/../calls"
sleep 1
[ -e "$WINEPREFIX/../wineboot-fails" ] && exit 1
exit 0
STUB
cat > stubs/wine <<'STUB'
#!/bin/sh
name="${1##*/}"; shift
echo "ran $name $* (WINEARCH=${WINEARCH:-unset})"
STUB
chmod +x stubs/*
export PATH="$PWD/stubs:$PATH"
tidy() { sed "s|$PWD|.|g"; }

show() {  # LABEL N...
    local label="$1" n; shift
    for n; do
        echo "$label, run $n: exit code $(cat "code$n")"
        sed 's/^/  out: /' "out$n" | tidy
        sed 's/^/  err: /' "err$n" | tidy
    done
    if [ -s calls ]; then sed 's/^/  /' calls; else echo "  no wineboot"; fi
    : > calls
}

run() {  # N: one run of hello.zrb
    ZORBIN_WINEPREFIX="$PWD/$prefix" "$ZORBIN" run hello.zrb "$1" > "out$1" 2> "err$1"
    echo $? > "code$1"
}

# Six first runs at once: one prepares, all run. Which one prints the message varies, so the
# messages are counted.
prefix=new; : > calls
for n in 1 2 3 4 5 6; do run "$n" & done
wait
echo "six first runs at once:"
for n in 1 2 3 4 5 6; do echo "  run $n: exit code $(cat "code$n"), $(cat "out$n")"; done
echo "  preparing messages: $(cat err? | grep -c "preparing the Wine prefix")"
sed 's/^/  /' calls; : > calls
run 7; show "the next run" 7

prefix=failing; touch wineboot-fails
run 1; show "wineboot fails" 1
rm wineboot-fails
run 2; show "after the failure" 2

prefix=users; mkdir -p users && touch users/system.reg
run 1; show "a prefix Wine already made" 1
