# The file-reading loop over a file: counts its lines and their characters.
import sys

lines = chars = 0
with open(sys.argv[1], encoding="utf-8") as f:
    for line in f:
        lines += 1
        chars += len(line.rstrip("\n"))
print(lines, chars)
