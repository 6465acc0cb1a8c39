import sys
N = int(sys.argv[1])
i = 0
s = 0
while i < N:
    i = i + 1
    s = s + i * 2
print(s)
