#!/usr/bin/env python3
"""Measures the volumes behind Wine's drives for the drive tests, started beside the script.

For each drive letter given (default C and Z) it writes a line "LETTER TOTAL_MB FREE_MB" to
the file "disk" in its working directory (the script's folder), the sizes of the host
folder the prefix maps the letter to, measured as the system reports them to a program
(shutil.disk_usage: all blocks, and the blocks free to an unprivileged user), in whole
megabytes.
"""
import os
import shutil
import sys
from pathlib import Path


def main():
    prefix = Path(os.environ.get("WINEPREFIX", Path.home() / ".wine"))
    lines = []
    for letter in sys.argv[1:] or ["C", "Z"]:
        folder = prefix / "dosdevices" / (letter.lower() + ":")
        usage = shutil.disk_usage(folder.resolve())
        lines.append(f"{letter} {usage.total // 1048576} {usage.free // 1048576}\n")
    Path("disk.tmp").write_text("".join(lines))
    os.replace("disk.tmp", "disk")  # the script never reads a half-written file


if __name__ == "__main__":
    main()
