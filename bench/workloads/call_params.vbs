Function Clamp(value, limit)
    If value > limit Then
        Clamp = limit
    Else
        Clamp = value
    End If
End Function
Dim N, total, i
N = CLng(WScript.Arguments(0)) : total = 0
For i = 1 To N : total = total + Clamp(i, 1000) : Next
WScript.Echo total
