import sys
def add(a, b): return a + b
N = int(sys.argv[1]); t = 0
for k in range(1, N + 1): t = add(t, k)
print(t)
