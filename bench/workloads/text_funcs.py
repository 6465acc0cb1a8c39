import sys
N = int(sys.argv[1])
text = "Order 4711 shipped to Jane Doe, 12 Quick Lane, Springfield; quick delivery expected by Friday noon!!"
total = 0
for k in range(N):
    part = text[6:46]
    pos = text.find("Friday") + 1
    fixed = part.replace("Quick", "Slow", 1)
    total = total + pos + len(fixed)
print(total)
