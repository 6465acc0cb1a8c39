Dim N, total, i
N = CLng(WScript.Arguments(0)) : total = 0
For i = 1 To N
    total = total + i
Next
WScript.Echo total
