Dim N, items, sum, i
N = CLng(WScript.Arguments(0)) : sum = 0
Set items = CreateObject("Scripting.Dictionary")
For i = 1 To N : items("item" & i) = i * 3 : Next
For i = 1 To N : sum = sum + items("item" & i) : Next
WScript.Echo sum
