Dim N, s, k
N = CLng(WScript.Arguments(0)) : s = ""
For k = 1 To N : s = s & "abc" : Next
WScript.Echo Len(s)
