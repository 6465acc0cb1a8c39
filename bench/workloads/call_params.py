import sys
def clamp(value, limit):
    if value > limit:
        return limit
    return value
N = int(sys.argv[1])
total = 0
for i in range(1, N + 1):
    total = total + clamp(i, 1000)
print(total)
