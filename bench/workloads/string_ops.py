import sys
text = "The quick brown fox jumps over the lazy dog; pack my box with five dozen liquor jugs, then sleep well."
N = int(sys.argv[1]); n = 0
for k in range(N): n += len(text[4:24]) + text.find("liquor") + 1
print(n)
