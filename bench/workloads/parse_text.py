import sys


def run(n):
    text = ""
    for i in range(1, n + 1):
        text += "record " + str(i) + ": the quick brown fox jumps over the lazy dog\n"
    count = 0
    for field in text.split("\n"):
        count += len(field)
    return count


print(run(int(sys.argv[1])))
