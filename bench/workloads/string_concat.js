var N = WScript.Arguments(0) - 0, s = "";
for (var k = 0; k < N; k++) s += "abc";
WScript.Echo(s.length);
