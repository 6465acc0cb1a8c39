# A whole file read into one string.
import sys

with open(sys.argv[1], encoding="utf-8", newline="") as f:
    print(len(f.read()))
