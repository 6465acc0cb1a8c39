import sys
N = int(sys.argv[1])
items = {}
for i in range(1, N + 1):
    items["item" + str(i)] = i * 3
s = 0
for i in range(1, N + 1):
    s = s + items["item" + str(i)]
print(s)
