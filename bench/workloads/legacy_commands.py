import sys
text = "The quick brown fox jumps over the lazy dog"; N = int(sys.argv[1]); count = 0
for k in range(N):
    out = text.replace("fox", "cat", 1); pos = out.find("lazy"); word = out[4:9]
    if "quick" in word: count += 1
    count += pos
print(count)
