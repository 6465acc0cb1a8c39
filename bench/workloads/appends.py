import sys


# In a function, as string_concat.py explains.
def run(n):
    log = ""
    for i in range(1, n + 1):
        log += "entry " + str(i) + ";"
    return len(log)


print(run(int(sys.argv[1])))
