# ./zorbin pack refuses incomplete command lines with its usage message and exit code 2,
# before building anything: -o as the last word (no value), no -o at all, no script.
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
cp "$here/hello.zrb" .
try() {  # LABEL ARGS...
    local label="$1"; shift
    timeout 20 "$ZORBIN" pack "$@" > out 2> err
    echo "$label: exit code $?"
    sed 's/^/  err: /' err
}
try "-o without its value" hello.zrb -o
try "no -o" hello.zrb
try "no script" -o out.exe
