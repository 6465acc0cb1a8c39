# The set-up step that fetches the PCRE2 source, against a stand-in apt: every listed 10.42
# version is tried newest first until one downloads, the package lists are updated first when
# the source lists are missing or older than the binary ones, and a failure says what was tried.
# A copy of ./zorbin in a folder of its own fetches into that folder; apt-get, apt-cache and
# apt-config come from stand-ins on PATH that keep apt's files in a folder of the test's.
here="$PWD"
mkdir -p stubs
cat > stubs/apt-config <<'STUB'
#!/bin/sh
# apt-config shell VAR KEY
case "$3" in
    Dir::State::lists/d) echo "$2='$FAKE_APT/lists/'" ;;
    Dir::Etc::sourcelist/f) echo "$2='$FAKE_APT/etc/sources.list'" ;;
    Dir::Etc::sourceparts/d) echo "$2='$FAKE_APT/etc/sources.list.d/'" ;;
esac
STUB
cat > stubs/apt-get <<'STUB'
#!/bin/bash
args=(); for a in "$@"; do [[ $a == -* ]] || args+=("$a"); done
echo "${args[*]}" >> "$FAKE_APT/calls"
case "${args[0]}" in
    update)
        sleep 0.01
        for p in "$FAKE_APT"/lists/*_binary-*_Packages; do touch "${p%%_binary-*}_source_Sources"; done ;;
    source)
        version="${args[1]#pcre2=}"
        if grep -qx "$version" "$FAKE_APT/missing"; then
            echo "E: Failed to fetch http://deb.debian.org/debian/pool/main/p/pcre2/pcre2_$version.dsc  404  Not Found" >&2
            exit 100
        fi
        mkdir -p pcre2-10.42 && touch pcre2-10.42/CMakeLists.txt ;;
esac
STUB
cat > stubs/apt-cache <<'STUB'
#!/bin/bash
# showsrc pcre2: the versions listed, once a source list exists
ls "$FAKE_APT"/lists/*_source_Sources >/dev/null 2>&1 || exit 0
while read -r v; do printf 'Package: pcre2\nVersion: %s\n\n' "$v"; done < "$FAKE_APT/versions"
STUB
printf '#!/bin/sh\nexec "$@"\n' > stubs/sudo
chmod +x stubs/*

# CASE SOURCES-SETUP LISTS-SETUP MISSING-VERSIONS...
try() {
    local name="$1" sources="$2" lists="$3"; shift 3
    rm -rf root apt && mkdir -p root apt/etc/sources.list.d apt/lists
    cp "$ZORBIN" root/zorbin
    export FAKE_APT="$here/apt"
    printf '10.40-1\n10.42-1\n10.42-1+deb12u2\n' > apt/versions
    printf '%s\n' "$@" > apt/missing
    : > apt/calls
    case "$sources" in
        deb822) printf 'Types: deb\nURIs: http://deb.debian.org/debian\nSuites: bookworm\nComponents: main\n' \
                    > apt/etc/sources.list.d/debian.sources ;;
        deb822-src) printf 'Types: deb deb-src\nURIs: http://deb.debian.org/debian\nSuites: bookworm\nComponents: main\n' \
                    > apt/etc/sources.list.d/debian.sources ;;
        one-line) printf 'deb http://deb.debian.org/debian bookworm main\n' > apt/etc/sources.list ;;
    esac
    local suite=apt/lists/deb.debian.org_debian_dists_bookworm_main
    touch -d '2 days ago' "${suite}_binary-amd64_Packages"
    case "$lists" in
        no-source) ;;
        older-source) touch -d '3 days ago' "${suite}_source_Sources" ;;
        current-source) touch -d '1 day ago' "${suite}_source_Sources" ;;
    esac
    PATH="$here/stubs:$PATH" root/zorbin setup > said 2>&1
    echo "$name: exit code $?"
    sed 's/^/  apt-get /' apt/calls
    sed 's/^/  said: /' said
    for made in apt/etc/sources.list.d/zorbin-deb-src.*; do
        [ -e "$made" ] && sed "s/^/  ${made##*/}: /" "$made"
    done
    [ -f root/third_party/pcre2-10.42/CMakeLists.txt ] && echo "  source tree: present" || echo "  source tree: absent"
}

try "no deb-src entries, newest version 404s" deb822 no-source 10.42-1+deb12u2
try "one-line sources.list without deb-src" one-line no-source
try "source lists older than the binary lists" deb822-src older-source 10.42-1+deb12u2
try "source lists current" deb822-src current-source
try "source lists missing" deb822-src no-source
try "every version 404s" deb822-src current-source 10.42-1+deb12u2 10.42-1
