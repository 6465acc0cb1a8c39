Dim N, i, lines, chunk, line, text, rx, count, j, ms, out, rx2, n2
N = CLng(WScript.Arguments(0))
ReDim lines(N - 1)
' Wine's VBScript has no Join: the text grows by chunks of lines, so that it is not copied
' once per line.
text = "" : chunk = ""
For i = 1 To N
    line = "id " & i & ": user" & i & "@example.com paid " & (i Mod 100) & ".50 on 2026-12-21; ok"
    lines(i - 1) = line
    chunk = chunk & line & vbLf
    If i Mod 100 = 0 Then text = text & chunk : chunk = ""
Next
text = text & chunk
Set rx = New RegExp
rx.Pattern = "(\w+)@(\w+)\.com"
count = 0
For j = 0 To N - 1
    Set ms = rx.Execute(lines(j))
    If ms.Count > 0 Then count = count + Len(ms(0).SubMatches(0))
Next
Set rx2 = New RegExp
rx2.Pattern = "(\d{4})-(\d\d)-(\d\d)"
rx2.Global = True
n2 = rx2.Execute(text).Count
out = rx2.Replace(text, "$3.$2.$1")
WScript.Echo count & " " & n2 & " " & Len(out)
