Dim N, obj, i, s, k, lst, r, addr, walk
N = CLng(WScript.Arguments(0))
Function Pad(i)
    Pad = Right("0000000" & i, 7)
End Function
' Wine's Scripting.Dictionary stops taking numeric keys after about 250 of them: integer
' keys are given as their text here.
Set obj = CreateObject("Scripting.Dictionary")
For i = 1 To N : obj.Add CStr(i), i : Next
For i = 1 To N : obj.Add "k" & Pad(i), i : Next
s = 0
For i = 1 To N : s = s + obj(CStr(i)) + obj("k" & Pad(i)) : Next
For i = N To 1 Step -1 : s = s - obj(CStr(i)) : obj.Remove CStr(i) : Next
For Each k In obj.Keys : s = s - obj(k) : Next
Set lst = CreateObject("Scripting.Dictionary")
For i = 1 To N
    Set r = CreateObject("Scripting.Dictionary")
    Set addr = CreateObject("Scripting.Dictionary")
    addr.Add "city", "c" & (i Mod 50) : addr.Add "zip", i
    r.Add "name", "user" & i : r.Add "age", i Mod 90 : r.Add "address", addr
    lst.Add CStr(i), r
Next
walk = 0
For i = 1 To N
    Set r = lst(CStr(i))
    walk = walk + r("age") + Len(r("name")) + r("address")("zip")
Next
WScript.Echo s & " " & walk
