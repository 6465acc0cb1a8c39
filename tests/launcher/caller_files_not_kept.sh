# A run with no display starts a shared Xvfb that outlives it (until the prefix's programs
# have ended). That display keeps none of the caller's open files: a lock the caller held is
# free as soon as the caller lets go of it.
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
cp "$here/hello.zrb" .

# The run happens while this shell holds an exclusive lock on descriptor 9.
(
    exec 9> lock
    flock 9
    env -u DISPLAY "$ZORBIN" run hello.zrb locked
) > out.locked
sed 's/^/run under a lock: /' out.locked
if flock -n -w 0 lock true; then echo "lock free after the run: yes"; else echo "lock free after the run: no"; fi

