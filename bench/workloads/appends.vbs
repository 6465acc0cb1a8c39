Dim N, log, i
N = CLng(WScript.Arguments(0)) : log = ""
For i = 1 To N : log = log & "entry " & i & ";" : Next
WScript.Echo Len(log)
