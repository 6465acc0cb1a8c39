Dim N, sum, total, i, k
N = CLng(WScript.Arguments(0)) : sum = 0 : total = 0 : i = 0
For k = 1 To N : sum = sum + k : Next
i = i + 1
Do While i <= N : total = total + i : i = i + 1 : Loop
WScript.Echo sum & " " & total
