Dim text, N, n2, k
text = "The quick brown fox jumps over the lazy dog; pack my box with five dozen liquor jugs, then sleep well."
N = CLng(WScript.Arguments(0)) : n2 = 0
For k = 1 To N : n2 = n2 + Len(Mid(text, 5, 20)) + InStr(text, "liquor") : Next
WScript.Echo n2
