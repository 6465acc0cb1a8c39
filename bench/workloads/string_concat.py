import sys


# In a function: at the top level the global's second reference keeps CPython from appending
# in place, and every += would copy the whole text (quadratic), which is not what is compared.
def run(n):
    s = ""
    for k in range(n):
        s += "abc"
    return len(s)


print(run(int(sys.argv[1])))
