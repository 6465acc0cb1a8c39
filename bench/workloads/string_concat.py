import sys
N = int(sys.argv[1]); s = ""
for k in range(N): s += "abc"
print(len(s))
