Dim N, i, sum
N = CLng(WScript.Arguments(0)) : i = 0 : sum = 0
Do While i < N
    i = i + 1
    sum = sum + i * 2
Loop
WScript.Echo sum
