Dim text, N, count, k, out, pos, word
text = "The quick brown fox jumps over the lazy dog" : N = CLng(WScript.Arguments(0)) : count = 0
For k = 1 To N
    out = Replace(text, "fox", "cat", 1, 1) : pos = InStr(out, "lazy") - 1 : word = Mid(out, 5, 5)
    If InStr(word, "quick") > 0 Then count = count + 1
    count = count + pos
Next
WScript.Echo count
