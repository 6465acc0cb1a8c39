Function Add(a, b)
    Add = a + b
End Function
Dim N, t, k
N = CLng(WScript.Arguments(0)) : t = 0
For k = 1 To N : t = Add(t, k) : Next
WScript.Echo t
