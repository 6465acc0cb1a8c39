import re, sys
N = int(sys.argv[1])
def main():
    lines = []
    text = ""
    for i in range(1, N + 1):
        line = "id " + str(i) + ": user" + str(i) + "@example.com paid " + str(i % 100) + ".50 on 2026-12-21; ok"
        lines.append(line)
        text += line + "\n"
    count = 0
    rx = re.compile(r"(\w+)@(\w+)\.com")
    for line in lines:
        m = rx.search(line)
        if m: count += len(m.group(1))
    out, n = re.subn(r"(\d{4})-(\d\d)-(\d\d)", r"\3.\2.\1", text)
    print(count, n, len(out))
main()
