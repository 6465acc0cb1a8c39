import sys
N = int(sys.argv[1])
total = 0
for i in range(1, N + 1):
    total = total + i
print(total)
