Dim N, text, count, i, fields, k
N = CLng(WScript.Arguments(0)) : text = "" : count = 0
For i = 1 To N : text = text & "record " & i & ": the quick brown fox jumps over the lazy dog" & vbLf : Next
fields = Split(text, vbLf)
For k = 0 To UBound(fields) : count = count + Len(fields(k)) : Next
WScript.Echo count
