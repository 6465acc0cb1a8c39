#!/usr/bin/env bash
# Runs a Windows test executable under Wine with the project's test prefix and display.
# Called from ./zorbin, it keeps the prefix (and architecture) that ./zorbin chose.
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
if [ -z "${WINEPREFIX:-}" ]; then
    export WINEPREFIX="$here/build/wineprefix" WINEARCH=win32
fi
export WINEDEBUG="${WINEDEBUG:--all}" WINEDLLOVERRIDES="mscoree,mshtml="
exec wine "$@"
