Dim N, total, text, k, part, pos, fixed
N = CLng(WScript.Arguments(0)) : total = 0
text = "Order 4711 shipped to Jane Doe, 12 Quick Lane, Springfield; quick delivery expected by Friday noon!!"
For k = 1 To N
    part = Mid(text, 7, 40)
    pos = InStr(text, "Friday")
    fixed = Replace(part, "Quick", "Slow", 1, 1)
    total = total + pos + Len(fixed)
Next
WScript.Echo total
