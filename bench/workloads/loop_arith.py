import sys
N = int(sys.argv[1]); s = 0
for k in range(1, N + 1): s += k
i = 0; total = 0
while True:
    i = i + 1
    if i > N: break
    total += i
print(s, total)
