import sys
N = int(sys.argv[1])
def main():
    obj = {}
    for i in range(1, N + 1): obj[i] = i
    for i in range(1, N + 1): obj["k" + str(i).zfill(7)] = i
    s = 0
    for i in range(1, N + 1): s += obj[i] + obj["k" + str(i).zfill(7)]
    for i in range(N, 0, -1): s -= obj.pop(i)
    for k, v in obj.items(): s -= v
    lst = {}
    for i in range(1, N + 1):
        lst[i] = {"name": "user" + str(i), "age": i % 90, "address": {"city": "c" + str(i % 50), "zip": i}}
    walk = 0
    for i in range(1, N + 1):
        r = lst[i]
        walk += r["age"] + len(r["name"]) + r["address"]["zip"]
    print(s, walk)
main()
